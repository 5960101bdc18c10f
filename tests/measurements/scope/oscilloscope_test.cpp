// The oscilloscope's capture on the bench: the trace against its divisions, the trigger's level
// and slope, and the scope's file.
#include "measurements/scope/oscilloscope.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "measurements/bench_fixture.h"
#include "modules/generator/generator_service.h"

namespace {

using test_support::MeasurementModules;
constexpr double kPi = std::numbers::pi;

TEST_F(MeasurementModules, ScopeShowsTheSinePeriodAndAmplitudeOnItsDivisions) {
  Start("mode=loopback ideal=yes");
  struct Case {
    float secondsPerDivision, voltsPerDivision, periodDivisions, amplitudeDivisions;
  };
  // 1 kHz at 1 V peak.
  for (Case c : {Case{0.0002f, 0.5f, 5.0f, 2.0f}, Case{0.0005f, 0.2f, 2.0f, 5.0f},
                 Case{0.001f, 1.0f, 1.0f, 1.0f}}) {
    ScopeSettings settings;
    settings.secondsPerDivision = c.secondsPerDivision;
    settings.voltsPerDivision[0] = settings.voltsPerDivision[1] = c.voltsPerDivision;
    ScopeTrace t = CaptureScope(settings);
    ASSERT_TRUE(t.triggered);
    EXPECT_GE(t.volts[0].size(), size_t(c.secondsPerDivision * 10 * 51200));
    EXPECT_NEAR(TracePeriod(t, settings) / c.secondsPerDivision, c.periodDivisions, 0.01);
    EXPECT_NEAR(TraceAmplitude(t, 0, settings) / c.voltsPerDivision, c.amplitudeDivisions, 0.01);
    EXPECT_NEAR(TraceAmplitude(t, 1, settings) / c.voltsPerDivision, c.amplitudeDivisions, 0.01);
    // The trace starts at the trigger: on the level, rising.
    EXPECT_NEAR(t.volts[0][0], 0.0, 2 * kPi * 1000 / 51200 * 1.0);
    EXPECT_GT(t.volts[0][1], t.volts[0][0]);
  }
  StopGeneratorSine();
  // A falling slope at +0.5 V starts the trace there, on the way down.
  ScopeSettings falling;
  falling.risingSlope = false;
  falling.triggerVolts = 0.5f;
  ScopeTrace t = CaptureScope(falling);
  ASSERT_TRUE(t.triggered);
  EXPECT_NEAR(t.volts[0][0], 0.5, 0.07);
  EXPECT_LT(t.volts[0][1], t.volts[0][0]);
  // A level above the sine never triggers.
  falling.triggerVolts = 1.5f;
  EXPECT_FALSE(CaptureScope(falling).triggered);
  StopGeneratorSine();
  ASSERT_TRUE(SaveScopeFile("T.SCP", falling, t));
  ScopeSettings rs;
  ScopeTrace rt;
  std::string why;
  ASSERT_TRUE(LoadScopeFile("T.SCP", rs, rt, why)) << why;
  EXPECT_EQ(rt.volts[0], t.volts[0]);
  EXPECT_EQ(rt.volts[1], t.volts[1]);
  EXPECT_FALSE(rs.risingSlope);
  EXPECT_FLOAT_EQ(rs.triggerVolts, 1.5f);
}

}  // namespace
