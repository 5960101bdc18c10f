/*
 * Checks the sine measurement in three stages, from the wave table through the analysis to the
 * emulated board. The analysis test writes its own block into SinePeriodBuffer, sets
 * SineSampleCount and SinePeriodCount, and reads SineResult after SineStepAnalyse. The loopback
 * test has MeasureSinePoint take the samples from the machine before the same analysis runs.
 */
#include "modules/sine_services.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "board/analog_contract.h"
#include "board/board_registers.h"
#include "board/board_startup.h"
#include "board/sample_buffers.h"
#include "board/sine_engine.h"
#include "dsp/complex.h"
#include "dsp/numeric.h"
#include "hardware/machine.h"
#include "platform/platform.h"

namespace {

TEST(SineTable, OneCycleOfFullScaleAndEveryPhaseCountMapsIntoIt) {
  FillSineWaveTable();
  ASSERT_NE(SineWaveTable, nullptr);
  EXPECT_EQ(SineWaveTable[0], 0);
  EXPECT_EQ(SineWaveTable[4096], kSineTableAmplitude);
  EXPECT_EQ(SineWaveTable[8192], 0);
  EXPECT_EQ(SineWaveTable[12288], -kSineTableAmplitude);
  // Negative phases must wrap upwards, which a plain C++ remainder would not do: -1 gives 16383,
  // not -1.
  const struct {
    int32_t phase, index;
  } cases[] = {{0, 0},      {16383, 16383}, {16384, 0}, {16384 * 196 + 5, 5},
               {-1, 16383}, {-16385, 16383}};
  for (const auto& c : cases) EXPECT_EQ(SineTableIndex(c.phase), c.index) << c.phase;
}

// What the analysis must recover: a captured block that is a sine of a known amplitude and
// phase against the generator, in the layout the engine leaves (capture offset and latency).
TEST(SineStepAnalyse, RecoversAmplitudeAndPhaseAgainstTheGenerator) {
  FillSineWaveTable();
  // The amplitude in ADC counts that must read as a ratio of 1, since the two converters differ in
  // full-scale volts.
  const double unit = kSineTableAmplitude * kDacFullScaleVolts / kAdcFullScaleVolts;
  const struct {
    int32_t n;
    int16_t k;
    double ratio, phaseDeg;
  } cases[] = {{512, 10, 1.0, 0.0},    {1000, 2, 0.5, 90.0},  {5120, 1, 0.25, -45.0},
               {502, 196, 0.9, 170.0}, {507, 1, 1.2, -179.0}, {640, 4, 0.01, 30.0}};
  for (const auto& c : cases) {
    SineSampleCount = c.n;
    SinePeriodCount = c.k;
    // Sample i belongs to generator position i + shift. An error of one sample would turn the
    // phase by 360 * k / n degrees, 0.72 for the 1000/2 case, far beyond the tolerance below.
    const int32_t shift = SineCaptureOffset() - kCodecLatencySamples;
    const double phi = c.phaseDeg * std::numbers::pi / 180.0;
    for (int32_t i = 0; i < c.n; ++i) {
      double theta = 2.0 * std::numbers::pi * c.k * (i + shift) / c.n;
      SinePeriodBuffer[i] =
          static_cast<int16_t>(std::lrint(c.ratio * unit * std::sin(theta + phi)));
    }
    SineStepAnalyse();
    const double magnitude = std::hypot(SineResult.re, SineResult.im);
    const double phase = std::atan2(SineResult.im, SineResult.re) * 180.0 / std::numbers::pi;
    EXPECT_NEAR(magnitude, c.ratio, 1e-4 + c.ratio * 1e-4) << c.n << "/" << c.k;
    // Folds the difference into -180 to 180, so that a reading of 179.9 against -179 counts as 1.1
    // degrees apart and not 358.9.
    double dphase = std::remainder(phase - c.phaseDeg, 360.0);
    // At a ratio of 0.01, rounding to whole counts is a larger share of the sine, so the phase may
    // stray further.
    EXPECT_NEAR(dphase, 0.0, c.ratio > 0.1 ? 0.01 : 0.05) << c.n << "/" << c.k;
  }
  SineSampleCount = 0;
  SineStepAnalyse();
  EXPECT_EQ(SineResult.re, 0.0f) << "no samples, no amplitude";
}

// The emulated machine with nothing on the connectors: both inputs see the open generator, so
// every point must read 1 + 0i once the range gain is divided out. This ties the nominal scale
// and the latency compensation to the board.
class OpenLoopback : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    platform::ResetPlatform();
    InitNumeric();
    hardware::MachineConfig config;
    config.board.ideal = GetParam();
    machine = std::make_unique<hardware::Machine>(config);
    ASSERT_TRUE(AllocateSampleBuffers());
    StartBoard(0);
    ASSERT_FALSE(NoBoard);
    InstallSineServices();
    SweepPrepare();
    OutputLevelDb = 0.0f;
    SetOutputLevel(0.0f);
  }
  // Held by the fixture so that the machine outlives SetUp and is there while the test body
  // measures.
  std::unique_ptr<hardware::Machine> machine;
};

TEST_P(OpenLoopback, EveryFrequencyAndBothChannelsReadUnity) {
  const bool ideal = GetParam();
  const double magnitudeTolerance = ideal ? 0.001 : 0.05;
  const double phaseTolerance = ideal ? 0.1 : 1.0;
  for (uint8_t mode : {0, 1}) {
    for (float f : {10.0f, 31.6f, 100.0f, 102.4f, 1000.0f, 3162.0f, 10000.0f, 19953.0f}) {
      SweepFrequency = f;
      MeasureSinePoint(1, 0, 0, mode);
      SineStepAnalyse();
      // Taken after the measurement, because the gain has to match the range in which this point
      // was captured.
      const float g = SweepRangeGain(InputRange, false);
      ComplexValue h = {SineResult.re / g, SineResult.im / g};
      EXPECT_NEAR(ComplexAbs(h), 1.0, magnitudeTolerance) << f << " Hz, channel " << int(mode);
      EXPECT_NEAR(ComplexPhase(h), 0.0, phaseTolerance) << f << " Hz, channel " << int(mode);
      EXPECT_EQ(InputRange, 0) << "a 0 dB loopback fits range 0";
      EXPECT_FALSE(GeneratorRunning);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Boards, OpenLoopback, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Ideal" : "Default"; });

}  // namespace
