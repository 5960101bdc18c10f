// The files of the measurement screens, driven by keys: F2 saves under the name typed and asks
// before replacing, F3 loads what is chosen from the job folder's list of the module's kind,
// Shift+F2 exports under the name asked for; cancelling any of them writes and reads nothing,
// and a refusal is a notice.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "measurements/screen/panel_screen.h"
#include "modules/files/file_dialogs.h"
#include "platform/dos.h"
#include "platform/graphics.h"
#include "platform/key_words.h"
#include "platform/platform.h"
#include "scratch_dir.h"
#include "state/setup_record.h"
#include "toolkit/toolkit.h"
#include "typed_keys.h"

namespace {

namespace fs = std::filesystem;

using test_support::Press;
using test_support::Type;
using test_support::TypeNextKey;
std::deque<uint16_t>& Keys = test_support::TypedKeys();
void Enter(const std::string& name) {
  Type(name);
  Press(platform::kKeyEnter);
}

// A module whose data is one text: saved as it is, loaded back, exported with a header.
std::string Data;
bool DataValid = true;
int Saves = 0;
char Name[9] = "NONAME";
char ExportName[9] = "        ";

bool Valid() {
  return DataValid;
}
bool Save(const char* path) {
  ++Saves;
  return dos::WriteFile(path, Data.data(), static_cast<uint32_t>(Data.size()));
}
bool Load(const char* path, std::string& why) {
  std::vector<uint8_t> bytes;
  if (!dos::ReadFile(path, bytes)) {
    why = "cannot be read";
    return false;
  }
  if (bytes.empty() || bytes[0] != 'D') {
    why = "is not a file of this module";
    return false;
  }
  Data.assign(bytes.begin(), bytes.end());
  return true;
}
std::string Export() {
  return "* text\r\n" + Data;
}
const ModuleFiles kFiles{"TST", "TXT", Name, ExportName, Valid, Save, Load, Export};

class ModuleFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ResetPlatform();
    dos::SetProgramRoot(root.Path().string());
    gfx::InitGraph();
    SetDefaultSetup(::Setup);
    SetCountedText(::Setup.JobName, "JOB1");
    Data = "DATA ONE";
    DataValid = true;
    Saves = 0;
    std::strcpy(Name, "NONAME");
    std::strcpy(ExportName, "        ");
    Keys.clear();
    toolkit::SetIdleHook(TypeNextKey);
  }
  void TearDown() override { toolkit::SetIdleHook(nullptr); }

  // A file of the job folder, or "" when it is not there.
  std::string Bytes(const std::string& dosName) {
    std::string host;
    if (!dos::HostPath(("data\\JOB1\\" + dosName).c_str(), host)) return {};
    std::ifstream in(host, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void Put(const std::string& dosName, const std::string& bytes) {
    fs::create_directories(root.Path() / "DATA" / "JOB1");
    std::ofstream(root.Path() / "DATA" / "JOB1" / dosName, std::ios::binary) << bytes;
  }

  test_support::ScratchDir root;
};

TEST_F(ModuleFilesTest, SaveTakesTheTypedNameAndAsksBeforeReplacing) {
  Enter("first");
  ASSERT_TRUE(SaveModuleFile(kFiles));
  EXPECT_EQ(Bytes("FIRST.TST"), "DATA ONE") << "the job folder is made when it is missing";
  EXPECT_STREQ(Name, "FIRST") << "the data carries the name it was saved under";

  // The same name: "Replace it ?" with No by default keeps the file as it was.
  Data = "DATA TWO";
  Enter("FIRST");
  Press(platform::kKeyEnter);
  EXPECT_TRUE(SaveModuleFile(kFiles));
  EXPECT_EQ(Bytes("FIRST.TST"), "DATA ONE");
  EXPECT_EQ(Saves, 1);

  // Yes (one Shift+Tab back from No) replaces it.
  Enter("FIRST");
  Press(platform::kKeyShiftTab);
  Press(platform::kKeyEnter);
  EXPECT_TRUE(SaveModuleFile(kFiles));
  EXPECT_EQ(Bytes("FIRST.TST"), "DATA TWO");
  EXPECT_TRUE(Keys.empty());
}

TEST_F(ModuleFilesTest, SaveRefusesNamesDosCannotHoldAndCancelWritesNothing) {
  // "A.B" and "A B" beep and the dialog stays; Esc leaves it.
  Enter("A.B");
  Press(platform::kKeyEsc);
  EXPECT_TRUE(SaveModuleFile(kFiles)) << "a cancelled save is no beep";
  Enter("A B");
  Press(platform::kKeyEsc);
  EXPECT_TRUE(SaveModuleFile(kFiles));
  EXPECT_EQ(Saves, 0);
  EXPECT_STREQ(Name, "NONAME");
  EXPECT_TRUE(Keys.empty());
  // Nothing measured: no dialog at all, and the screen beeps.
  DataValid = false;
  EXPECT_FALSE(SaveModuleFile(kFiles));
  EXPECT_FALSE(ExportModuleText(kFiles));
}

TEST_F(ModuleFilesTest, LoadListsTheModulesFilesAndReadsTheOneChosen) {
  Put("B.TST", "DATA OF B");
  Put("A.TST", "DATA OF A");
  Put("C.XYZ", "DATA OF ANOTHER KIND");
  EXPECT_EQ(ListJobFiles({"TST"}), (std::vector<std::string>{"A.TST", "B.TST"}));
  // The list is sorted: Down is B.
  Press(platform::ScanKey(platform::kScanDown));
  Press(platform::kKeyEnter);
  ASSERT_TRUE(LoadModuleFile(kFiles));
  EXPECT_EQ(Data, "DATA OF B");
  EXPECT_STREQ(Name, "B");
  // Cancel reads nothing.
  Press(platform::kKeyEsc);
  EXPECT_FALSE(LoadModuleFile(kFiles));
  EXPECT_EQ(Data, "DATA OF B");
  EXPECT_TRUE(Keys.empty());
}

TEST_F(ModuleFilesTest, AFileThatIsNotTheModulesIsRefusedWithANotice) {
  Put("BAD.TST", "XYZ");
  Data = "KEPT";
  Press(platform::kKeyEnter);  // the only entry
  Press(platform::kKeyEnter);  // the notice
  EXPECT_FALSE(LoadModuleFile(kFiles));
  EXPECT_EQ(Data, "KEPT");
  EXPECT_STREQ(Name, "NONAME");
  EXPECT_TRUE(Keys.empty()) << "the refusal was a notice to answer";
  // An empty list: Load only beeps, Esc leaves.
  fs::remove(root.Path() / "DATA" / "JOB1" / "BAD.TST");
  Press(platform::kKeyEnter);
  Press(platform::kKeyEsc);
  EXPECT_FALSE(LoadModuleFile(kFiles));
  EXPECT_TRUE(Keys.empty());
}

TEST_F(ModuleFilesTest, ExportAsksTheNameAndKeepsItForTheNextExport) {
  Enter("curve");
  ASSERT_TRUE(ExportModuleText(kFiles));
  EXPECT_EQ(Bytes("CURVE.TXT"), "* text\r\nDATA ONE");
  EXPECT_STREQ(ExportName, "CURVE");
  // Cancelled: nothing written, the name kept. The prompt shows it; Enter takes it again.
  Data = "DATA TWO";
  Press(platform::kKeyEsc);
  EXPECT_TRUE(ExportModuleText(kFiles));
  EXPECT_EQ(Bytes("CURVE.TXT"), "* text\r\nDATA ONE");
  Press(platform::kKeyEnter);
  EXPECT_TRUE(ExportModuleText(kFiles));
  EXPECT_EQ(Bytes("CURVE.TXT"), "* text\r\nDATA TWO");
  EXPECT_STREQ(ExportName, "CURVE");
  EXPECT_TRUE(Keys.empty());
}

}  // namespace
