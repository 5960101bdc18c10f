/*
 * Turns complex points into dB and degrees, and the calibration's dB and degrees back into a
 * complex factor; both level functions share one floored power sum.
 */
#include "modules/response/response_math.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "state/mic_calibration.h"

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kPowerFloor = 1e-16;

double PowerDb(ComplexValue v) {
  // Squaring in double keeps large floats from overflowing; the floor keeps log10 finite.
  return 10.0 * std::log10(double(v.re) * v.re + double(v.im) * v.im + kPowerFloor);
}

}  // namespace

float ResponseDb(ComplexValue v) {
  return static_cast<float>(PowerDb(v));
}

float ResponseLevelDb(ComplexValue v, bool spl, float sensitivityDb) {
  return static_cast<float>(spl ? PowerDb(v) + sensitivityDb : PowerDb(v));
}

float ResponseDegrees(ComplexValue v) {
  if (v.re == 0.0f && v.im == 0.0f) return 0.0f;
  double d = std::atan2(double(v.im), double(v.re)) * 180.0 / kPi;
  // A negative real with im +0 gives +180 and wraps to -180.
  if (d >= 180.0) d -= 360.0;
  // An angle a hair below +180 rounds to 180 as a float, which lies outside the range.
  static const float kBelowHalfTurn = std::nextafter(180.0f, 0.0f);
  return std::min(static_cast<float>(d), kBelowHalfTurn);
}

std::complex<double> MicResponse(double hz) {
  double db = 0.0, degrees = 0.0;
  if (!MicCalibrationAt(hz, db, degrees)) return 1.0;
  // Amplitude takes 20 dB per decade: 20 dB at 90 degrees gives about 10i.
  return std::polar(std::pow(10.0, db / 20.0), degrees * kPi / 180.0);
}
