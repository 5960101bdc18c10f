// The line station's services on the impedance window: a unit whose files the disk refused
// stops the line with a notice naming them.
#include "measurements/qc/qc_station.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "dialogs/dialogs_fixture.h"
#include "dialogs/notices.h"
#include "impedance/bench_session.h"
#include "impedance/impedance_graph.h"
#include "impedance/impedance_settings.h"
#include "impedance/line_hooks.h"
#include "measurements/qc/qc_job.h"
#include "measurements/qc/qc_line.h"
#include "qc_fixture.h"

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
    ASSERT_EQ(session_.Start("batch=5 spread=5"), "");
    QcFiles::SetUp();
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
