// The loudspeaker-parameter window driven as an operator drives it: the speaker-data and
// mass-or-volume prompts with their refusals and cancels, the import list of the job folder,
// the buttons that wait for a free-air evaluation, and whole steps on imported curves with the
// report, its second page and the text export that follow.
#include "impedance/parameter_module.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "board/sample_buffers.h"
#include "dialogs/dialogs_fixture.h"
#include "dialogs/notices.h"
#include "impedance/imp_file.h"
#include "impedance/parameter_report.h"
#include "impedance/parameter_state.h"
#include "impedance/speaker_parameters.h"
#include "impedance/zma.h"
#include "modules/job_directory.h"
#include "platform/dos.h"
#include "platform/graphics.h"
#include "platform/key_words.h"
#include "speaker_curves.h"
#include "toolkit/toolkit.h"

namespace {

using platform::kKeyEnter;
using platform::kKeyEsc;

class ParameterWindowTest : public dialogs_test::DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    ResetParameterState();
    CurrentKind = KindParameters;
    ASSERT_TRUE(AllocateSampleBuffers());
  }
  void TypeLine(const char* text) {
    Type(text);
    Keys({kKeyEnter});
  }
  // An impedance data file of the job folder holding `curve`.
  void WriteImp(const char* name, const CurvePoint* curve) {
    ASSERT_TRUE(EnsureJobFolder());
    ImpedanceFileData data;
    std::memcpy(data.curve, curve, sizeof(ImpedanceCurve));
    ASSERT_TRUE(WriteImpedanceFile((JobFolder() + "\\" + name).c_str(), data));
  }
  std::string StoredText(const uint8_t* counted) {
    return std::string(reinterpret_cast<const char*>(counted + 1), counted[0]);
  }
};

TEST_F(ParameterWindowTest, SpeakerDataTakesNamesAndAnReWithinItsRange) {
  Speaker.Fs = 40.0f;  // an earlier evaluation, which a new one starts without
  TypeLine("SEAS");
  TypeLine("W18");
  // 0.5 and 150 are asked again without a word; only the first word of "6.2 ohm" counts.
  TypeLine("0.5");
  TypeLine("150");
  TypeLine("6.2 ohm");
  bool cancelled = true;
  SpeakerDataDialog(cancelled);
  EXPECT_FALSE(cancelled);
  EXPECT_TRUE(toolkit_test::Script().empty());
  EXPECT_FLOAT_EQ(Speaker.Re, 6.2f);
  EXPECT_EQ(float{Speaker.Fs}, 0.0f);
  // 14 characters of the field and the zero that ended them.
  EXPECT_EQ(StoredText(Speaker.Manufacturer), std::string("SEAS          ") + '\0');
  EXPECT_EQ(StoredText(Speaker.Model), std::string("W18           ") + '\0');
  EXPECT_EQ(dialogs_test::CurrentBox().title, " SPEAKER DATA ");
  EXPECT_EQ(dialogs_test::CurrentBox().line1, "Re");
}

TEST_F(ParameterWindowTest, CancelledSpeakerDataGivesTheRecordBack) {
  for (int stage = 0; stage < 3; ++stage) {
    Speaker = SpeakerRecord{};
    Speaker.Fs = 40.0f;
    Speaker.Re = 5.0f;
    if (stage > 0) TypeLine("MAKER");
    if (stage > 1) TypeLine("MODEL");
    Keys({kKeyEsc});
    bool cancelled = false;
    SpeakerDataDialog(cancelled);
    EXPECT_TRUE(cancelled) << stage;
    EXPECT_EQ(float{Speaker.Fs}, 40.0f) << stage;
    EXPECT_EQ(float{Speaker.Re}, 5.0f) << stage;
    EXPECT_EQ(Speaker.Manufacturer[0], 0) << stage;
  }
  // The answer buffers keep what was typed for the next time.
  EXPECT_EQ(std::string(ManufacturerBuffer), "MAKER         ");
}

TEST_F(ParameterWindowTest, MassAndDiameterRanges) {
  TypeLine("0.05");  // below 0.1 g
  TypeLine("10");
  TypeLine("10");  // a 10 mm cone is below 15 mm
  TypeLine("130");
  bool cancelled = true;
  MassOrVolumeDialog(cancelled, true);
  EXPECT_FALSE(cancelled);
  EXPECT_FLOAT_EQ(Speaker.AddedMass, 10.0f);
  EXPECT_FLOAT_EQ(Speaker.Diameter, 130.0f);
  EXPECT_EQ(float{Speaker.BoxVolume}, 0.0f);
  EXPECT_EQ(dialogs_test::CurrentBox().line1, "Diameter [mm]");
  // The prompts start from the current values.
  Keys({kKeyEnter});
  Keys({kKeyEsc});
  MassOrVolumeDialog(cancelled, true);
  EXPECT_TRUE(cancelled);
  EXPECT_EQ(std::string(DiameterBuffer), "130.00");

  // A refused value is stored before it is checked, so it stays when the operator cancels.
  TypeLine("2000");
  Keys({kKeyEsc});
  MassOrVolumeDialog(cancelled, false);
  EXPECT_TRUE(cancelled);
  EXPECT_FLOAT_EQ(Speaker.BoxVolume, 2000.0f);
  EXPECT_EQ(dialogs_test::CurrentBox().line1, "Volume [L]");
}

TEST_F(ParameterWindowTest, ImportListOfAnEmptyFolderOnlyBeeps) {
  ASSERT_TRUE(EnsureJobFolder());
  const std::vector<uint8_t> before = Screen();
  // Load on the one blank entry keeps the dialog up; Esc leaves it.
  Keys({kKeyEnter, kKeyEsc});
  bool cancelled = false;
  ImportImpedanceCurve(cancelled);
  EXPECT_TRUE(cancelled);
  EXPECT_TRUE(toolkit_test::Script().empty());
  EXPECT_EQ(Screen(), before);
}

std::vector<uint8_t> ShownDialog;
// Takes the screen as the dialog waits for the operator, then leaves it with Esc.
void TakeDialogThenEsc() {
  if (!ShownDialog.empty() || toolkit::KeyWaiting()) return;
  ShownDialog.assign(gfx::Framebuffer(), gfx::Framebuffer() + 640 * 480);
  toolkit::PushKey(kKeyEsc);
}

// The import dialog's title bar holds its title alone: the list's caption stands below the
// line under it. Window (170, 130), 330 wide: the bar is rows 134-150, the line row 151.
TEST_F(ParameterWindowTest, TheImportListsCaptionStaysOffTheTitleBar) {
  ASSERT_TRUE(EnsureJobFolder());
  ShownDialog.clear();
  toolkit::SetIdleHook(TakeDialogThenEsc);
  bool cancelled = false;
  ImportImpedanceCurve(cancelled);
  toolkit::SetIdleHook(nullptr);
  ASSERT_EQ(ShownDialog.size(), 640u * 480u) << "the dialog never waited";
  constexpr int kLeft = 170, kTop = 130, kWidth = 330;
  int strange = 0;
  for (int y = kTop + 4; y <= kTop + 20; ++y)
    for (int x = kLeft + 4; x <= kLeft + kWidth - 4; ++x) {
      const int c = ShownDialog[y * 640 + x];
      strange += c == toolkit::TitleBarColour || c == toolkit::TitleTextColour ? 0 : 1;
    }
  EXPECT_EQ(strange, 0) << "pixels of another colour in the title bar";
  for (int x = kLeft + 3; x <= kLeft + kWidth - 3; ++x)
    ASSERT_EQ(ShownDialog[(kTop + 21) * 640 + x], toolkit::FrameColour) << "x " << x;
}

// The rows of the box between its title bar's line and its button that hold anything but the
// box's face: the letters of its lines.
std::vector<int> LetterRows(const std::vector<uint8_t>& screen) {
  const toolkit::WindowRecord& w = toolkit::MessageWindow;
  const int buttonTop = w.top + toolkit::MessageControls[2].row;
  std::vector<int> rows;
  for (int y = w.top + 22; y < buttonTop; ++y)
    for (int x = w.left + 4; x <= w.left + w.width - 4; ++x)
      if (screen[y * 640 + x] != toolkit::FaceColour) {
        rows.push_back(y);
        break;
      }
  return rows;
}

// Each warning of the parameter steps shows its two lines apart: the first line's letters, then
// at least two blank rows.
TEST_F(ParameterWindowTest, TheParameterWarningsLinesStandApart) {
  for (ParameterStep step :
       {ParameterStep::QFactors, ParameterStep::AddedMass, ParameterStep::KnownVolume}) {
    SCOPED_TRACE(static_cast<int>(step));
    ShownDialog.clear();
    toolkit::SetIdleHook(TakeDialogThenEsc);
    ShowParameterWarning(step);
    toolkit::SetIdleHook(nullptr);
    ASSERT_EQ(ShownDialog.size(), 640u * 480u);
    const std::vector<int> rows = LetterRows(ShownDialog);
    ASSERT_FALSE(rows.empty());
    // The first band is the first line alone, no taller than a letter, and a gap follows it.
    size_t end = 1;
    while (end < rows.size() && rows[end] == rows[end - 1] + 1) ++end;
    ASSERT_LT(end, rows.size()) << ::testing::PrintToString(rows);
    EXPECT_LE(rows[end - 1] - rows[0] + 1, 8) << "the two lines run into one";
    EXPECT_GE(rows[end] - rows[end - 1] - 1, 2) << ::testing::PrintToString(rows);
  }
}

TEST_F(ParameterWindowTest, ImportListsImpThenTextCurvesAndReadsTheChosenOne) {
  ImpedanceCurve a, b;
  speaker_test::FillDriver(a, speaker_test::Driver{});
  speaker_test::Driver other;
  other.Fs = 55.0;
  speaker_test::FillDriver(b, other);
  WriteImp("FIRST.IMP", a);
  ASSERT_TRUE(WriteZmaFile((JobFolder() + "\\SECOND.ZMA").c_str(), b, "SECOND", "", {}));
  // The second entry, the .zma, read through its own reader.
  Keys({platform::ScanKey(platform::kScanDown), kKeyEnter});
  bool cancelled = true;
  ImportImpedanceCurve(cancelled);
  EXPECT_FALSE(cancelled);
  ASSERT_EQ(speaker_test::PointCount(ParamCurvePtr), speaker_test::PointCount(b));
  EXPECT_NEAR(ParamCurvePtr[100].Re, b[100].Re, 1e-3 * std::abs(b[100].Re));

  Keys({kKeyEnter});
  ImportImpedanceCurve(cancelled);
  EXPECT_FALSE(cancelled);
  EXPECT_EQ(std::memcmp(ParamCurvePtr, a, sizeof a), 0);

  // A text file that is no curve is refused with its reason, and the import counts as cancelled
  // with the curve as it was.
  const char notes[] = "a b c d\r\n";
  ASSERT_TRUE(dos::WriteFile((JobFolder() + "\\NOTES.TXT").c_str(), notes, sizeof notes - 1));
  Keys({platform::ScanKey(platform::kScanDown), platform::ScanKey(platform::kScanDown), kKeyEnter,
        kKeyEnter});
  ImportImpedanceCurve(cancelled);
  EXPECT_TRUE(cancelled);
  EXPECT_TRUE(toolkit_test::Script().empty());
  EXPECT_EQ(dialogs_test::CurrentBox().line1, "The curve cannot be imported:");
  EXPECT_EQ(std::memcmp(ParamCurvePtr, a, sizeof a), 0);
}

// The import takes what the impedance screen's load takes and refuses what it refuses: a file of
// other bytes, a damaged one, a short one, a foreign header before a curve at byte 342. A refused
// file changes neither the curve nor the results beside it: the Q-factor step on it is cancelled
// and the panel keeps the Fs of the curve it shows.
TEST_F(ParameterWindowTest, TheImportRefusesWhatTheImpedanceLoadRefuses) {
  NoBoard = true;
  ImportOn = true;
  speaker_test::Driver driver;
  ImpedanceCurve good;
  speaker_test::FillDriver(good, driver);
  WriteImp("A.IMP", good);
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(dos::ReadFile((JobFolder() + "\\A.IMP").c_str(), bytes));
  std::vector<uint8_t> damaged = bytes, shortFile(bytes.begin(), bytes.end() - 12);
  damaged[342 + 600] ^= 0x40;  // one bit of the curve
  std::vector<uint8_t> foreign = bytes;
  std::memcpy(foreign.data(), "XIMP", 4);
  std::vector<uint8_t> other(bytes.size());
  for (size_t i = 0; i < other.size(); ++i) other[i] = static_cast<uint8_t>(i * 37 + 11);
  const struct {
    const char* name;
    const std::vector<uint8_t>& bytes;
  } files[] = {{"B.IMP", other}, {"C.IMP", damaged}, {"D.IMP", shortFile}, {"E.IMP", foreign}};
  for (const auto& f : files)
    ASSERT_TRUE(dos::WriteFile((JobFolder() + "\\" + f.name).c_str(), f.bytes.data(),
                               static_cast<uint32_t>(f.bytes.size())));

  TypeLine("MAKER");
  TypeLine("MODEL");
  TypeLine("6");
  Keys({kKeyEnter});  // A.IMP
  QFactorStep();
  ASSERT_TRUE(ParamsValid);
  const float fs = Speaker.Fs;
  EXPECT_NEAR(fs, 40.0, 0.5);
  for (int entry = 1; entry <= 4; ++entry) {
    const char* name = files[entry - 1].name;
    static ImpedanceFileData loaded;
    EXPECT_FALSE(ReadImpedanceFile((JobFolder() + "\\" + name).c_str(), loaded))
        << name << " is one the impedance screen's load takes";
    TypeLine("MAKER");
    TypeLine("MODEL");
    TypeLine("6");
    for (int down = 0; down < entry; ++down) Keys({platform::ScanKey(platform::kScanDown)});
    Keys({kKeyEnter, kKeyEnter});  // the file, then Ok on the refusal
    QFactorStep();
    EXPECT_TRUE(toolkit_test::Script().empty()) << name;
    EXPECT_EQ(dialogs_test::CurrentBox().line1, "The curve cannot be imported:") << name;
    EXPECT_EQ(std::memcmp(ParamCurvePtr, good, sizeof good), 0) << name;
    EXPECT_EQ(float{Speaker.Fs}, fs) << name;  // a copy: the record is packed
  }
}

// The whole Q-factor step and an added mass on imported curves, then the report's second page
// and the export.
TEST_F(ParameterWindowTest, QFactorsAndAddedMassFromImportedCurves) {
  NoBoard = true;  // every curve comes from the job folder
  ImportOn = true;
  speaker_test::Driver free;
  ImpedanceCurve freeCurve, loadedCurve;
  speaker_test::FillDriver(freeCurve, free);
  // 10 g on a cone of 17.78 g moves Fs to 0.8 Fs and raises both Q factors by 1 / 0.8.
  speaker_test::Driver loaded = free;
  loaded.Fs = 0.8 * free.Fs;
  loaded.Qms /= 0.8;
  loaded.Qes /= 0.8;
  speaker_test::FillDriver(loadedCurve, loaded);
  WriteImp("FREE.IMP", freeCurve);
  WriteImp("MASS.IMP", loadedCurve);

  TypeLine("MAKER");
  TypeLine("MODEL");
  TypeLine("6");
  Keys({kKeyEnter});  // FREE.IMP, the first entry
  QFactorStep();
  EXPECT_TRUE(ParamsValid);
  EXPECT_STREQ(ParamName, "NONAME");
  EXPECT_NEAR(Speaker.Fs, 40.0, 0.5);
  EXPECT_NEAR(Speaker.Qts, free.Qts(), 0.03 * free.Qts());
  EXPECT_NE(ControlFlags(ParameterWindow, &AddedMassButton) & toolkit::Enabled, 0);
  EXPECT_NE(ControlFlags(ParameterWindow, &KnownBoxButton) & toolkit::Enabled, 0);
  // The fit sees the circuit the curve was made from.
  ASSERT_TRUE(ExtraFit.valid && ExtraFit.freeAir.ok);
  EXPECT_NEAR(ExtraFit.freeAir.Fs, 40.0, 0.01);
  EXPECT_NEAR(ExtraFit.freeAir.Qms, 4.0, 0.01);

  TypeLine("10");
  TypeLine("130");
  Keys({platform::ScanKey(platform::kScanDown), kKeyEnter});  // MASS.IMP
  AddedMassStep();
  EXPECT_TRUE(toolkit_test::Script().empty());
  EXPECT_NEAR(Speaker.FsMa, 32.0, 0.5);
  EXPECT_NEAR(Speaker.Mms, 10.0 * 0.64 / 0.36, 0.05 * 17.78);
  // Back on the free-air curve and its results.
  EXPECT_NEAR(Speaker.Fs, 40.0, 0.5);
  EXPECT_EQ(std::memcmp(ParamCurvePtr, freeCurve, sizeof freeCurve), 0);
  ASSERT_EQ(+ExtraFit.method, +kExtraFitAddedMass);
  ASSERT_TRUE(ExtraFit.mechanics.ok);
  EXPECT_NEAR(ExtraFit.mechanics.Mms, 17.78, 0.02 * 17.78);

  // The second page draws something else in the panel, the first page comes back unchanged.
  DrawParameterResults();
  const std::vector<uint8_t> first = Screen();
  ResultsPage = 1;
  DrawParameterResults();
  EXPECT_NE(Screen(), first);
  ResultsPage = 0;
  DrawParameterResults();
  EXPECT_EQ(Screen(), first);

  TypeLine("REPORT");
  ExportParameterText();
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(dos::ReadFile((JobFolder() + "\\REPORT.txt").c_str(), bytes));
  const std::string text(bytes.begin(), bytes.end());
  EXPECT_EQ(text.rfind("MANUFACTURER : MAKER", 0), 0u);
  const size_t parameters = text.find("PARAMETERS\r\n");
  const size_t fit = text.find("\r\nLEAST-SQUARES FIT\r\n");
  ASSERT_NE(parameters, std::string::npos);
  ASSERT_NE(fit, std::string::npos);
  EXPECT_LT(parameters, fit);
  EXPECT_NE(text.find("FsMa \t32.", parameters), std::string::npos) << text.substr(parameters);
  EXPECT_NE(text.find("Ms   \t17.", fit), std::string::npos) << text.substr(fit);
}

// A folder where the export goes makes the disk refuse it: the operator is told, by name.
TEST_F(ParameterWindowTest, AnExportTheDiskRefusesIsToldByName) {
  ASSERT_TRUE(EnsureJobFolder());
  std::string host;
  ASSERT_TRUE(dos::HostPath((JobFolder() + "\\REPORT.txt").c_str(), host));
  std::filesystem::create_directory(host);
  TypeLine("REPORT");
  Keys({kKeyEnter});  // the notice
  ExportParameterText();
  EXPECT_TRUE(toolkit_test::Script().empty()) << "no notice took the key";
  EXPECT_EQ(
      dialogs_test::CurrentBox(),
      (dialogs_test::BoxTexts{kWarningTitle, "The text file could not be written", "REPORT"}));
  EXPECT_TRUE(std::filesystem::is_directory(host));
}

TEST_F(ParameterWindowTest, SecondMeasurementsWaitForAFreeAirEvaluation) {
  NoBoard = true;
  // Added Mass and Known Box are disabled: their hot keys open no prompt, so Esc leaves at once.
  Keys({platform::KeyWordForChar('a'), platform::KeyWordForChar('k'), kKeyEsc});
  RunParameterModule();
  EXPECT_TRUE(toolkit_test::Script().empty());
  EXPECT_EQ(ControlFlags(ParameterWindow, &AddedMassButton) & toolkit::Enabled, 0);
  // Without a board and without the import, the Q-factor step ends after its dialog.
  Keys({platform::KeyWordForChar('q')});
  TypeLine("MAKER");
  TypeLine("MODEL");
  TypeLine("6");
  Keys({kKeyEsc});
  RunParameterModule();
  EXPECT_FALSE(ParamsValid);
  EXPECT_FLOAT_EQ(Speaker.Re, 6.0f);
  // The scratch curve is kept in the program directory.
  EXPECT_TRUE(dos::FileExists("DumParam.Frs"));
}

}  // namespace
