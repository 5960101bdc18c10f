/*
 * Checks how complex response values become decibels and degrees, and how the microphone table
 * becomes a complex factor. The first two tests are pure calculations on fixed values. The last
 * one loads a table into shared state and sets MicCalCount back to 0, so no correction is left for
 * later tests.
 */
#include "modules/response/response_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <string>

#include "state/mic_calibration.h"

namespace {

// The program's power floor: 1e-16 on the squared magnitude, so a zero reads -160 dB.
TEST(ResponseMath, DbHasThePowerFloorAndTheSensitivityOnlyInSpl) {
  const struct {
    ComplexValue v;
    double db;
  } cases[] = {{{0.0f, 0.0f}, -160.0},     {{1.0f, 0.0f}, 0.0},
               {{0.0f, -0.1f}, -20.0},     {{3.0f, 4.0f}, 20.0 * std::log10(5.0)},
               {{1e-9f, 0.0f}, -159.9568}, {{1e-3f, 1e-3f}, -56.9897}};
  // The floor is added to the power, not used as a lower limit: 1e-9 squared is 1e-18, the sum
  // 1.01e-16, hence -159.9568 dB.
  for (const auto& c : cases) {
    EXPECT_NEAR(ResponseDb(c.v), c.db, 1e-4) << c.v.re << " " << c.v.im;
    EXPECT_EQ(ResponseLevelDb(c.v, false, 94.0f), ResponseDb(c.v));
    EXPECT_NEAR(ResponseLevelDb(c.v, true, 94.0f), c.db + 94.0, 1e-4);
  }
}

TEST(ResponseMath, DegreesRunFromMinusOneEightyToBelowOneEighty) {
  const struct {
    ComplexValue v;
    double degrees;
  } cases[] = {{{1.0f, -1.0f}, -45.0},       {{0.0f, 1.0f}, 90.0},     {{0.0f, 0.0f}, 0.0},
               {{-1.0f, 0.0f}, -180.0},      {{-1.0f, -0.0f}, -180.0}, {{-1.0f, 0.001f}, 179.9427},
               {{-1.0f, -0.001f}, -179.9427}};
  for (const auto& c : cases)
    EXPECT_NEAR(ResponseDegrees(c.v), c.degrees, 1e-4) << c.v.re << " " << c.v.im;
  // An angle that rounds to +180 as a float stays inside the range.
  EXPECT_LT(ResponseDegrees({-1.0f, 1e-30f}), 180.0f);
}

TEST(ResponseMath, TheMicrophoneIsItsTableAsAComplexResponse) {
  MicCalCount = 0;
  EXPECT_EQ(MicResponse(1000.0), std::complex<double>(1.0, 0.0)) << "no table";
  const std::string table = "1 2 3\n100 0 0\n1000 -6 -20\n";
  ParseMicCalibration(table.data(), static_cast<uint32_t>(table.size()));
  // This is the geometric mean of 100 and 1000 Hz, so interpolation along log frequency gives half
  // of -6 dB and half of -20 degrees.
  const std::complex<double> at = MicResponse(316.227766);
  EXPECT_NEAR(20.0 * std::log10(std::abs(at)), -3.0, 1e-6);
  EXPECT_NEAR(std::arg(at) * 180.0 / std::numbers::pi, -10.0, 1e-5);
  EXPECT_NEAR(std::abs(MicResponse(5000.0)), std::pow(10.0, -6.0 / 20.0), 1e-9) << "held";
  MicCalCount = 0;
}

}  // namespace
