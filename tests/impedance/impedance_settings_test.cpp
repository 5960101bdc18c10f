/*
 * Checks how the global impedance settings become sweep parameters. The tests share that state, so
 * each begins with a reset; the scale and resolution tests then write ImpSettings, apply it and
 * read the derived globals. The last test checks that the conditions stamped on a curve are a
 * copy, independent of later settings.
 */
#include "impedance/impedance_settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

class ImpedanceSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetImpedanceState(); }
};

TEST_F(ImpedanceSettingsTest, AStartingRunHasItsNamesAndNoCurve) {
  EXPECT_STREQ(CurveName, "NONAME");
  EXPECT_EQ(std::strlen(CurveComment), 48u);
  for (int i = 0; i < 48; ++i) EXPECT_EQ(CurveComment[i], ' ') << i;
  EXPECT_FALSE(CurveValid);
  EXPECT_FALSE(PhaseDisplay);
  EXPECT_FALSE(OverlayOn);
  ASSERT_NE(CurvePtr, nullptr);
  EXPECT_EQ(InternalResistance.re, 100.1f);
  EXPECT_EQ(ComplexOne.re, 1.0f);
  // The ratio that resolution 1 gives: about 1.122, or 20 points a decade.
  EXPECT_FLOAT_EQ(StepRatio, static_cast<float>(std::pow(10.0L, 0.05L)));
}

TEST_F(ImpedanceSettingsTest, FrequencyScaleSelectsTheDisplayedRange) {
  const struct {
    uint8_t scale;
    uint16_t lowHz, highHz;
  } cases[] = {{0, 10, 20000}, {1, 100, 20000}, {2, 1000, 20000},
               {3, 10, 2000},  {4, 10, 200},    {9, 10, 200}};  // a foreign value: the last range
  // Nothing is reset between cases, so each apply has to replace the range the case before it
  // left.
  for (const auto& c : cases) {
    ImpSettings.FrequencyScale = c.scale;
    ApplyImpedanceSettings();
    EXPECT_EQ(FrequencyGrid[LowIndex], c.lowHz) << +c.scale;
    EXPECT_EQ(FrequencyGrid[HighIndex], c.highHz) << +c.scale;
  }
}

// An unknown resolution, 7 here, falls to the finest step, 10^0.00625 or about 1.0145.
TEST_F(ImpedanceSettingsTest, ResolutionSelectsTheStepRatio) {
  const struct {
    uint8_t resolution;
    long double exponent;
  } cases[] = {{0, 0.1L}, {1, 0.05L}, {2, 0.025L}, {3, 0.0125L}, {4, 0.00625L}, {7, 0.00625L}};
  for (const auto& c : cases) {
    ImpSettings.Resolution = c.resolution;
    ApplyImpedanceSettings();
    // The comparison is exact, so a ratio off by its last float bit would fail.
    EXPECT_EQ(StepRatio, static_cast<float>(std::pow(10.0L, c.exponent))) << +c.resolution;
  }
}

TEST(CurveConditions, StampTakesTheSweepSettingsAndTheDate) {
  ResetImpedanceState();
  ImpSettings.ImpedanceMode = 1;
  ImpSettings.ReferenceResistance = 22.0f;
  StampCurveConditions(-4.5f, 51200);
  EXPECT_EQ(CurveConditions.Mode, 1);
  EXPECT_EQ(CurveConditions.ReferenceOhms, 22.0f);
  EXPECT_EQ(CurveConditions.LevelDb, -4.5f);
  EXPECT_EQ(CurveConditions.SampleRate, 51200);
  // The date is that of the run, so the test can only bound it.
  EXPECT_GE(CurveConditions.Year, 2024);
  EXPECT_GE(CurveConditions.Month, 1);
  EXPECT_LE(CurveConditions.Month, 12);
  EXPECT_GE(CurveConditions.Day, 1);
  // A later change of the settings does not touch the stamp of the curve.
  ImpSettings.ImpedanceMode = 2;
  EXPECT_EQ(CurveConditions.Mode, 1);
}

}  // namespace
