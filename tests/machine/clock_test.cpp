#include "machine/clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace machine {
namespace {

TEST(Clock, FastModeMovesOnlyWhenAsked) {
  Clock clock(ClockMode::Fast, ClockMode::Fast);
  EXPECT_EQ(clock.NowUs(), 0u);
  clock.DelayMs(200);
  EXPECT_EQ(clock.NowUs(), 200000u);
  clock.AdvanceTo(150000);  // the past: no change
  EXPECT_EQ(clock.NowUs(), 200000u);
  clock.AdvanceTo(250000);
  clock.IdlePass();
  EXPECT_EQ(clock.NowUs(), 251000u);
  uint64_t wallBefore = clock.WallUs();
  clock.DelayMs(60000);  // a minute of hardware wait costs no wall time
  EXPECT_LT(clock.WallUs() - wallBefore, 1000000u);
}

TEST(Clock, PacedModeFollowsWallTimeAndSleeps) {
  Clock clock(ClockMode::Paced, ClockMode::Paced);
  uint64_t wall0 = clock.WallUs();
  uint64_t t0 = clock.NowUs();
  clock.DelayMs(30);
  EXPECT_GE(clock.NowUs() - t0, 30000u);
  EXPECT_GE(clock.WallUs() - wall0, 30000u);
}

// The window's default. Virtual time moves by hardware waits, at once, and by the interface's
// idle passes, as long as they wait; the wall time the program spends computing or drawing in
// between is no time on the board, whose sample clock would otherwise run on unread.
TEST(Clock, FastHardwareUnderPacedUiMovesOnlyByWaitsAndIdlePasses) {
  Clock clock(ClockMode::Paced, ClockMode::Fast);
  uint64_t wall0 = clock.WallUs();
  uint64_t t0 = clock.NowUs();
  clock.DelayMs(5000);  // fast-forwarded
  uint64_t t1 = clock.NowUs();
  EXPECT_EQ(t1 - t0, 5000000u);
  EXPECT_LT(clock.WallUs() - wall0, 1000000u);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // a measurement computing
  EXPECT_EQ(clock.NowUs(), t1);
  clock.AdvanceTo(t1 + 20);  // a poll to the next sample lands on it, not later
  EXPECT_EQ(clock.NowUs(), t1 + 20);
  // Idle passes sleep (the interface runs paced) and count what they slept.
  uint64_t wall1 = clock.WallUs();
  uint64_t t2 = clock.NowUs();
  for (int i = 0; i < 5; ++i) clock.IdlePass();
  uint64_t idled = clock.WallUs() - wall1;
  EXPECT_GE(idled, 5000u);
  EXPECT_GE(clock.NowUs() - t2, 5000u);
  EXPECT_LE(clock.NowUs() - t2, idled);
}

TEST(Clock, AnIdleWaitHookTakesThePlaceOfThePacedSleepOnly) {
  Clock clock(ClockMode::Paced, ClockMode::Fast);
  int waits = 0;
  // The hook decides how long a paced pass waits, and that long passes in virtual time.
  clock.SetIdleWaitHook([&] {
    ++waits;
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
  });
  uint64_t paced0 = clock.NowUs();
  for (int i = 0; i < 5; ++i) clock.IdlePass();
  EXPECT_EQ(waits, 5);
  EXPECT_GE(clock.NowUs() - paced0, 15000u);
  // A fast interface never waits: it moves virtual time by 1 ms.
  clock.SetModes(ClockMode::Fast, ClockMode::Fast);
  uint64_t t0 = clock.NowUs();
  clock.IdlePass();
  EXPECT_EQ(waits, 5);
  EXPECT_EQ(clock.NowUs(), t0 + 1000);
  // Without the hook the paced pass sleeps again.
  clock.SetModes(ClockMode::Paced, ClockMode::Fast);
  clock.SetIdleWaitHook(nullptr);
  uint64_t wall1 = clock.WallUs();
  clock.IdlePass();
  EXPECT_GE(clock.WallUs() - wall1, 1000u);
}

TEST(Clock, SwitchingModesKeepsTimeContinuous) {
  Clock clock(ClockMode::Fast, ClockMode::Fast);
  clock.DelayMs(10000);
  clock.SetModes(ClockMode::Paced, ClockMode::Fast);
  uint64_t paced = clock.NowUs();
  EXPECT_GE(paced, 10000000u);
  EXPECT_LT(paced, 11000000u);
  clock.SetModes(ClockMode::Fast, ClockMode::Fast);
  EXPECT_GE(clock.NowUs(), paced);
}

TEST(Clock, PumpRunsAtMostSixtyTimesAWallSecondAndNeverReenters) {
  Clock clock(ClockMode::Fast, ClockMode::Fast);
  int calls = 0;
  clock.SetPumpHook([&] {
    ++calls;
    clock.Sync();  // the pump itself syncs, e.g. by polling input
  });
  uint64_t wall0 = clock.WallUs();
  while (clock.WallUs() - wall0 < 100000) clock.DelayUs(10);
  // 100 ms of wall time at ~60 Hz: about 6 pumps, not one per delay.
  EXPECT_GE(calls, 1);
  EXPECT_LE(calls, 8);
}

}  // namespace
}  // namespace machine
