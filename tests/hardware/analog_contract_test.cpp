// The analogue figures the driver assumes (board/analog_contract.h) against the emulated board's
// own: each side keeps its copy, so this is where a change to one of them shows.
#include "board/analog_contract.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "board_fixture.h"
#include "hardware/analog/front_end.h"

namespace {

using hardware::testing::BoardBench;

TEST(AnalogContract, TheDriversFiguresAreTheBoardsFigures) {
  const struct {
    const char* name;
    double program, emulator;
  } figures[] = {
      {"DAC full scale", ::kDacFullScaleVolts, hardware::kDacFullScaleVolts},
      {"ADC full scale", ::kAdcFullScaleVolts, hardware::kAdcFullScaleVolts},
      {"codec latency", double(::kCodecLatencySamples), double(hardware::kCodecLatencySamples)},
      {"internal source resistance", ::kInternalSourceOhms, hardware::kInternalSourceOhms},
  };
  for (const auto& f : figures) EXPECT_EQ(f.program, f.emulator) << f.name;

  // The front end is built on them: a full-scale code at step 8, and full scale at range 0.
  const hardware::FrontEnd front(BoardBench::Ideal());
  EXPECT_DOUBLE_EQ(front.OutputVoltsPerCode(8) * 32768.0, ::kDacFullScaleVolts);
  for (int channel = 0; channel < 2; ++channel)
    EXPECT_DOUBLE_EQ(32768.0 / front.InputCodesPerVolt(channel, false, 0, false),
                     ::kAdcFullScaleVolts)
        << channel;

  // And so is what the driver sees. An impulse in an open loopback at step 8 and range 0 reads
  // its code times DAC over ADC full scale, as many frames late as the driver compensates for.
  // Synchronised on the period interrupt, stored frame j is taken as buffer sample j leaves.
  BoardBench bench;
  bench.Init();
  constexpr size_t kLength = 400, kAt = 123;
  constexpr int16_t kCode = 16000;
  std::vector<int16_t> impulse(kLength, 0);
  impulse[kAt] = kCode;
  bench.Play(impulse);
  bench.WaitPeriod();
  const auto frames = bench.Capture(kLength);
  const auto peak = std::max_element(frames.begin(), frames.end(),
                                     [](auto x, auto y) { return std::abs(x.a) < std::abs(y.a); });
  EXPECT_EQ(int(peak - frames.begin()) - int(kAt), ::kCodecLatencySamples);
  const double expected = kCode * ::kDacFullScaleVolts / ::kAdcFullScaleVolts;
  EXPECT_NEAR(peak->a, expected, 0.5);
  EXPECT_NEAR(peak->b, expected, 0.5);
}

}  // namespace
