// The line station's services on the impedance window: a unit whose files the disk refused
// stops the line with a notice naming them.
#include "measurements/qc/qc_station.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <utility>
#include <vector>

#include "board/sine_engine.h"
#include "dialogs/dialogs_fixture.h"
#include "dialogs/notices.h"
#include "impedance/bench_session.h"
#include "impedance/impedance_graph.h"
#include "impedance/impedance_settings.h"
#include "impedance/line_hooks.h"
#include "measurements/qc/qc_job.h"
#include "measurements/qc/qc_line.h"
#include "qc_fixture.h"
#include "state/setup_record.h"

namespace {

using namespace qc_test;

// Whether the line would have started a unit while the scripted operator was reading.
bool DueUnderTheNotice = false;
void WatchingHook() {
  if (QcPoll()) DueUnderTheNotice = true;
  toolkit_test::ScriptHook();
}

class QcStation : public QcFiles {
 protected:
  void SetUp() override {
    QcFiles::SetUp();
    // The bench after the files: starting it resets the platform, whose program folder comes
    // back here.
    ASSERT_EQ(session_.Start("batch=5 spread=5"), "");
    dos::SetProgramRoot(dir_.Path().string());
    gfx::InitGraph();
    toolkit_test::Script().clear();
    toolkit_test::Hook() = toolkit_test::HookState{};
    toolkit_test::ResetToolkitState();
    toolkit::MouseReset();
    ResetImpedanceState();
    ImpSettings.Speed = 0;
    QcJob job;
    // No DELAY: the next unit is due at once.
    ASSERT_TRUE(ParseQcJob(GoodJob(), "LINE.STP", "", job).empty());
    StartQcLine(job);
    ImpedanceQc.hold = false;
    DueUnderTheNotice = false;
    toolkit::SetIdleHook(&WatchingHook);
  }
  impedance_test::BenchSession session_;
};

TEST_F(QcStation, AUnitTheLineCannotRecordStopsItWithANotice) {
  std::filesystem::create_directory(dir_.File(kQcLogName));
  toolkit_test::Script().push_back(toolkit_test::KeyAction(platform::kKeyEnter));
  QcStart(0);
  EXPECT_TRUE(toolkit_test::Script().empty()) << "no notice took the key";
  EXPECT_EQ(dialogs_test::CurrentBox(),
            (dialogs_test::BoxTexts{"QUALITY CONTROL", "The line stopped:",
                                    "unit 1 could not be recorded: QCLOG.CSV"}));
  EXPECT_FALSE(DueUnderTheNotice);
  EXPECT_FALSE(QcPoll()) << "the line starts no unit after it";
  EXPECT_EQ(TheQcLine.units, 0);
  EXPECT_FALSE(TheQcLine.last.recorded);

  // A unit whose files were all written asks nothing, and is counted.
  std::filesystem::remove(dir_.File(kQcLogName));
  StartQcLine(TheQcLine.job);
  toolkit_test::Script().push_back(toolkit_test::KeyAction(platform::kKeyEnter));
  QcStart(0);
  EXPECT_EQ(toolkit_test::Script().size(), 1u);
  EXPECT_EQ(TheQcLine.units, 1);
  EXPECT_EQ(TheQcLine.last.counter, 2u);
}

// The bench's batch of five answers the sixth call that it has no unit: a notice says the line
// stopped, nothing more is measured or logged, and the line starts no unit after it.
TEST_F(QcStation, AUsedUpBatchStopsTheLineWithANotice) {
  for (int n = 1; n <= 5; ++n) QcStart(0);
  ASSERT_EQ(TheQcLine.units, 5);
  toolkit_test::Script().push_back(toolkit_test::KeyAction(platform::kKeyEnter));
  QcStart(0);
  EXPECT_TRUE(toolkit_test::Script().empty()) << "no notice took the key";
  EXPECT_EQ(dialogs_test::CurrentBox(),
            (dialogs_test::BoxTexts{"QUALITY CONTROL",
                                    "The line stopped: the batch is used up after 5 units.",
                                    "Space leaves with the summary."}));
  EXPECT_EQ(TheQcLine.units, 5);
  EXPECT_EQ(TheQcLine.counter, 5u);
  EXPECT_TRUE(TheQcLine.noUnitLeft);
  EXPECT_FALSE(QcPoll());
  EXPECT_EQ(session_.Bench().Unit(), 5);
}

// The sound card fails in the third unit's sweep: a notice gives the card's words, the unit is
// neither judged nor logged, and the line starts no unit after it.
int CardQuestions = 0;
const char* CardFailsAtTheSixthPoint() {
  return ++CardQuestions > 5 ? "input A lost its connection to 'jig'" : nullptr;
}

TEST_F(QcStation, AUnitWhoseSweepStoppedIsNeitherJudgedNorLogged) {
  QcStart(0);
  QcStart(0);
  ASSERT_EQ(TheQcLine.units, 2);
  const std::string log = dir_.File(kQcLogName);
  const auto logSize = std::filesystem::file_size(log);
  CardQuestions = 0;
  AnalogFaultHook = CardFailsAtTheSixthPoint;
  toolkit_test::Script().push_back(toolkit_test::KeyAction(platform::kKeyEnter));
  ::testing::internal::CaptureStderr();
  QcStart(0);
  ::testing::internal::GetCapturedStderr();
  AnalogFaultHook = nullptr;
  EXPECT_TRUE(toolkit_test::Script().empty()) << "no notice took the key";
  EXPECT_EQ(dialogs_test::CurrentBox(),
            (dialogs_test::BoxTexts{"QUALITY CONTROL",
                                    "The line stopped: unit 3 is neither judged nor logged.",
                                    "input A lost its connection to 'jig'"}));
  EXPECT_EQ(TheQcLine.units, 2);
  EXPECT_EQ(TheQcLine.counter, 2u);
  EXPECT_EQ(TheQcLine.passed + TheQcLine.failed, 2);
  EXPECT_EQ(std::filesystem::file_size(log), logSize);
  EXPECT_TRUE(TheQcLine.sweepStopped);
  EXPECT_FALSE(QcPoll());
}

// A job the line cannot start on says its first problem whole, over the notice's two lines.
TEST_F(QcStation, AJobsProblemIsShownWhole) {
  std::filesystem::create_directories(dir_.Path() / "DATA" / "LINE3");
  WriteText(dir_, "DATA/LINE3/QC.STP",
            "IMPREFCURVE = NONE.IMP\n" + GoodJob().substr(GoodJob().find("IMPREFLIMITS")));
  SetCountedText(::Setup.JobName, "LINE3");
  QcJob job;
  const std::vector<std::string> problems = LoadQcJob("DATA\\LINE3\\QC.STP", job);
  ASSERT_FALSE(problems.empty());
  ASSERT_GT(problems.front().size(), 60u) << problems.front();
  toolkit_test::Script().push_back(toolkit_test::KeyAction(platform::kKeyEnter));
  ::testing::internal::CaptureStderr();
  QualityControlModule(nullptr);
  ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(toolkit_test::Script().empty()) << "no notice took the key";
  const dialogs_test::BoxTexts shown = dialogs_test::CurrentBox();
  EXPECT_EQ(shown.line1 + " " + shown.line2, problems.front());
}

// The line's summary stands in a box of its own title, not a warning's, and says why the line
// stopped when it stopped by itself.
TEST_F(QcStation, TheSummaryIsTitledAsTheLinesSummary) {
  QcStart(0);
  ASSERT_EQ(TheQcLine.units, 1);
  for (bool usedUp : {false, true}) {
    SCOPED_TRACE(usedUp ? "used up" : "left");
    TheQcLine.noUnitLeft = usedUp;
    toolkit_test::Script().push_back(toolkit_test::KeyAction(platform::kKeyEnter));
    ::testing::internal::CaptureStderr();
    ShowQcSummary();
    ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(toolkit_test::Script().empty());
    EXPECT_EQ(dialogs_test::CurrentBox(),
              (dialogs_test::BoxTexts{
                  "QUALITY CONTROL SUMMARY", QcSummary(),
                  usedUp ? "The line stopped: the batch is used up after 1 units" : ""}));
    EXPECT_EQ(QcSummary().rfind("units 1, passed ", 0), 0u) << QcSummary();
  }
  // In the colours of every notice: its title bar and its face as a warning's.
  auto colours = [](void (*show)()) {
    static std::vector<uint8_t> shown;
    toolkit::SetIdleHook([] {
      shown.assign(gfx::Framebuffer(), gfx::Framebuffer() + 640 * 480);
      toolkit_test::ScriptHook();
    });
    toolkit_test::Script().push_back(toolkit_test::KeyAction(platform::kKeyEnter));
    ::testing::internal::CaptureStderr();
    show();
    ::testing::internal::GetCapturedStderr();
    toolkit::SetIdleHook(nullptr);
    const toolkit::WindowRecord& w = toolkit::MessageWindow;
    return std::pair{shown[(w.top + 4) * 640 + w.left + 4],
                     shown[(w.top + w.height / 2) * 640 + w.left + 6]};
  };
  const auto summary = colours(ShowQcSummary);
  EXPECT_NE(summary.first, summary.second) << "the title bar stands out of the face";
  EXPECT_EQ(summary, colours([] { ShowWarning("units 1", ""); }));
}

// The Fs and Qts of the unit stand on their box in a colour that the box's own does not drown:
// every drawn glyph pixel is dark (0) on the box's fill.
TEST_F(QcStation, TheFsQtsBoxIsDarkTextOnItsFill) {
  QcMode = QcShowFsQts = true;
  DrawFsQtsBox();
  QcMode = QcShowFsQts = false;
  const uint8_t* screen = gfx::Framebuffer();
  const uint8_t fill = screen[52 * 640 + 222];
  int text = 0, notDark = 0;
  for (int y = 50; y <= 65; ++y)
    for (int x = 220; x <= 440; ++x) {
      const uint8_t c = screen[y * 640 + x];
      text += c != fill;
      notDark += c != fill && c != 0;
    }
  EXPECT_GT(text, 100) << "no figures in the box";
  EXPECT_EQ(notDark, 0) << "of " << text << " glyph pixels";
  EXPECT_NE(+fill, 0);
}

}  // namespace
