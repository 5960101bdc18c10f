// The line station's services on the impedance window: a unit whose files the disk refused
// brings up a notice naming them, and the line holds while the notice is up.
#include "measurements/qc/qc_station.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "dialogs/dialogs_fixture.h"
#include "dialogs/notices.h"
#include "impedance/bench_session.h"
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

TEST_F(QcStation, ARefusedLogIsNamedInANoticeThatHoldsTheLine) {
  std::filesystem::create_directory(dir_.File(kQcLogName));
  toolkit_test::Script().push_back(toolkit_test::KeyAction(platform::kKeyEnter));
  QcStart(0);
  EXPECT_TRUE(toolkit_test::Script().empty()) << "no notice took the key";
  EXPECT_EQ(
      dialogs_test::CurrentBox(),
      (dialogs_test::BoxTexts{kWarningTitle, "These files could not be written:", kQcLogName}));
  EXPECT_FALSE(DueUnderTheNotice);
  EXPECT_FALSE(ImpedanceQc.hold);
  EXPECT_TRUE(QcPoll());
  EXPECT_EQ(TheQcLine.units, 1);

  // A unit whose files were all written asks nothing.
  std::filesystem::remove(dir_.File(kQcLogName));
  toolkit_test::Script().push_back(toolkit_test::KeyAction(platform::kKeyEnter));
  QcStart(0);
  EXPECT_EQ(toolkit_test::Script().size(), 1u);
  EXPECT_EQ(TheQcLine.units, 2);
}

}  // namespace
