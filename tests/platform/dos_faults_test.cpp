#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "scratch_dir.h"

namespace dos {
namespace {

namespace fs = std::filesystem;

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every name in the folder, hidden temporaries included.
std::vector<std::string> Names(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  return names;
}

class DosFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    SetProgramRoot(scratch_.Path().string());
    ResetDos();
    ClearFaults();
    std::ofstream(scratch_.Path() / "CURVE.IMP", std::ios::binary) << old_;
  }
  void TearDown() override {
    ClearFaults();
    ResetDos();
  }
  test_support::ScratchDir scratch_;
  const std::string old_ = "the old file, whole";
};

// Whatever fails on the way, the call says so, the old file keeps every byte, no temporary is
// left beside it, and the next save, with the disk well again, goes through.
TEST_F(DosFaults, AFailedSaveKeepsTheOldFileWhole) {
  const std::string fresh(5000, 'n');
  const struct {
    const char* what;
    Fault fault;
  } cases[] = {
      {"read-only or full folder", Fault::WriteOpen},
      {"write fails half way", Fault::WriteHalfway},
      {"rename fails", Fault::Rename},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const int before = FaultsInjected();
    InjectFault(c.fault);
    EXPECT_FALSE(WriteFile("curve.imp", fresh.data(), fresh.size()));
    EXPECT_EQ(FaultsInjected(), before + 1);
    EXPECT_EQ(Slurp(scratch_.Path() / "CURVE.IMP"), old_);
    EXPECT_EQ(Names(scratch_.Path()), std::vector<std::string>{"CURVE.IMP"});

    ASSERT_TRUE(WriteFile("curve.imp", fresh.data(), fresh.size()));
    EXPECT_EQ(Slurp(scratch_.Path() / "CURVE.IMP"), fresh);
    std::ofstream(scratch_.Path() / "CURVE.IMP", std::ios::binary) << old_;
  }
}

// A writer that goes on after a failed write and closes as if all were well still leaves the
// old file: the handle remembers the failure.
TEST_F(DosFaults, AHandleThatLostBytesNeverReplacesTheFile) {
  const int handle = Open("curve.imp", OpenMode::Write);
  ASSERT_GE(handle, 0);
  EXPECT_EQ(Write(handle, "head", 4), 4);
  InjectFault(Fault::WriteHalfway);
  EXPECT_EQ(Write(handle, "middle part", 11), -1);
  EXPECT_EQ(Write(handle, "tail", 4), 4);
  EXPECT_FALSE(Close(handle));
  EXPECT_EQ(Slurp(scratch_.Path() / "CURVE.IMP"), old_);
  EXPECT_EQ(Names(scratch_.Path()), std::vector<std::string>{"CURVE.IMP"});
}

// Close is where a file written through a handle takes its name, so its answer is the write's:
// true only when every byte reached the file under its name.
TEST_F(DosFaults, CloseTellsWhetherTheFileIsWritten) {
  const struct {
    const char* what;
    OpenMode mode;
    Fault fault;
    bool closed;
    const char* contents;
  } cases[] = {
      {"a new file", OpenMode::Write, Fault::None, true, "fresh"},
      {"a new file that cannot take its name", OpenMode::Write, Fault::Rename, false,
       "the old file, whole"},
      {"a file changed in place", OpenMode::ReadWrite, Fault::None, true, "freshld file, whole"},
      {"a change in place that lost bytes", OpenMode::ReadWrite, Fault::WriteHalfway, false,
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(scratch_.Path() / "CURVE.IMP", std::ios::binary) << old_;
    const int handle = Open("curve.imp", c.mode);
    ASSERT_GE(handle, 0);
    if (c.fault == Fault::WriteHalfway) InjectFault(c.fault);
    Write(handle, "fresh", 5);
    if (c.fault == Fault::Rename) InjectFault(c.fault);
    EXPECT_EQ(Close(handle), c.closed);
    if (c.contents != nullptr) {
      EXPECT_EQ(Slurp(scratch_.Path() / "CURVE.IMP"), c.contents);
    }
    EXPECT_FALSE(Close(handle)) << "a handle closed already";
    ClearFaults();
  }
}

// Skip and times: the third save fails twice, then the disk is well again.
TEST_F(DosFaults, AFaultStrikesAfterItsSkipForItsTimes) {
  std::vector<bool> saved;
  InjectFault(Fault::Rename, 2, 2);
  for (int i = 0; i < 5; ++i) saved.push_back(WriteFile("curve.imp", "x", 1));
  EXPECT_EQ(saved, (std::vector<bool>{true, true, false, false, true}));
  EXPECT_EQ(FaultsInjected(), 2);
}

// A file listed by a search and gone when it is opened: the open fails, nothing is read, and
// the search's other entries can still be read.
TEST_F(DosFaults, AFileThatVanishesAfterTheListingIsNotRead) {
  std::ofstream(scratch_.Path() / "OTHER.IMP", std::ios::binary) << "other";
  SearchRec rec;
  std::vector<std::string> listed;
  for (int r = FindFirst("*.IMP", kAttrArchive, rec); r == 0; r = FindNext(rec))
    listed.push_back(rec.name);
  ASSERT_EQ(listed.size(), 2u);
  InjectFault(Fault::ReadOpen);
  std::vector<uint8_t> bytes;
  EXPECT_FALSE(ReadFile(listed[0].c_str(), bytes));
  EXPECT_FALSE(FileExists(listed[0].c_str()));
  EXPECT_TRUE(ReadFile(listed[1].c_str(), bytes));
  EXPECT_FALSE(bytes.empty());
}

}  // namespace
}  // namespace dos
