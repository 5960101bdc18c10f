// The file services of the curve screens, driven by keys: names, the job folder's list, saving
// with the replace question, loading back, the text curves, the scratch curves and the export
// name prompt; and that every failure is a notice, never a file half written.
#include "impedance/curve_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "impedance/impedance_settings.h"
#include "platform/dos.h"
#include "platform/graphics.h"
#include "platform/key_words.h"
#include "platform/platform.h"
#include "scratch_dir.h"
#include "shell/main_menu.h"
#include "shell/setup.h"
#include "toolkit/toolkit.h"
#include "typed_keys.h"

namespace {

namespace fs = std::filesystem;

using test_support::Press;
using test_support::Type;
using test_support::TypeNextKey;
std::deque<uint16_t>& Keys = test_support::TypedKeys();

class CurveFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ResetPlatform();
    dos::SetProgramRoot(root.Path().string());
    fs::create_directories(root.Path() / "DATA" / "JOB1");
    gfx::InitGraph();
    SetDefaultSetup(::Setup);
    SetCountedText(::Setup.JobName, "JOB1");
    ResetImpedanceState();
    CurvePtr = curve;
    // On the 1/3-octave sweep grid, so that a text curve of it reads back as it is.
    for (int i = 0; i < 20; ++i)
      curve[i] = {8.0f + i, -1.0f * i, 10.0f * std::pow(10.0f, 0.1f * static_cast<float>(i))};
    CurveValid = true;
    CurrentKind = KindImpedance;
    Keys.clear();
    toolkit::SetIdleHook(TypeNextKey);
  }
  void TearDown() override {
    toolkit::SetIdleHook(nullptr);
    CurvePtr = nullptr;
  }
  fs::path Job(const char* name) { return root.Path() / "DATA" / "JOB1" / name; }
  // A host file of the job folder, whatever case the host gave its name.
  std::string Bytes(const char* dosName) {
    std::string host;
    if (!dos::HostPath((std::string("data\\JOB1\\") + dosName).c_str(), host)) return {};
    std::ifstream in(host, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  test_support::ScratchDir root;
  ImpedanceCurve curve = {};
};

TEST(CurveFileNames, AreOnePlainDosNameWithTheExtensionsTheKindReads) {
  const CurveFileFormat& imp = *CurveFileFormatFor(KindImpedance);
  const struct {
    const char* typed;
    bool allowExtension;
    const char* plain;
  } cases[] = {{"woofer", false, "WOOFER"},
               {"  WOOF  ", false, "WOOF"},
               {"12345678", false, "12345678"},
               {"123456789", false, ""},
               {"", false, ""},
               {"A B", false, ""},
               {"A.B", false, ""},
               {"A\\B", false, ""},
               {"WOOF.IMP", false, ""},
               {"WOOF.IMP", true, "WOOF.IMP"},
               {"woof.zma", true, "WOOF.ZMA"},
               {"WOOF.TXT", true, "WOOF.TXT"},
               {"WOOF.SML", true, ""},
               {"..\\X", true, ""}};
  for (const auto& c : cases)
    EXPECT_EQ(PlainFileName(c.typed, imp, c.allowExtension), c.plain) << '"' << c.typed << '"';
  EXPECT_EQ(CurveFileFormatFor(KindFft), nullptr);
}

TEST_F(CurveFiles, TheLoadListHoldsTheJobsCurvesSorted) {
  for (const char* f : {"ZED.IMP", "ALPHA.IMP", "MID.ZMA", "NOTES.TXT", "OTHER.SML", "B.FRS"})
    std::ofstream(Job(f)) << "x";
  fs::create_directories(Job("SUB.IMP"));
  const std::vector<std::string> expected = {"ALPHA.IMP", "MID.ZMA", "NOTES.TXT", "ZED.IMP"};
  EXPECT_EQ(ListCurveFiles(*CurveFileFormatFor(KindImpedance)), expected);
}

TEST_F(CurveFiles, SaveAsksBeforeReplacingAndLoadBringsTheCurveBack) {
  char none[1] = "";
  Type("woof");
  Press(platform::kKeyEnter);
  ASSERT_TRUE(SaveCurveFile(none, 1));
  EXPECT_EQ(Bytes("WOOF.IMP").size(), 342u + 6432u);
  EXPECT_STREQ(CurveName, "WOOF");
  const std::string saved = Bytes("WOOF.IMP");

  // The same name: "No" (preselected, Enter) keeps the file as it is, "Yes" replaces it.
  curve[0].Re = 99.0f;
  Type("WOOF");
  Press(platform::kKeyEnter);
  Press(platform::kKeyEnter);
  EXPECT_FALSE(SaveCurveFile(none, 1));
  EXPECT_EQ(Bytes("WOOF.IMP"), saved);
  Type("WOOF");
  Press(platform::kKeyEnter);
  Press(platform::kKeyShiftTab);
  Press(platform::kKeyEnter);
  EXPECT_TRUE(SaveCurveFile(none, 1));
  EXPECT_NE(Bytes("WOOF.IMP"), saved);
  EXPECT_TRUE(Keys.empty());

  // Loaded by the list: the only entry, under the cursor.
  ImpedanceCurve kept;
  std::memcpy(kept, curve, sizeof curve);
  std::memset(curve, 0, sizeof curve);
  CurveValid = false;
  std::strcpy(CurveName, "OTHER");
  uint8_t header[kFileHeaderSize];
  Press(platform::kKeyEnter);
  ASSERT_TRUE(LoadCurveFile(none, header));
  EXPECT_EQ(std::memcmp(curve, kept, sizeof curve), 0);
  EXPECT_TRUE(CurveValid);
  EXPECT_STREQ(CurveName, "WOOF");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(header + 1), header[0]), "data\\JOB1\\WOOF.IMP");
}

TEST_F(CurveFiles, ANamedFileIsReadWithoutTheDialogAndRefusalsAreNotices) {
  char name[16] = "CURVE";
  ASSERT_TRUE(SaveCurveFile(name, 0));
  std::memset(curve, 0, sizeof curve);
  char withExtension[16] = "curve.imp";
  EXPECT_TRUE(LoadCurveFile(withExtension, nullptr));
  EXPECT_EQ(curve[3].Re, 11.0f);

  // A damaged file: a notice (answered with Enter), the curve untouched.
  std::string bytes = Bytes("CURVE.IMP");
  bytes[400] ^= 0x55;
  std::ofstream(Job("CURVE.IMP"), std::ios::binary) << bytes;
  Press(platform::kKeyEnter);
  EXPECT_FALSE(LoadCurveFile(withExtension, nullptr));
  EXPECT_EQ(curve[3].Re, 11.0f);
  // A file that is not there, and a name that is no name.
  char missing[16] = "NOSUCH";
  Press(platform::kKeyEnter);
  EXPECT_FALSE(LoadCurveFile(missing, nullptr));
  char bad[16] = "A*B";
  Press(platform::kKeyEnter);
  EXPECT_FALSE(LoadCurveFile(bad, nullptr));
  EXPECT_TRUE(Keys.empty()) << "each refusal is a notice to answer";
}

// The refusal's reason reaches the notice whole, in words, not in the file's internal marks.
TEST_F(CurveFiles, ALoadRefusalShowsItsWholeReason) {
  std::ofstream(Job("FOREIGN.IMP"), std::ios::binary) << std::string(6774, 'x');
  char name[16] = "FOREIGN";
  Press(platform::kKeyEnter);
  EXPECT_FALSE(LoadCurveFile(name, nullptr));
  EXPECT_STREQ(static_cast<const char*>(toolkit::MessageControls[0].data),
               "Cannot load FOREIGN.IMP");
  EXPECT_STREQ(static_cast<const char*>(toolkit::MessageControls[1].data),
               "the file is not an impedance data file of this program");
}

TEST_F(CurveFiles, NothingIsSavedWithoutACurveOrAJobFolderThatCanBeMade) {
  char name[16] = "WOOF";
  CurveValid = false;
  EXPECT_FALSE(SaveCurveFile(name, 1));
  EXPECT_FALSE(fs::exists(Job("WOOF.IMP")));
  CurveValid = true;
  // The job folder's place is taken by a file: a notice, nothing written, the name kept.
  SetCountedText(::Setup.JobName, "BLOCKED");
  std::ofstream(root.Path() / "DATA" / "BLOCKED") << "a file";
  std::strcpy(CurveName, "NONAME");
  Press(platform::kKeyEnter);
  EXPECT_FALSE(SaveCurveFile(name, 1));
  EXPECT_STREQ(CurveName, "NONAME");
  EXPECT_TRUE(Keys.empty());
}

TEST_F(CurveFiles, TheSaveDialogWritesZmaAndTheLoadDialogImportsIt) {
  char none[1] = "";
  // Name, then three Tabs to the check box, Space, and Enter on the Save button? Enter goes to
  // the focused control, so the name field's Enter is used after ticking the box with the mouse
  // free: Tab back to the field.
  Type("woof");
  for (int i = 0; i < 3; ++i) Press(platform::kKeyTab);
  Press(platform::kKeySpace);
  Press(platform::kKeyShiftTab);
  Press(platform::kKeyShiftTab);
  Press(platform::kKeyShiftTab);
  Press(platform::kKeyEnter);
  ASSERT_TRUE(SaveCurveFile(none, 1));
  const std::string zma = Bytes("WOOF.ZMA");
  ASSERT_FALSE(zma.empty());
  EXPECT_EQ(zma[0], '*');
  EXPECT_TRUE(Bytes("WOOF.IMP").empty()) << "only the text form was asked for";

  ImpedanceCurve kept;
  std::memcpy(kept, curve, sizeof curve);
  std::memset(curve, 0, sizeof curve);
  Press(platform::kKeyEnter);
  ASSERT_TRUE(LoadCurveFile(none, nullptr));
  for (int i = 0; i < 20; ++i) {
    EXPECT_NEAR(curve[i].Frequency, kept[i].Frequency, kept[i].Frequency * 1e-5) << i;  // 7 figures
    EXPECT_NEAR(std::atan2(curve[i].Im, curve[i].Re), std::atan2(kept[i].Im, kept[i].Re), 1e-4);
    EXPECT_NEAR(std::hypot(curve[i].Re, curve[i].Im), std::hypot(kept[i].Re, kept[i].Im), 1e-4)
        << i;
  }
  EXPECT_EQ(curve[20].Frequency, 0.0f);
}

// A text curve has no comment: the one of the curve shown before must not stay to print on it.
TEST_F(CurveFiles, ATextCurveLoadsWithABlankComment) {
  std::ofstream(Job("TEXT.TXT")) << "10 8 0\n100 9 5\n1000 12 20\n";
  std::memcpy(CurveComment, "the woofer of last week", 23);
  char name[16] = "text.txt";
  ASSERT_TRUE(LoadCurveFile(name, nullptr));
  EXPECT_STREQ(CurveName, "TEXT");
  EXPECT_EQ(std::string(CurveComment), std::string(48, ' '));
}

TEST_F(CurveFiles, ScratchCurvesKeepTheCurveBetweenVisits) {
  CurvePoint* mine = nullptr;
  LoadScratchCurve("DumImp.Frs", mine);
  ASSERT_NE(mine, nullptr) << "a usable curve even without a file";
  EXPECT_EQ(mine[0].Frequency, 0.0f);
  mine[0] = {5.0f, 1.0f, 10.0f};
  SaveScratchCurve("DumImp.Frs", mine);
  mine[0] = {};
  CurvePoint* again = mine;
  LoadScratchCurve("DumImp.Frs", again);
  EXPECT_EQ(again, mine);
  EXPECT_EQ(again[0].Re, 5.0f);
  // A damaged scratch file leaves the curve as it is.
  std::string host;
  ASSERT_TRUE(dos::HostPath("DumImp.Frs", host));
  std::ofstream(host, std::ios::binary) << "short";
  again[0].Re = 7.0f;
  LoadScratchCurve("DumImp.Frs", again);
  EXPECT_EQ(again[0].Re, 7.0f);
}

TEST_F(CurveFiles, TheExportPromptGivesAPlainNameOrCancelled) {
  char name[9] = "        ";
  bool cancelled = true;
  Type("a.b");
  Press(platform::kKeyEnter);  // refused: a beep, the prompt again
  for (int i = 0; i < 3; ++i) Press(platform::kKeyBackspace);
  Type("test");
  Press(platform::kKeyEnter);
  ExportNamePrompt(name, cancelled);
  EXPECT_FALSE(cancelled);
  EXPECT_STREQ(name, "TEST");
  Press(platform::kKeyEsc);
  ExportNamePrompt(name, cancelled);
  EXPECT_TRUE(cancelled);
  EXPECT_STREQ(name, "TEST") << "the name is kept for the next export";
  EXPECT_TRUE(Keys.empty());
}

}  // namespace
