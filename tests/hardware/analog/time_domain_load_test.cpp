// The bookkeeping that keeps a time-domain load on the path's timeline: which generator samples
// each step reads, where a switch falls, what a silence at rest costs, and a change of rate.
#include "hardware/analog/time_domain_load.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace hardware {
namespace {

// Remembers every window it is stepped on; at rest whenever its last window holds only zeros.
class RecordingLoad : public TimeDomainLoad {
 public:
  void Start(uint32_t rate) override {
    rate_ = rate;
    windows.clear();
  }
  void SetRate(uint32_t rate) override { rate_ = rate; }
  int HalfWindow() const override { return 2; }
  std::array<double, 2> Step(const double* window) override {
    windows.emplace_back(window, window + 4);
    return {window[2], double(rate_)};
  }
  bool AtRest() const override {
    if (windows.empty()) return true;
    for (double v : windows.back())
      if (v != 0.0) return false;
    return true;
  }
  std::vector<std::vector<double>> windows;

 private:
  uint32_t rate_ = 0;
};

TEST(TimeDomainRun, EachStepReadsTheBlockAroundItsSampleRoundAndRound) {
  RecordingLoad load;
  TimeDomainRun run;
  run.Attach(&load);
  run.Restart(1.0, 1000);
  // The block begins 2 ms after the run's origin: sample 2 is its first.
  const std::vector<int16_t> block = {10, 20, 30, 40, 50};
  run.RunTo(3, block, 0.5, 1.002, false);
  ASSERT_EQ(load.windows.size(), 3u);
  // Samples k-2 .. k+1 of the block for k = 1, 2, 3, wrapping at both ends.
  EXPECT_EQ(load.windows[0], (std::vector<double>{15, 20, 25, 5}));
  EXPECT_EQ(load.windows[1], (std::vector<double>{20, 25, 5, 10}));
  EXPECT_EQ(load.windows[2], (std::vector<double>{25, 5, 10, 15}));
  EXPECT_EQ(run.Volts()[0], 10.0);
  // Nothing to do for a sample already reached.
  run.RunTo(2, block, 0.5, 1.002, false);
  EXPECT_EQ(load.windows.size(), 3u);
}

TEST(TimeDomainRun, ASwitchOnASampleLeavesThatSampleToTheNewSignal) {
  TimeDomainRun run;
  RecordingLoad load;
  run.Attach(&load);
  run.Restart(0.5, 1000);
  EXPECT_EQ(run.SampleAt(0.507), 7);
  EXPECT_EQ(run.SampleBefore(0.507), 6);
  // Between samples a switch falls on the nearest.
  EXPECT_EQ(run.SampleBefore(0.5074), 6);
  EXPECT_EQ(run.SampleBefore(0.5076), 7);
  EXPECT_EQ(run.SampleBefore(0.5), -1);
}

TEST(TimeDomainRun, SilenceAtRestIsSkippedAndMovingLoadsAreStepped) {
  RecordingLoad load;
  TimeDomainRun run;
  run.Attach(&load);
  run.Restart(0.0, 1000);
  const std::vector<int16_t> silent = {0};
  run.RunTo(100000, silent, 1.0, 0.0, true);
  EXPECT_TRUE(load.windows.empty());
  EXPECT_EQ(run.Volts()[0], 0.0);
  // A tone, then silence: the load is stepped until its window is silent, then left.
  const std::vector<int16_t> tone = {1, -1};
  run.RunTo(100004, tone, 1.0, 0.0, false);
  EXPECT_EQ(load.windows.size(), 4u);
  run.RunTo(200000, silent, 1.0, 0.0, true);
  EXPECT_EQ(load.windows.size(), 5u);
  EXPECT_EQ(run.Volts()[0], 0.0);
}

TEST(TimeDomainRun, ANewRateCarriesOnFromTheSampleReached) {
  RecordingLoad load;
  TimeDomainRun run;
  run.Attach(&load);
  run.Restart(0.0, 1000);
  const std::vector<int16_t> tone = {1, 2, 3, 4};
  run.RunTo(10, tone, 1.0, 0.0, false);  // 10 ms
  run.SetRate(2000);
  // 10 ms on is the same moment at the new rate; 1 ms later is two samples later.
  EXPECT_EQ(run.SampleAt(0.010), 10);
  EXPECT_EQ(run.SampleAt(0.011), 12);
  run.RunTo(12, tone, 1.0, 0.0, false);
  EXPECT_EQ(load.windows.size(), 12u);
  EXPECT_EQ(run.Volts()[1], 2000.0);
}

}  // namespace
}  // namespace hardware
