#include "modules/generator/sine_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "board/analog_contract.h"
#include "board/board_registers.h"
#include "board/board_startup.h"
#include "board/level_calibration.h"
#include "board/sample_buffers.h"
#include "board/sine_engine.h"
#include "dsp/complex.h"
#include "dsp/numeric.h"
#include "hardware/machine.h"
#include "modules/calibration/calibration_files.h"
#include "modules/calibration/sine_analysis.h"
#include "platform/platform.h"

namespace {

TEST(SineTable, OneCycleOfFullScaleAndEveryPhaseCountMapsIntoIt) {
  FillSineWaveTable();
  ASSERT_NE(SineWaveTable, nullptr);
  EXPECT_EQ(SineWaveTable[0], 0);
  EXPECT_EQ(SineWaveTable[4096], kSineTableAmplitude);
  EXPECT_EQ(SineWaveTable[8192], 0);
  EXPECT_EQ(SineWaveTable[12288], -kSineTableAmplitude);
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
    double dphase = std::remainder(phase - c.phaseDeg, 360.0);
    EXPECT_NEAR(dphase, 0.0, c.ratio > 0.1 ? 0.01 : 0.05) << c.n << "/" << c.k;
  }
  SineSampleCount = 0;
  SineStepAnalyse();
  EXPECT_EQ(SineResult.re, 0.0f) << "no samples, no amplitude";
}

// With a sine calibration the analysis divides by the loopback response of the capture's channel
// and input setting and multiplies the range gain back in, which the sweep divides out next. A
// board exactly as nominal has responses equal to its range gains, and so reads as without one.
TEST(SineStepAnalyse, ScalesByTheLoopbackOfItsChannelAndSettingOnly) {
  platform::ResetPlatform();
  FillSineWaveTable();
  ResetLevelTables();
  SineSampleRate = 51200;
  SineSampleCount = 512;
  SinePeriodCount = 10;
  SweepFrequency = 1000.0f;
  const int32_t shift = SineCaptureOffset() - kCodecLatencySamples;
  for (int32_t i = 0; i < 512; ++i)
    SinePeriodBuffer[i] = static_cast<int16_t>(
        std::lrint(8000.0 * std::sin(2.0 * std::numbers::pi * 10 * (i + shift) / 512)));
  const ComplexValue nominal = SineNominalAmplitude();

  SineCalibration file;
  file.sampleRate = 51200;
  file.records.resize(2);
  file.records[0].frequency = 500.0f;
  file.records[1].frequency = 2000.0f;
  for (SineCalibrationPoint& p : file.records)
    for (int s = 0; s < kInputSettingCount; ++s)
      for (int c = 0; c < kCalibrationChannels; ++c) p.response[s][c] = {1.0f, 0.0f};
  // Channel B on the padded range 0 reads 2 % high and 1 degree late.
  const float late = static_cast<float>(std::numbers::pi / 180.0);
  for (SineCalibrationPoint& p : file.records)
    p.response[8][1] = {1.02f * std::cos(late), 1.02f * std::sin(late)};
  UseSineCalibration(file);

  const struct {
    uint8_t mode;
    int16_t range;
    bool padded;
    double gain;      // the range gain the sweep divides by
    double response;  // the loopback's magnitude there
    double phaseDeg;
  } cases[] = {
      {0, 0, false, 1.0, 1.0, 0.0},
      {1, 0, true, 33.4965 * 0.0316, 1.02, 1.0},
      {0, 0, true, 33.4965 * 0.0316, 1.0, 0.0},  // channel A keeps its own
      {1, -2, false, 10.0, 1.0, 0.0},
      {1, -3, true, 133.352 * 0.0316, 1.0, 0.0},
      {3, 0, true, 1.0, 1.0, 0.0},  // A - B has no loopback of its own: nominal
  };
  for (const auto& c : cases) {
    SineCaptureMode = c.mode;
    InputRange = c.range;
    SinePaddedLadder = c.padded;
    SineStepAnalyse();
    const double expected = ComplexAbs(nominal) * c.gain / c.response;
    EXPECT_NEAR(ComplexAbs(SineResult), expected, expected * 1e-5) << int(c.mode) << " " << c.range;
    EXPECT_NEAR(ComplexPhase(SineResult) - ComplexPhase(nominal), -c.phaseDeg, 1e-3)
        << int(c.mode) << " " << c.range;
  }
  // Responses that equal the nominal range gains: the same result as with no calibration.
  for (SineCalibrationPoint& p : file.records)
    for (int s = 0; s < kInputSettingCount; ++s)
      for (int c = 0; c < kCalibrationChannels; ++c)
        p.response[s][c] = {SweepRangeGain(s < 8 ? s - 4 : (s == 8 ? 0 : -1), s >= 8), 0.0f};
  UseSineCalibration(file);
  for (int16_t range : {-4, -1, 0, 2}) {
    SineCaptureMode = 1;
    InputRange = range;
    SinePaddedLadder = true;
    SineStepAnalyse();
    EXPECT_NEAR(SineResult.re, nominal.re, 1e-6) << range;
    EXPECT_NEAR(SineResult.im, nominal.im, 1e-6) << range;
  }
  // Measured at another rate, or refused: the nominal scale.
  SineSampleRate = 25600;
  SineStepAnalyse();
  SineSampleRate = 51200;
  EXPECT_EQ(SineResult.re, nominal.re);
  ForgetSineCalibration();
  SineCaptureMode = 0;
  InputRange = -2;
  SinePaddedLadder = false;
  SineStepAnalyse();
  EXPECT_EQ(SineResult.re, nominal.re);
  EXPECT_EQ(SineResult.im, nominal.im);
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
