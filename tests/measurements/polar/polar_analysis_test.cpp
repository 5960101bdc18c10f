// The polar set's arithmetic on sets made from known patterns: the angles of a range, the level
// at an angle measured, mirrored or between two, the directivity index by the sphere's zones and
// the spatial averages against the sphere integrals of a cardioid.
#include "measurements/polar/polar_analysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr double kPi = std::numbers::pi;

TEST(PolarAngles, RangesStepAndLeaveOutTheRepeatOfAWholeTurn) {
  const struct {
    float from, to, step;
    size_t count;
    float first, last;
  } cases[] = {{0, 180, 10, 19, 0, 180}, {-180, 180, 10, 36, -180, 170},
               {0, 360, 30, 12, 0, 330}, {0, 0, 10, 1, 0, 0},
               {0, 90, 7, 13, 0, 84},    {-90, 90, 22.5f, 9, -90, 90},
               {0, 180, 0, 0, 0, 0},     {10, 0, 5, 0, 0, 0},
               {0, 400, 10, 0, 0, 0}};
  for (const auto& c : cases) {
    PolarSettings s;
    s.fromDeg = c.from, s.toDeg = c.to, s.stepDeg = c.step;
    const std::vector<float> angles = PolarAngles(s);
    ASSERT_EQ(angles.size(), c.count) << c.from << ".." << c.to << " by " << c.step;
    if (c.count == 0) continue;
    EXPECT_FLOAT_EQ(angles.front(), c.first);
    EXPECT_FLOAT_EQ(angles.back(), c.last);
  }
}

// A set whose pressure squared at each angle is pattern(angle in radians), flat in frequency,
// at the given angles, on a grid of 100 Hz .. 10 kHz.
PolarSet Patterned(PolarPlane plane, const std::vector<double>& degrees,
                   const std::function<double(double)>& pattern) {
  PolarSet set;
  set.plane = plane;
  for (double d : degrees) {
    PolarCurve c;
    c.degrees = float(d);
    const float amplitude = float(std::sqrt(pattern(d * kPi / 180)));
    for (double hz = 100; hz <= 10000; hz *= 1.5) {
      c.hz.push_back(float(hz));
      c.response.push_back({amplitude, 0.0f});
    }
    set.curves.push_back(c);
  }
  return set;
}
std::vector<double> Every(double from, double to, double step) {
  std::vector<double> d;
  for (double a = from; a <= to + 1e-9; a += step) d.push_back(a);
  return d;
}
double Cardioid(double theta) {
  const double p = (1 + std::cos(theta)) / 2;
  return p * p;
}

TEST(PolarLevels, AnAngleIsMeasuredMirroredOrBetweenItsNeighbours) {
  const PolarSet set = Patterned(PolarPlane::Horizontal, {0, 20, 40, 90}, Cardioid);
  double p2 = 0;
  ASSERT_TRUE(PressureSquaredAt(set, 20, 1000, p2));
  EXPECT_NEAR(p2, Cardioid(20 * kPi / 180), 1e-6);
  ASSERT_TRUE(PressureSquaredAt(set, -40, 1000, p2)) << "the mirror of 40";
  EXPECT_NEAR(p2, Cardioid(40 * kPi / 180), 1e-6);
  ASSERT_TRUE(PressureSquaredAt(set, 30, 1000, p2)) << "between 20 and 40, in dB";
  EXPECT_NEAR(
      10 * std::log10(p2),
      0.5 * (10 * std::log10(Cardioid(20 * kPi / 180)) + 10 * std::log10(Cardioid(40 * kPi / 180))),
      1e-4);
  EXPECT_FALSE(PressureSquaredAt(set, 120, 1000, p2)) << "beyond the last angle";
  EXPECT_FALSE(PressureSquaredAt(set, 60, 1000, p2)) << "40 and 90 lie too far apart";
  EXPECT_FALSE(PressureSquaredAt(set, 20, 20000, p2)) << "beyond the grid";
  double db = 0;
  ASSERT_TRUE(CurveLevelAt(set, set.curves[0], 1234.5, db));
  EXPECT_NEAR(db, 0.0, 1e-5);
}

TEST(PolarDirectivity, IndexOfACardioidIsItsSphereIntegral) {
  // A cardioid's mean square over the sphere is 1/3 of its on-axis one: DI = 4.77 dB.
  const PolarSet half = Patterned(PolarPlane::Horizontal, Every(0, 180, 10), Cardioid);
  double di = 0;
  ASSERT_TRUE(DirectivityIndexDb(half, 1000, di));
  EXPECT_NEAR(di, 10 * std::log10(3.0), 0.05);
  // The whole turn gives the same; a set short of 180 degrees gives none.
  const PolarSet turn = Patterned(PolarPlane::Horizontal, Every(-170, 180, 10), Cardioid);
  double whole = 0;
  ASSERT_TRUE(DirectivityIndexDb(turn, 1000, whole));
  EXPECT_NEAR(whole, di, 1e-6);
  EXPECT_FALSE(
      DirectivityIndexDb(Patterned(PolarPlane::Horizontal, Every(0, 90, 10), Cardioid), 1000, di));
}

TEST(SpatialAverages, CardioidAveragesAreTheirAnglesAndTheSphere) {
  const PolarSet h = Patterned(PolarPlane::Horizontal, Every(-170, 180, 10), Cardioid);
  const PolarSet v = Patterned(PolarPlane::Vertical, Every(0, 180, 10), Cardioid);
  SpatialAverages a;
  std::string why;
  ASSERT_TRUE(ComputeSpatialAverages(h, v, {200, 2000}, a, why)) << why;
  auto mean = [](std::vector<double> degrees) {
    double sum = 0;
    for (double d : degrees) sum += Cardioid(d * kPi / 180);
    return sum / double(degrees.size());
  };
  const double lw = mean({0, 10, -10, 20, -20, 30, -30, 10, -10});
  const double er = (mean({20, 30, 40}) + mean({40, 50, 60}) + mean({0, 10, 10, 20, 20, 30, 30}) +
                     mean({40, 50, 60, 70, 80}) + mean({90, 90, 180})) /
                    5;
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_NEAR(a.onAxis[i], 0.0, 1e-4);
    EXPECT_NEAR(a.listeningWindow[i], 10 * std::log10(lw), 1e-4);
    EXPECT_NEAR(a.earlyReflections[i], 10 * std::log10(er), 1e-4);
    // The standard's weights stand for the sphere: 1/3 within a tenth of a dB.
    EXPECT_NEAR(a.soundPower[i], -10 * std::log10(3.0), 0.1);
    EXPECT_NEAR(a.soundPowerDi[i], a.listeningWindow[i] - a.soundPower[i], 1e-9);
    EXPECT_NEAR(a.earlyReflectionsDi[i], a.listeningWindow[i] - a.earlyReflections[i], 1e-9);
  }
  // Without the vertical set, or with one that does not reach round to the sound power's angles.
  EXPECT_FALSE(ComputeSpatialAverages(h, PolarSet{}, {1000}, a, why));
  EXPECT_EQ(why, "a horizontal and a vertical set are needed");
  const PolarSet low = Patterned(PolarPlane::Vertical, Every(-50, 50, 10), Cardioid);
  EXPECT_FALSE(ComputeSpatialAverages(h, low, {1000}, a, why));
  EXPECT_EQ(why, "the vertical set does not reach -170 degrees at 1000 Hz");
}

}  // namespace
