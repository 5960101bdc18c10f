// The job-folder dialogs, driven by keys: what they make and change on disk and in the setup,
// what they refuse, and that they leave the screen as they found it.
#include "modules/job_directory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/dos.h"
#include "platform/graphics.h"
#include "platform/key_words.h"
#include "platform/platform.h"
#include "scratch_dir.h"
#include "shell/setup.h"
#include "toolkit/toolkit.h"

namespace {

namespace fs = std::filesystem;

constexpr uint16_t kKeyUp = platform::ScanKey(platform::kScanUp);
constexpr uint16_t kKeyDown = platform::ScanKey(platform::kScanDown);

std::deque<uint16_t> Keys;
int Waits = 0;  // passes of a waiting loop: more than the keys means a window starved
void TypeNextKey() {
  ++Waits;
  if (toolkit::KeyWaiting()) return;
  if (Keys.empty()) {
    // Nobody would answer: leave instead of hanging the test.
    ADD_FAILURE() << "a window still waits after the last key";
    toolkit::PushKey(platform::kKeyEsc);
    return;
  }
  toolkit::PushKey(Keys.front());
  Keys.pop_front();
}
void Type(const std::string& text) {
  for (char c : text) Keys.push_back(static_cast<uint8_t>(c));
}

class JobFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ResetPlatform();
    dos::SetProgramRoot(root.Path().string());
    fs::create_directories(root.Path() / "DATA" / "JOB1");
    fs::create_directories(root.Path() / "DATA" / "OLD");
    fs::create_directories(root.Path() / "DATA" / "ZEBRA");
    std::ofstream(root.Path() / "DATA" / "NOTES.TXT") << "a file, not a job";
    gfx::InitGraph();
    gfx::SetFillStyle(gfx::SolidFill, 3);
    gfx::Bar(0, 0, gfx::kMaxX, gfx::kMaxY);
    before.assign(gfx::Framebuffer(), gfx::Framebuffer() + 640 * 480);
    SetDefaultSetup(::Setup);
    Keys.clear();
    toolkit::SetIdleHook(TypeNextKey);
  }
  void TearDown() override { toolkit::SetIdleHook(nullptr); }

  bool ScreenAsBefore() { return std::equal(before.begin(), before.end(), gfx::Framebuffer()); }
  // Through the DOS names, which do not care whether the host calls it DATA or data.
  bool Folder(const char* name) {
    std::string host;
    return dos::HostPath((std::string("data\\") + name).c_str(), host) && fs::is_directory(host);
  }

  test_support::ScratchDir root;
  std::vector<uint8_t> before;
};

TEST(JobName, IsOnePlainDosName) {
  const struct {
    const char* name;
    bool valid;
  } cases[] = {{"JOB1", true},
               {"job1", true},
               {"12345678", true},
               {"~$#!-_@", true},
               {"A(1)", true},
               {"", false},
               {"123456789", false},
               {"A.B", false},
               {".", false},
               {"..", false},
               {"A\\B", false},
               {"A/B", false},
               {"A B", false},
               {"A*", false},
               {"A?", false},
               {"C:", false},
               {"A+B", false},
               {"\x8E"
                "B",
                false},
               {"A\t", false},
               {"A|B", false}};
  for (const auto& c : cases) EXPECT_EQ(IsValidJobName(c.name), c.valid) << '"' << c.name << '"';
}

TEST_F(JobFolders, MakeDirectoryMakesTheFolderAndTheJob) {
  Type("speaker1");
  Keys.push_back(platform::kKeyEnter);
  MakeDirectoryDialog();
  EXPECT_TRUE(Keys.empty());
  EXPECT_TRUE(Folder("SPEAKER1"));
  EXPECT_EQ(JobName(), "SPEAKER1");
  EXPECT_EQ(JobFolder(), "data\\SPEAKER1");
  EXPECT_TRUE(ScreenAsBefore());
}

// The last notice's lines.
std::pair<std::string, std::string> NoticeLines() {
  auto text = [](const toolkit::ControlRecord& c) {
    return c.data != nullptr ? std::string(static_cast<const char*>(c.data)) : std::string();
  };
  return {text(toolkit::MessageControls[0]), text(toolkit::MessageControls[1])};
}

// A name DOS cannot hold is refused with a notice that says why and what a job name is; the
// dialog stays open after it.
TEST_F(JobFolders, ABadNameIsRefusedWithWhyAndWhatAJobNameIs) {
  const struct {
    const char* typed;
    const char* line1;
    const char* line2;
  } cases[] = {
      {"a.b", "Not a job folder name: A.B",
       "it holds a '.'; a job name is 1 to 8 letters or digits"},
      {"a b", "Not a job folder name: A B",
       "it holds a blank; a job name is 1 to 8 letters or digits"},
      {"c:", "Not a job folder name: C:", "it holds a ':'; a job name is 1 to 8 letters or digits"},
      {"", "No job folder name was typed:", "it is empty; a job name is 1 to 8 letters or digits"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    Type(c.typed);
    Keys.push_back(platform::kKeyEnter);
    Keys.push_back(platform::kKeyEnter);  // the notice's Ok
    Keys.push_back(platform::kKeyEsc);
    MakeDirectoryDialog();
    EXPECT_TRUE(Keys.empty());
    EXPECT_EQ(NoticeLines(), std::make_pair(std::string(c.line1), std::string(c.line2)));
    EXPECT_EQ(JobName(), "JOB1");
    EXPECT_TRUE(ScreenAsBefore());
  }
}

TEST_F(JobFolders, MakeDirectoryRefusesBadNamesAndFoldersThereAlready) {
  // A name DOS cannot hold is a notice, and so is a folder that exists (each answered with
  // Enter); the dialog stays open through both, and Esc leaves it with nothing changed.
  Type("a.b");
  Keys.push_back(platform::kKeyEnter);
  Keys.push_back(platform::kKeyEnter);  // the notice's Ok
  Keys.push_back(platform::kKeyBackspace);
  Keys.push_back(platform::kKeyBackspace);
  Keys.push_back(platform::kKeyBackspace);
  Type("old");
  Keys.push_back(platform::kKeyEnter);
  Keys.push_back(platform::kKeyEnter);  // the warning's Ok
  Keys.push_back(platform::kKeyEsc);
  MakeDirectoryDialog();
  EXPECT_TRUE(Keys.empty());
  EXPECT_FALSE(fs::exists(root.Path() / "DATA" / "A.B"));
  EXPECT_EQ(JobName(), "JOB1");
  EXPECT_TRUE(ScreenAsBefore());
}

TEST_F(JobFolders, MakeDirectoryMakesTheDataFolderWhenItIsMissing) {
  fs::remove_all(root.Path() / "DATA");
  Type("FIRST");
  Keys.push_back(platform::kKeyEnter);
  MakeDirectoryDialog();
  EXPECT_TRUE(Folder("FIRST"));
  EXPECT_EQ(JobName(), "FIRST");
}

TEST_F(JobFolders, TheListHoldsTheJobFoldersInOrder) {
  EXPECT_EQ(ListJobFolders(), (std::vector<std::string>{"JOB1", "OLD", "ZEBRA"}));
  for (int i = 0; i < 205; ++i) {
    char name[8];
    std::snprintf(name, sizeof name, "J%d", i);
    fs::create_directories(root.Path() / "DATA" / name);
  }
  EXPECT_EQ(ListJobFolders().size(), 200u) << "the list has 200 places";
}

TEST_F(JobFolders, ChangeDirectoryPicksAFolderFromTheList) {
  // The list opens on the current job, JOB1; two down is ZEBRA, and Enter in the list takes it.
  Keys = {kKeyDown, kKeyDown, platform::kKeyEnter};
  ChangeDirectoryDialog();
  EXPECT_TRUE(Keys.empty());
  EXPECT_EQ(JobName(), "ZEBRA");
  EXPECT_TRUE(ScreenAsBefore());

  // From ZEBRA one up, then Tab to the name field, which shows the row, and Enter there.
  Keys = {kKeyUp, platform::kKeyTab, platform::kKeyEnter};
  ChangeDirectoryDialog();
  EXPECT_EQ(JobName(), "OLD");
}

TEST_F(JobFolders, ChangeDirectoryTakesATypedNameOnlyWhenTheFolderIsThere) {
  Keys = {platform::kKeyTab};
  Type("nosuch");
  Keys.push_back(platform::kKeyEnter);
  Keys.push_back(platform::kKeyEnter);  // the warning's Ok
  Keys.push_back(platform::kKeyEsc);
  ChangeDirectoryDialog();
  EXPECT_TRUE(Keys.empty());
  EXPECT_EQ(JobName(), "JOB1");
  EXPECT_FALSE(Folder("NOSUCH")) << "changing never makes a folder";
  EXPECT_TRUE(ScreenAsBefore());

  Keys = {platform::kKeyTab};
  Type("zebra");
  Keys.push_back(platform::kKeyEnter);
  ChangeDirectoryDialog();
  EXPECT_EQ(JobName(), "ZEBRA");
}

TEST_F(JobFolders, AnEmptyDataFolderListsOneBlankRowThatChoosesNothing) {
  fs::remove_all(root.Path() / "DATA");
  fs::create_directories(root.Path() / "DATA");
  Keys = {platform::kKeyEnter, platform::kKeyEnter, platform::kKeyEsc};
  ChangeDirectoryDialog();
  EXPECT_TRUE(Keys.empty());
  EXPECT_EQ(JobName(), "JOB1");
}

}  // namespace
