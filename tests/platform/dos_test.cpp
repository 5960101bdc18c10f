#include "platform/dos.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>

namespace dos {
namespace {

namespace fs = std::filesystem;

// A program directory with mixed-case host names, a subdirectory and a file outside the tree.
class DosFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/varo-dos-XXXXXX";
    base_ = mkdtemp(pattern);
    root_ = base_ / "varo";
    fs::create_directories(root_ / "Data" / "job1");
    Put(root_ / "varo.stp", "setup");
    Put(root_ / "LEV.CAL", "levels");
    Put(root_ / "Data" / "job1" / "Curve1.imp", "abc");
    Put(root_ / "Data" / "job1" / "curve2.IMP", "abcd");
    Put(root_ / "Data" / "job1" / "notes.txt", "n");
    Put(root_ / "Data" / "job1" / "a_long_name.imp", "hidden from DOS");
    Put(base_ / "secret.txt", "outside");
    SetProgramRoot(root_.string());
    ResetDos();
  }
  void TearDown() override {
    ResetDos();
    fs::remove_all(base_);
  }
  static void Put(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }
  std::string Contents(const char* name) {
    std::vector<uint8_t> bytes;
    if (!ReadFile(name, bytes)) return "<none>";
    return std::string(bytes.begin(), bytes.end());
  }
  std::vector<std::string> Find(const char* pattern, uint8_t attr) {
    std::vector<std::string> names;
    SearchRec rec;
    for (int result = FindFirst(pattern, attr, rec); result == 0; result = FindNext(rec))
      names.push_back(rec.name);
    return names;
  }
  fs::path base_, root_;
};

// Names and launch parameters are compared in upper case; the accented letters of code page
// 437 are no case pair to DOS and must come through whatever the host's locale says.
TEST(DosUpCase, OnlyAToZChange) {
  const struct {
    std::string text, upper;
  } cases[] = {{"varo.exe", "VARO.EXE"},
               {"Job_1~z{", "JOB_1~Z{"},
               {"\x84\x81\x94\xE1", "\x84\x81\x94\xE1"},
               {"", ""}};
  for (const auto& c : cases) EXPECT_EQ(UpCase(c.text), c.upper) << c.text;
}

TEST_F(DosFiles, NamesAreFoundWhateverTheirCaseAndSeparator) {
  struct Case {
    const char* name;
    const char* contents;
  } cases[] = {
      {"VARO.STP", "setup"},
      {"varo.stp", "setup"},
      {"lev.cal", "levels"},
      {"DATA\\JOB1\\CURVE1.IMP", "abc"},
      {"data\\Job1\\curve2.imp", "abcd"},
      {"data/job1/CURVE2.imp", "abcd"},
      {"C:\\VARO\\DATA\\JOB1\\CURVE1.IMP", "abc"},
      {"\\varo\\lev.cal", "levels"},
      {"c:data\\job1\\..\\..\\LEV.CAL", "levels"},
      {"data\\.\\job1\\curve1.imp", "abc"},
      {"DATA\\JOB1\\A_LONG_NAME.IMP", "<none>"},  // a host name that is no DOS name
      {"nothere.dat", "<none>"},
  };
  for (const Case& c : cases) EXPECT_EQ(Contents(c.name), c.contents) << c.name;
}

TEST_F(DosFiles, NamesLeavingTheTreeAreRefused) {
  const char* outside[] = {
      "..\\secret.txt",    "data\\..\\..\\secret.txt", "\\secret.txt", "C:\\secret.txt",
      "D:\\VARO\\LEV.CAL", "\\OTHER\\LEV.CAL",         "..",           "data\\job1\\..\\..\\..",
  };
  std::string host;
  for (const char* name : outside) {
    EXPECT_FALSE(HostPath(name, host)) << name;
    EXPECT_EQ(Open(name, OpenMode::Read), -1) << name;
    EXPECT_NE(ChangeDirectory(name), 0) << name;
  }
  EXPECT_FALSE(WriteFile("..\\planted.txt", "x", 1));
  EXPECT_FALSE(fs::exists(base_ / "planted.txt"));
  // A symbolic link inside the tree that points out of it is refused as well.
  fs::create_symlink(base_, root_ / "escape");
  EXPECT_EQ(Contents("escape\\secret.txt"), "<none>");
}

TEST_F(DosFiles, DirectoriesChangeMakeAndShowInUpperCase) {
  EXPECT_EQ(GetCurrentDirectory(), "C:\\VARO");
  EXPECT_EQ(ChangeDirectory("data\\job1"), 0);
  EXPECT_EQ(GetCurrentDirectory(), "C:\\VARO\\DATA\\JOB1");
  EXPECT_EQ(Contents("curve1.imp"), "abc");
  EXPECT_EQ(Contents("..\\..\\varo.stp"), "setup");
  EXPECT_EQ(ChangeDirectory("\\VARO"), 0);
  EXPECT_EQ(GetCurrentDirectory(), "C:\\VARO");
  EXPECT_EQ(ChangeDirectory("lev.cal"), 3);  // a file is no directory
  EXPECT_EQ(ChangeDirectory("data\\job2"), 3);

  EXPECT_EQ(MakeDirectory("data\\JOB2"), 0);
  EXPECT_TRUE(fs::is_directory(root_ / "Data" / "JOB2"));
  EXPECT_EQ(MakeDirectory("DATA\\job2"), 5);      // exists already
  EXPECT_EQ(MakeDirectory("nodir\\sub"), 3);      // parent missing
  EXPECT_EQ(ChangeDirectory("DATA\\JOB2\\"), 0);  // a trailing backslash is allowed
  EXPECT_TRUE(WriteFile("New.Dat", "12", 2));
  EXPECT_TRUE(FileExists("NEW.DAT"));
  EXPECT_TRUE(fs::exists(root_ / "Data" / "JOB2" / "New.Dat"));
}

TEST_F(DosFiles, LongNamesAreCutToEightDotThreeAsDosCutsThem) {
  EXPECT_TRUE(WriteFile("data\\verylongname.text", "x", 1));
  EXPECT_TRUE(fs::exists(root_ / "Data" / "verylong.tex"));
  EXPECT_TRUE(FileExists("DATA\\VERYLONG.TEX"));
  std::string host;
  for (const char* bad : {"a*b.dat", "with space.dat", "a.b.c", ".hidden", "x|y"})
    EXPECT_FALSE(HostPath(bad, host)) << bad;
}

TEST_F(DosFiles, WildcardSearchFollowsDosMatchingAndAttributes) {
  using Names = std::vector<std::string>;
  EXPECT_EQ(Find("data\\job1\\*.imp", kAttrArchive), (Names{"CURVE1.IMP", "CURVE2.IMP"}));
  EXPECT_EQ(Find("DATA\\JOB1\\curve?.*", 0), (Names{"CURVE1.IMP", "CURVE2.IMP"}));
  EXPECT_EQ(Find("data\\job1\\*.*", 0), (Names{"CURVE1.IMP", "CURVE2.IMP", "NOTES.TXT"}));
  EXPECT_EQ(Find("data\\job1\\*.t?", 0), Names{});
  EXPECT_EQ(Find("data\\job1\\*.t??", 0), Names{"NOTES.TXT"});
  EXPECT_EQ(Find("data\\job1\\notes???.txt", 0), Names{"NOTES.TXT"});  // ? matches nothing too
  EXPECT_EQ(Find("data\\job1\\*", 0), Names{});  // '*' alone means no extension
  // Directories only when asked for; "." and ".." below the program directory only.
  EXPECT_EQ(Find("*.*", 0), (Names{"LEV.CAL", "VARO.STP"}));
  EXPECT_EQ(Find("*.*", kAttrDirectory), (Names{"DATA", "LEV.CAL", "VARO.STP"}));
  EXPECT_EQ(Find("data\\*.*", kAttrDirectory), (Names{".", "..", "JOB1"}));
  EXPECT_EQ(Find("nodir\\*.*", kAttrAnyFile), Names{});
  SearchRec rec;
  EXPECT_EQ(FindFirst("nodir\\*.*", 0, rec), 3);
  EXPECT_EQ(FindFirst("*.xyz", 0, rec), 18);
  ASSERT_EQ(FindFirst("data\\job1\\curve2.imp", kAttrAnyFile, rec), 0);
  EXPECT_EQ(rec.size, 4u);
  EXPECT_EQ(rec.attr & kAttrDirectory, 0);
  EXPECT_GE(rec.time >> 25, 40u);  // the year field counts from 1980
  ASSERT_EQ(FindFirst("data", kAttrDirectory, rec), 0);
  EXPECT_EQ(rec.attr, kAttrDirectory);
}

TEST_F(DosFiles, HandlesReadWriteSeekAndSize) {
  int handle = Open("data\\job1\\CURVE2.IMP", OpenMode::ReadWrite);
  ASSERT_GE(handle, 5);
  EXPECT_EQ(FileSize(handle), 4);
  EXPECT_TRUE(Seek(handle, 2));
  EXPECT_EQ(Write(handle, "XYZ", 3), 3);
  EXPECT_EQ(FileSize(handle), 5);
  EXPECT_TRUE(Seek(handle, 0));
  char buffer[8] = {};
  EXPECT_EQ(Read(handle, buffer, 8), 5);
  EXPECT_STREQ(buffer, "abXYZ");
  Close(handle);
  EXPECT_EQ(Read(handle, buffer, 1), -1);
  EXPECT_EQ(Open("data\\job1", OpenMode::Read), -1);
  EXPECT_TRUE(DeleteFile("data\\job1\\curve2.imp"));
  EXPECT_FALSE(FileExists("data\\job1\\curve2.imp"));
  EXPECT_FALSE(DeleteFile("data\\job1"));
}

// Sizes are host sizes in 64 bits: a file 4 GiB longer than the record it should be is not
// taken for one, and one too large to hold is refused before a byte of it is read. Sparse files
// keep this cheap.
TEST_F(DosFiles, SizesBeyondThirtyTwoBitsAndFarTooLargeFilesAreRefused) {
  constexpr uint64_t k4GiB = uint64_t{1} << 32;
  const struct {
    const char* what;
    uint64_t size;
    int32_t fileSize;  // what FileSize says
    bool read;         // ReadFile takes it
  } cases[] = {
      {"a record's 20 bytes", 20, 20, true},
      {"20 bytes and 4 GiB", k4GiB + 20, -1, false},
      {"2 GB", 2'000'000'000, 2'000'000'000, false},
      {"just above what a read takes", kReadFileLimit + 1, int32_t(kReadFileLimit + 1), false},
      {"exactly what a read takes", kReadFileLimit, int32_t(kReadFileLimit), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::resize_file(root_ / "LEV.CAL", c.size);
    const int handle = Open("lev.cal", OpenMode::Read);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(FileSize(handle), c.fileSize);
    Close(handle);
    std::vector<uint8_t> bytes;
    EXPECT_EQ(ReadFile("lev.cal", bytes), c.read);
    EXPECT_EQ(bytes.size(), c.read ? c.size : 0u);
  }
  // A reader that knows its file's size asks for no more.
  fs::resize_file(root_ / "LEV.CAL", 20);
  std::vector<uint8_t> bytes;
  EXPECT_TRUE(ReadFile("lev.cal", bytes, 20));
  EXPECT_FALSE(ReadFile("lev.cal", bytes, 19));
  EXPECT_TRUE(bytes.empty());
  // A listing shows a size DOS cannot hold as the largest it can.
  fs::resize_file(root_ / "LEV.CAL", k4GiB + 20);
  SearchRec rec;
  ASSERT_EQ(FindFirst("LEV.CAL", kAttrAnyFile, rec), 0);
  EXPECT_EQ(rec.size, 0xFFFFFFFFu);
}

TEST_F(DosFiles, TerminateEndsWithTheCodeAndKeepsWhatWasWritten) {
  EXPECT_EXIT(
      {
        int handle = Open("EXIT.LOG", OpenMode::Write);
        Write(handle, "written", 7);
        Terminate(3);  // the handle is never closed by the program
      },
      ::testing::ExitedWithCode(3), "");
  EXPECT_EQ(Contents("exit.log"), "written");
}

// One DOS name, several host spellings: the one spelt as asked for, else the first in byte order
// ("DATA" < "Data" < "data"), whatever order the host lists them in.
TEST_F(DosFiles, ADirectorySpeltSeveralWaysIsChosenTheSameWayEveryTime) {
  fs::remove_all(root_ / "Data");
  for (const char* spelling : {"data", "Data", "DATA"}) {
    fs::create_directories(root_ / spelling);
    Put(root_ / spelling / "WHICH.TXT", spelling);
  }
  const struct {
    const char* asked;
    const char* found;
  } cases[] = {{"data\\which.txt", "data"},
               {"Data\\which.txt", "Data"},
               {"DATA\\which.txt", "DATA"},
               {"dAtA\\which.txt", "DATA"}};
  for (const auto& c : cases) EXPECT_EQ(Contents(c.asked), c.found) << c.asked;
  ASSERT_TRUE(WriteFile("data\\NEW.TXT", "n", 1));
  EXPECT_TRUE(fs::exists(root_ / "data" / "NEW.TXT"));
  EXPECT_EQ(ChangeDirectory("DaTa"), 0);
  EXPECT_EQ(Contents("which.txt"), "DATA");
  ChangeDirectory("\\VARO");

  fs::remove_all(root_ / "DATA");
  EXPECT_EQ(Contents("DATA\\which.txt"), "Data");
  // A listing shows the name once, and the entry that a lookup of it finds.
  EXPECT_EQ(Find("*.*", kAttrDirectory), (std::vector<std::string>{"DATA", "LEV.CAL", "VARO.STP"}));
  SearchRec rec;
  ASSERT_EQ(FindFirst("DATA\\*.TXT", kAttrAnyFile, rec), 0);
  EXPECT_STREQ(rec.name, "WHICH.TXT");
  EXPECT_EQ(rec.size, 4u) << "the listing is of Data";
}

// Host names in the program directory, hidden ones included.
std::vector<std::string> HostNames(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

bool WriteWithTheDiskFullAfter100Bytes() {
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit limit;
  limit.rlim_cur = 100;
  limit.rlim_max = RLIM_INFINITY;
  setrlimit(RLIMIT_FSIZE, &limit);
  const std::string big(1000, 'x');
  return WriteFile("varo.stp", big.data(), 1000);
}

// A file written from scratch appears only whole: until it is closed the old one is there, and
// a write that fails half way keeps it.
TEST_F(DosFiles, WholeFileWritesReplaceTheOldFileOnlyWhenComplete) {
  const std::vector<std::string> names = HostNames(root_);
  const int handle = Open("VARO.STP", OpenMode::Write);
  ASSERT_GE(handle, 0);
  EXPECT_EQ(Write(handle, "new setup", 9), 9);
  EXPECT_EQ(Contents("varo.stp"), "setup") << "the old file went before the new one was done";
  EXPECT_EQ(Find("*.*", kAttrAnyFile), (std::vector<std::string>{"DATA", "LEV.CAL", "VARO.STP"}))
      << "the file being written is visible to DOS";
  Close(handle);
  EXPECT_EQ(Contents("varo.stp"), "new setup");
  EXPECT_EQ(HostNames(root_), names) << "a temporary file was left";

  // The host refuses every byte past the 100th, as a full disk would.
  EXPECT_EXIT(std::_Exit(WriteWithTheDiskFullAfter100Bytes() ? 1 : 0), ::testing::ExitedWithCode(0),
              "");
  EXPECT_EQ(Contents("varo.stp"), "new setup");
  EXPECT_EQ(HostNames(root_), names) << "the failed write left its temporary file";
}

TEST_F(DosFiles, ARewrittenFileKeepsItsModeAndANewOneGetsTheUsualOne) {
  fs::permissions(root_ / "LEV.CAL", fs::perms(0640));
  ASSERT_TRUE(WriteFile("lev.cal", "x", 1));
  EXPECT_EQ(fs::status(root_ / "LEV.CAL").permissions(), fs::perms(0640));
  const mode_t mask = umask(0);
  umask(mask);
  ASSERT_TRUE(WriteFile("NEW.DAT", "y", 1));
  EXPECT_EQ(fs::status(root_ / "NEW.DAT").permissions(), fs::perms(0666 & ~mask));
}

TEST(DosServices, VersionAndParameters) {
  EXPECT_EQ(DosVersion() & 0xFF, 6);
  EXPECT_EQ(DosVersion() >> 8, 22);
  SetCommandLine({"IMP", "JOB1", "CURVE1"});
  EXPECT_EQ(ParamCount(), 3);
  EXPECT_EQ(ParamStr(2), "JOB1");
  EXPECT_EQ(ParamStr(4), "");
  EXPECT_EQ(ParamStr(0), "C:\\VARO\\VARO.EXE");
}

}  // namespace
}  // namespace dos
