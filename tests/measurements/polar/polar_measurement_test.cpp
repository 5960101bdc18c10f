// The polar measurement on the acoustic bench's turntable: a piston's set against the Bessel
// pattern and its closed-form directivity index, the on-axis curve the same whatever the
// turntable did before, an omni source's spatial averages equal to its on-axis curve, and the
// turns announced before each angle and undone at the end.
#include "measurements/polar/polar_measurement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "bench/directivity.h"
#include "measurements/polar/polar_analysis.h"
#include "modules/mls/mls_bench_fixture.h"

namespace {

using namespace mls_testing;

// The speaker at 1 m with no floor, the direct sound alone in the gate.
constexpr const char* kPistonBench =
    "wiring.mode=acoustic acoustic.distance=1 acoustic.height=0 directivity=piston radius=0.03";

// The gate is open from 1 to 30 ms. Sound needs about 3 ms for the metre to the microphone, so the
// arrival lies inside, and 29 ms of gate reach down to about 1 / 0.029 = 34 Hz.
PolarSettings MlsSet(float from, float to, float step, PolarPlane plane = PolarPlane::Horizontal) {
  PolarSettings s;
  s.fromDeg = from, s.toDeg = to, s.stepDeg = step;
  s.plane = plane;
  s.mls.gateStartMs = 1.0f;
  s.mls.gateEndMs = 30.0f;
  return s;
}

// Measures without a callback for the turns. EXPECT is used because ASSERT cannot leave a function
// that returns a value; after a failure the set still goes back, so callers check the number of
// curves before they index them.
PolarSet Measure(const PolarSettings& settings) {
  PolarSet set;
  MlsOutcome mls;
  EXPECT_EQ(MeasurePolar(settings, set, nullptr, mls), PolarOutcome::Ok);
  EXPECT_EQ(mls, MlsOutcome::Ok);
  return set;
}

// The level between the grid's points comes from CurveLevelAt. A frequency it cannot answer fails
// the test and yields 0 dB.
double Db(const PolarSet& set, const PolarCurve& c, double hz) {
  double db = 0;
  EXPECT_TRUE(CurveLevelAt(set, c, hz, db)) << hz;
  return db;
}

// -60 to 90 by 15 degrees makes 150 / 15 + 1 = 11 angles, with 0 among them as the reference for
// the others.
TEST_F(MlsAnalysisTest, PistonSetFollowsTheBesselPatternReOnAxis) {
  Start(kPistonBench);
  const PolarSet set = Measure(MlsSet(-60, 90, 15));
  ASSERT_EQ(set.curves.size(), 11u);
  const PolarCurve* axis = PolarCurveAt(set, 0.0);
  ASSERT_NE(axis, nullptr);
  int compared = 0;
  for (const PolarCurve& c : set.curves)
    for (size_t i = 0; i < c.hz.size(); ++i) {
      const double hz = c.hz[i];
      if (hz < 500.0 || hz > 10000.0) continue;
      const double expected =
          20 * std::log10(std::fabs(bench::PistonPressure(0.03, c.degrees * kPi / 180, hz)));
      // Near a null of the pattern a tiny error in pressure is many dB, so points more than 20 dB
      // down are left out. With ka about 5.5 at 10 kHz the first null, at ka sin = 3.83, falls
      // near 44 degrees.
      if (expected < -20.0) continue;
      // Taking the difference to the on-axis level removes what both curves share, such as the
      // drive level, and leaves the directivity.
      EXPECT_NEAR(Db(set, c, hz) - Db(set, *axis, hz), expected, 0.3) << c.degrees << " " << hz;
      ++compared;
    }
  // Guards the two skips above: if they dropped nearly every point, the loop would pass without
  // having compared much.
  EXPECT_GT(compared, 1000);
}

TEST_F(MlsAnalysisTest, SteppedSineSetFollowsTheBesselPatternToo) {
  Start(kPistonBench);
  PolarSettings settings = MlsSet(0, 75, 25);
  settings.method = PolarMethod::Sine;
  settings.sine.startHz = 500.0f;
  settings.sine.stopHz = 10000.0f;
  settings.sine.resolution = 1;  // 1/6 octave
  settings.sine.speed = 0;
  const PolarSet set = Measure(settings);
  ASSERT_EQ(set.curves.size(), 4u);
  EXPECT_EQ(set.method, PolarMethod::Sine);
  const PolarCurve& axis = set.curves[0];
  ASSERT_GT(axis.hz.size(), 20u);
  // The same index is used in this curve and in the on-axis one, so the sweep has to give each
  // angle the same frequencies. No band limit is needed, as the sweep itself runs from 500 Hz to
  // 10 kHz.
  for (const PolarCurve& c : set.curves)
    for (size_t i = 0; i < c.hz.size(); ++i) {
      const double expected =
          20 * std::log10(std::fabs(bench::PistonPressure(0.03, c.degrees * kPi / 180, c.hz[i])));
      if (expected < -20.0) continue;
      EXPECT_NEAR(PolarLevelDb(set, c.response[i]) - PolarLevelDb(set, axis.response[i]), expected,
                  0.3)
          << c.degrees << " " << c.hz[i];
    }
}

TEST_F(MlsAnalysisTest, OnAxisIsTheSameBeforeAndAfterTheTurntableTurned) {
  // An ideal board: no noise of its own between the two measurements.
  Start(std::string(kPistonBench) + " board.ideal=yes");
  // From 0 to 0 is a single angle, whatever the step.
  const PolarSettings axisOnly = MlsSet(0, 0, 10);
  const PolarSet before = Measure(axisOnly);
  // This set is thrown away; it is run to turn the table to 30, 90 and 150 degrees in the other
  // plane. A turn left standing would show in the next on-axis curve.
  Measure(MlsSet(30, 150, 60, PolarPlane::Vertical));
  const PolarSet after = Measure(axisOnly);
  ASSERT_EQ(before.curves.size(), 1u);
  ASSERT_EQ(after.curves.size(), 1u);
  const PolarCurve& a = before.curves[0];
  const PolarCurve& b = after.curves[0];
  ASSERT_EQ(a.hz, b.hz);
  for (size_t i = 0; i < a.hz.size(); ++i)
    EXPECT_NEAR(PolarLevelDb(before, a.response[i]), PolarLevelDb(after, b.response[i]), 0.01)
        << a.hz[i];
}

TEST_F(MlsAnalysisTest, TurnsAreAnnouncedBeforeEachAngleAndUndoneAtTheEnd) {
  Start(kPistonBench);
  std::vector<float> heard;
  const PolarSettings settings = MlsSet(-20, 20, 20, PolarPlane::Vertical);
  PolarSet set;
  MlsOutcome mls;
  // The bench already stands at the angle and in the plane when the callback runs, so whoever
  // answers it sees the turn done and the measurement still to come.
  auto before = [&](float degrees) {
    heard.push_back(degrees);
    EXPECT_EQ(bench_->Aim().degrees, degrees);
    EXPECT_EQ(bench_->Aim().plane, bench::TurntablePlane::Vertical);
    return degrees < 10.0f;  // the third angle stops the set
  };
  EXPECT_EQ(MeasurePolar(settings, set, before, mls), PolarOutcome::Stopped);
  EXPECT_EQ(heard, (std::vector<float>{-20, 0, 20}));
  // The refused angle was announced but not measured: three calls, two curves. The finished curves
  // stay in the set.
  EXPECT_EQ(set.curves.size(), 2u);
  // A stopped set has to turn the table back to 0 as well, not just one that ran to its end.
  EXPECT_EQ(bench_->Aim().degrees, 0.0);
}

TEST_F(MlsAnalysisTest, PistonDirectivityIndexIsItsClosedForm) {
  Start(kPistonBench);
  const PolarSet set = Measure(MlsSet(0, 180, 5));
  // The index is an integral over the sphere, so the set must reach 180 degrees: 180 / 5 + 1 = 37
  // angles.
  ASSERT_EQ(set.curves.size(), 37u);
  for (double hz : ThirdOctaveHz(500, 10000)) {
    // Q of a baffled piston: (ka)^2 / (1 - J1(2ka) / ka).
    const double ka = 2 * kPi * hz / bench::kSoundSpeed * 0.03;
    // At 1 kHz ka is about 0.55, which gives Q near 2.1 or 3.2 dB. As ka falls, Q tends to 2, the
    // 3 dB of a source that fills half a sphere.
    const double closed = 10 * std::log10(ka * ka / (1 - std::cyl_bessel_j(1.0, 2 * ka) / ka));
    double di = 0;
    ASSERT_TRUE(DirectivityIndexDb(set, hz, di)) << hz;
    EXPECT_NEAR(di, closed, 0.3) << hz;
  }
}

TEST_F(MlsAnalysisTest, SpatialAveragesOfAnOmniSourceAreItsOnAxisCurve) {
  Start("wiring.mode=acoustic acoustic.distance=1 acoustic.height=0");
  // Half a turn is enough here, since a missing negative angle is answered by its mirror; the
  // vertical set goes the whole way round, so both kinds are averaged.
  const PolarSet horizontal = Measure(MlsSet(0, 180, 10));
  const PolarSet vertical = Measure(MlsSet(-170, 180, 10, PolarPlane::Vertical));
  SpatialAverages a;
  std::string why;
  ASSERT_TRUE(ComputeSpatialAverages(horizontal, vertical, ThirdOctaveHz(50, 16000), a, why))
      << why;
  ASSERT_EQ(a.hz.size(), 26u);
  // Averaging equal curves changes nothing, whatever the weights, so each average must equal the
  // on-axis curve and both indices must be 0 dB.
  for (size_t i = 0; i < a.hz.size(); ++i) {
    EXPECT_NEAR(a.listeningWindow[i], a.onAxis[i], 0.1) << a.hz[i];
    EXPECT_NEAR(a.earlyReflections[i], a.onAxis[i], 0.1) << a.hz[i];
    EXPECT_NEAR(a.soundPower[i], a.onAxis[i], 0.1) << a.hz[i];
    EXPECT_NEAR(a.earlyReflectionsDi[i], 0.0, 0.1) << a.hz[i];
    EXPECT_NEAR(a.soundPowerDi[i], 0.0, 0.1) << a.hz[i];
  }
}

}  // namespace
