#include "modules/calibration/sine_analysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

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
#include "modules/generator/sine_table.h"
#include "platform/platform.h"

namespace {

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
