/*
 * Checks the sine table and the analysis that reads a sine back from a captured block. The table
 * is probed at its four quarter points and through phase counts outside one cycle. The analysis
 * takes its input from shared state: each case fills SineSampleCount, SinePeriodCount and
 * SinePeriodBuffer before SineNominalAmplitude is called.
 */
#include "modules/generator/sine_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "board/analog_contract.h"
#include "board/sine_engine.h"
#include "dsp/complex.h"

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
  // Phase counts wrap modulo 16384, negative ones upwards: -16385 + 2 * 16384 = 16383.
  for (const auto& c : cases) EXPECT_EQ(SineTableIndex(c.phase), c.index) << c.phase;
}

// What the analysis must recover: a captured block that is a sine of a known amplitude and
// phase against the generator, in the layout the engine leaves (capture offset and latency).
TEST(SineNominalAmplitude, RecoversAmplitudeAndPhaseAgainstTheGenerator) {
  FillSineWaveTable();
  // Peak in input codes of a full table sine, rescaled from output to input full scale; a ratio of
  // 1.0 means this amplitude.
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
    const ComplexValue v = SineNominalAmplitude();
    const double magnitude = std::hypot(v.re, v.im);
    const double phase = std::atan2(v.im, v.re) * 180.0 / std::numbers::pi;
    EXPECT_NEAR(magnitude, c.ratio, 1e-4 + c.ratio * 1e-4) << c.n << "/" << c.k;
    // The remainder takes the difference the short way round: a reading of 180 against -179 is off
    // by -1 degree, not 359.
    double dphase = std::remainder(phase - c.phaseDeg, 360.0);
    // Rounding to whole codes weighs more on a small sine, so the 0.01 ratio gets the wider limit.
    EXPECT_NEAR(dphase, 0.0, c.ratio > 0.1 ? 0.01 : 0.05) << c.n << "/" << c.k;
  }
  SineSampleCount = 0;
  EXPECT_EQ(SineNominalAmplitude().re, 0.0f) << "no samples, no amplitude";
}

}  // namespace
