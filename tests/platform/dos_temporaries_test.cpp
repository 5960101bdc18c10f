// The hidden temporaries a save killed half way leaves: the next save of that file and the
// start-up sweep remove them, and nothing else, and never one that a running save still holds.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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

std::vector<std::string> HiddenNames(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (name[0] == '.') names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

void Put(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

class DosTemporaries : public ::testing::Test {
 protected:
  void SetUp() override {
    SetProgramRoot(scratch_.Path().string());
    ResetDos();
    ClearFaults();
    fs::create_directories(scratch_.Path() / "DATA" / "JOB1");
  }
  void TearDown() override { ResetDos(); }

  // A child that opens NAME for writing, writes half of its bytes and dies by SIGKILL before
  // the save ends, as the kill test does to the whole program.
  void KilledSave(const char* name) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const int h = Open(name, OpenMode::Write);
      if (h >= 0) Write(h, "half of a file", 14);
      kill(getpid(), SIGKILL);
      _exit(3);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  }

  test_support::ScratchDir scratch_;
};

// A save killed half way leaves its temporary and the old file; the next save of that file
// takes the temporary away and replaces the old file.
TEST_F(DosTemporaries, TheNextSaveOfTheFileRemovesWhatAKilledSaveLeft) {
  const fs::path job = scratch_.Path() / "DATA" / "JOB1";
  Put(job / "CURVE.IMP", "old");
  KilledSave("DATA\\JOB1\\CURVE.IMP");
  const std::vector<std::string> first = HiddenNames(job);
  ASSERT_EQ(first.size(), 1u) << "a killed save leaves its temporary";
  // A second save, killed too: it removed the first one's before it began.
  KilledSave("DATA\\JOB1\\CURVE.IMP");
  const std::vector<std::string> second = HiddenNames(job);
  ASSERT_EQ(second.size(), 1u);
  EXPECT_NE(second, first);
  EXPECT_EQ(Slurp(job / "CURVE.IMP"), "old");
  ASSERT_TRUE(WriteFile("DATA\\JOB1\\CURVE.IMP", "new", 3));
  EXPECT_EQ(Slurp(job / "CURVE.IMP"), "new");
  EXPECT_TRUE(HiddenNames(job).empty());
}

// Only the program's own naming is taken: a hidden "." + the name + ".varo-" + six letters or
// digits, a plain file. Near misses, other names' temporaries, directories and links stay.
TEST_F(DosTemporaries, OnlyTheTemporariesOfThatFileGo) {
  const fs::path dir = scratch_.Path();
  const std::vector<std::string> stays = {
      ".CURVE.IMP.varo-abc12",    // five characters
      ".CURVE.IMP.varo-abc1234",  // seven
      ".CURVE.IMP.varo-abc_12",   // not a letter or digit
      ".CURVE.IMP.abc123",        // not the program's mark
      ".CURVE.IMP.vara-abc123",   //
      "CURVE.IMP.varo-abc123",    // not hidden
      ".curve.imp.varo-abc123",   // another host name
      ".CURVE.IMPX.varo-abc123",  // another file's
      ".CURVE.IM.varo-abc123",    //
      ".CURVE.IMP",               // no tail
      "..CURVE.IMP.varo-abc123",  // one point too many
  };
  for (const std::string& name : stays) Put(dir / name, name);
  fs::create_directory(dir / ".CURVE.IMP.varo-Dir123");
  Put(dir / "TARGET", "a file a link points at");
  fs::create_symlink(dir / "TARGET", dir / ".CURVE.IMP.varo-Lnk123");
  Put(dir / ".CURVE.IMP.varo-aB3x9Z", "left by a kill");
  Put(dir / "CURVE.IMP", "old");

  ASSERT_TRUE(WriteFile("CURVE.IMP", "new", 3));
  std::vector<std::string> expected;
  for (const std::string& name : stays)
    if (name[0] == '.') expected.push_back(name);
  expected.push_back(".CURVE.IMP.varo-Dir123");
  expected.push_back(".CURVE.IMP.varo-Lnk123");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(HiddenNames(dir), expected);
  for (const std::string& name : stays) EXPECT_EQ(Slurp(dir / name), name) << name;
  EXPECT_EQ(Slurp(dir / "TARGET"), "a file a link points at");
  EXPECT_EQ(Slurp(dir / "CURVE.IMP"), "new");
}

// A save that is still running, in this program or another one, keeps its temporary: the
// other save of the same name, and the sweep, leave it, and it ends as it would have.
TEST_F(DosTemporaries, ARunningSaveKeepsItsTemporary) {
  const fs::path dir = scratch_.Path();
  const int running = Open("CURVE.IMP", OpenMode::Write);
  ASSERT_GE(running, 0);
  ASSERT_EQ(Write(running, "first", 5), 5);
  ASSERT_EQ(HiddenNames(dir).size(), 1u);

  ASSERT_TRUE(WriteFile("CURVE.IMP", "second", 6));
  EXPECT_EQ(HiddenNames(dir).size(), 1u) << "the running save's temporary went";
  EXPECT_EQ(RemoveLeftTemporaries(), 0);
  EXPECT_EQ(HiddenNames(dir).size(), 1u);

  // Another process's running save; one pipe says it has begun, the other when to finish.
  int begun[2], finish[2];
  ASSERT_EQ(pipe(begun), 0);
  ASSERT_EQ(pipe(finish), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int h = Open("OTHER.IMP", OpenMode::Write);
    char go = 0;
    if (h >= 0) Write(h, "its bytes", 9);
    (void)!write(begun[1], "x", 1);
    (void)!read(finish[0], &go, 1);
    Close(h);
    _exit(h >= 0 ? 0 : 1);
  }
  char started = 0;
  ASSERT_EQ(read(begun[0], &started, 1), 1);
  EXPECT_EQ(RemoveLeftTemporaries(), 0);
  EXPECT_TRUE(WriteFile("OTHER.IMP", "ours", 4));
  EXPECT_EQ(HiddenNames(dir).size(), 2u) << "the other program's running save lost its file";
  ASSERT_EQ(write(finish[1], "x", 1), 1);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(Slurp(dir / "OTHER.IMP"), "its bytes") << "its save ended as it began";
  for (int fd : {begun[0], begun[1], finish[0], finish[1]}) close(fd);

  Close(running);
  EXPECT_EQ(Slurp(dir / "CURVE.IMP"), "first");
  EXPECT_TRUE(HiddenNames(dir).empty());
}

// The start-up sweep: every killed save's temporary in the program's tree, whatever file it
// stood for; other hidden files, those of names the program never saves, and anything outside
// the directories the program can reach stay.
TEST_F(DosTemporaries, TheSweepRemovesKilledSavesTemporariesInTheWholeTree) {
  const fs::path dir = scratch_.Path();
  KilledSave("sin.cal");
  KilledSave("DATA\\JOB1\\WOOF.IMP");
  KilledSave("DATA\\JOB1\\SCOPE.TXT");
  Put(dir / ".profile.abc123", "another program's hidden file");
  Put(dir / ".LONGERNAME.IMP.varo-abc123", "a base longer than DOS allows: never one of ours");
  Put(dir / ".bashrc", "a hidden file");
  fs::create_directories(dir / "not dos name");
  Put(dir / "not dos name" / ".WOOF.IMP.varo-abc123", "out of the program's reach");
  fs::create_directories(dir / ".hidden");
  Put(dir / ".hidden" / ".WOOF.IMP.varo-abc123", "out of the program's reach");
  ASSERT_EQ(HiddenNames(dir / "DATA" / "JOB1").size(), 2u);

  EXPECT_EQ(RemoveLeftTemporaries(), 3);
  EXPECT_TRUE(HiddenNames(dir / "DATA" / "JOB1").empty());
  EXPECT_EQ(HiddenNames(dir), (std::vector<std::string>{".LONGERNAME.IMP.varo-abc123", ".bashrc",
                                                        ".hidden", ".profile.abc123"}));
  EXPECT_TRUE(fs::exists(dir / "not dos name" / ".WOOF.IMP.varo-abc123"));
  EXPECT_TRUE(fs::exists(dir / ".hidden" / ".WOOF.IMP.varo-abc123"));
  EXPECT_EQ(RemoveLeftTemporaries(), 0);
}

}  // namespace
}  // namespace dos
