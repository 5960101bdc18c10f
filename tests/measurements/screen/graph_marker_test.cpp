// The marker's read-outs against values worked out by hand: where a column stands on the log
// frequency and the time axis, the response between two points (dB, degrees the short way round
// across +-180, dB SPL with a microphone), the impulse between two taps, the
// texts of the strip and what is not read (before the first point, from the last one on).
#include "measurements/screen/graph_marker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>

#include "modules/log_axis.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

ComplexValue Polar(double db, double degrees) {
  const std::complex<double> v = std::polar(std::pow(10.0, db / 20.0), degrees * kPi / 180.0);
  return {static_cast<float>(v.real()), static_cast<float>(v.imag())};
}

TEST(GraphMarker, ColumnsStandOnTheAxesAsDrawn) {
  const struct {
    double xr;
    int width;
    double low, high, hz;
  } cases[] = {
      {0, 540, 10, 20000, 10},
      {540, 540, 10, 20000, 20000},
      {270, 540, 10, 20000, 447.2136},  // the geometric middle
      {180, 540, 100, 100000, 1000},    // a third of three decades
  };
  for (const auto& c : cases)
    EXPECT_NEAR((LogFrequencyAxis{c.low, c.high, 0, c.width}.Hz(c.xr)), c.hz, 1e-3 * c.hz) << c.xr;
  EXPECT_DOUBLE_EQ(MarkerMs(135, 540, 20.0), 5.0);
  EXPECT_DOUBLE_EQ(MarkerMs(0, 540, 20.0), 0.0);
}

MlsResult ThreePoints(bool spl) {
  MlsResult r;
  r.frequency = {100.0f, 200.0f, 400.0f};
  r.response = {Polar(0.0, 0.0), Polar(-6.0, -90.0), Polar(-20.0, 170.0)};
  r.spl = spl;
  r.sensitivityDb = 132.04f;
  return r;
}

TEST(GraphMarker, TheResponseIsInterpolatedBetweenItsPoints) {
  const struct {
    const char* name;
    bool spl;
    double hz;
    bool read;
    double db, degrees;
  } cases[] = {
      {"on the first point", false, 100, true, 0.0, 0.0},
      {"halfway in frequency", false, 150, true, -3.0, -45.0},
      {"a quarter of the way", false, 125, true, -1.5, -22.5},
      // -90 to +170 is 100 degrees backwards through -180, not 260 forwards.
      {"across the wrap", false, 300, true, -13.0, -140.0},
      {"across the wrap, past -180", false, 390, true, -19.3, 175.0},
      {"dB SPL through the sensitivity", true, 150, true, 129.04, -45.0},
      {"below the first point", false, 99, false, 0, 0},
      {"on the last point", false, 400, false, 0, 0},
      {"above the last point", false, 1000, false, 0, 0},
  };
  for (const auto& c : cases) {
    ResponseReading reading{};
    ASSERT_EQ(ReadResponse(ThreePoints(c.spl), c.hz, reading), c.read) << c.name;
    if (!c.read) continue;
    EXPECT_NEAR(reading.hz, c.hz, 1e-9) << c.name;
    EXPECT_NEAR(reading.db, c.db, 1e-3) << c.name;
    EXPECT_NEAR(reading.degrees, c.degrees, 1e-3) << c.name;
  }
}

TEST(GraphMarker, TheImpulseIsInterpolatedBetweenItsTaps) {
  MlsResult r;
  r.sampleRate = 1000;  // a tap a millisecond
  r.impulse = {0.0f, 1.0f, -0.5f, 0.25f};
  const struct {
    double ms;
    bool read;
    double value;
  } cases[] = {
      {0.0, true, 0.0}, {1.0, true, 1.0}, {1.5, true, 0.25}, {2.25, true, -0.3125},
      {3.0, false, 0},  {-0.1, false, 0}, {10.0, false, 0},
  };
  for (const auto& c : cases) {
    ImpulseReading reading{};
    ASSERT_EQ(ReadImpulse(r, c.ms, reading), c.read) << c.ms;
    if (c.read) {
      EXPECT_NEAR(reading.value, c.value, 1e-6) << c.ms;
    }
  }
}

TEST(GraphMarker, TheStripTextsSayTheUnit) {
  const ReadOut volts = ResponseReadOut({1234.5678, -30.126, -45.04}, false);
  EXPECT_EQ(volts.first, "FREQ: 1234.57Hz");
  EXPECT_EQ(volts.second, "MAG: -30.13dB");
  EXPECT_EQ(volts.third, "PHASE: -45.0\xF8");
  EXPECT_EQ(ResponseReadOut({100, 88.5, 0}, true).second, "SPL: 88.50dB");
  const ReadOut impulse = ImpulseReadOut({2.9102, 0.0123456});
  EXPECT_EQ(impulse.first, "TIME: 2.910ms");
  EXPECT_EQ(impulse.second, "VALUE: 1.2346e-02");
  EXPECT_EQ(impulse.third, "");
  const ReadOut decay = DecayReadOut({500, 3.25, -41.26}, false);
  EXPECT_EQ(decay.second, "TIME: 3.25ms");
  EXPECT_EQ(decay.third, "MAG: -41.3dB");
}

}  // namespace
