#include "dsp/complex.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numbers>

#include "dsp/numeric.h"

namespace {

using Extended = long double;

constexpr Extended kPhaseGuard = 1.0e-20L;
constexpr float kPowerFloor = 1.0e-16f;
constexpr Extended kDegreesPerRadian = 180.0L / std::numbers::pi_v<long double>;
const ComplexValue kImpedanceScale = {100.1f, 0.0f};
const ComplexValue kOne = {1.0f, 0.0f};

Extended Sq(float v) {
  return static_cast<Extended>(v) * v;
}

// A quotient stored as float must stay finite, or the next subtraction turns it into NaN.
float ToFiniteFloat(Extended v) {
  if (v > FLT_MAX) return FLT_MAX;
  if (v < -FLT_MAX) return -FLT_MAX;
  return static_cast<float>(v);
}

}  // namespace

ComplexValue ComplexAdd(ComplexValue a, ComplexValue b) {
  return {static_cast<float>(static_cast<Extended>(a.re) + b.re),
          static_cast<float>(static_cast<Extended>(a.im) + b.im)};
}

ComplexValue ComplexSub(ComplexValue a, ComplexValue b) {
  return {static_cast<float>(static_cast<Extended>(a.re) - b.re),
          static_cast<float>(static_cast<Extended>(a.im) - b.im)};
}

ComplexValue ComplexMul(ComplexValue a, ComplexValue b) {
  const Extended are = a.re, aim = a.im;
  return {static_cast<float>(are * b.re - aim * b.im), static_cast<float>(are * b.im + aim * b.re)};
}

ComplexValue ComplexDiv(ComplexValue a, ComplexValue b) {
  const float d = static_cast<float>(Sq(b.re) + Sq(b.im));
  if (d == 0.0f) return {0.0f, 0.0f};
  const Extended are = a.re, aim = a.im;
  return {ToFiniteFloat((are * b.re + aim * b.im) / d),
          ToFiniteFloat((aim * b.re - are * b.im) / d)};
}

float ComplexAbs(ComplexValue z) {
  return static_cast<float>(std::sqrt(Sq(z.re) + Sq(z.im)));
}

float ComplexPower(ComplexValue z) {
  return static_cast<float>(Sq(z.re) + Sq(z.im));
}

float ComplexDb(ComplexValue z) {
  return static_cast<float>(10.0L * Log10(static_cast<float>(Sq(z.re) + Sq(z.im) + kPowerFloor)));
}

namespace {

Extended PhaseDegrees(ComplexValue z) {
  Extended denominator = static_cast<Extended>(z.re) + kPhaseGuard;
  // A negative real part that the guard cancels or outweighs would turn the quotient's sign
  // and put the angle a half turn off (+-270). It is not zero, so it needs no guard.
  if (z.re < 0.0f && denominator >= 0.0L) denominator = z.re;
  const Extended base = std::atan(static_cast<Extended>(z.im) / denominator) * kDegreesPerRadian;
  if (z.re >= 0.0f) return base;
  return z.im > 0.0f ? base + 180.0L : base - 180.0L;
}

// The whole-turn split of an angle: fmod keeps the sign of the angle and is exact, so it equals
// (trunc(angle) mod 360) + frac(angle), and the turns come out as an exact integer.
struct TurnSplit {
  Extended turns;
  Extended remainder;
};
TurnSplit SplitTurns(float angle) {
  const Extended remainder = std::fmod(static_cast<Extended>(angle), 360.0L);
  return {(static_cast<Extended>(angle) - remainder) / 360.0L, remainder};
}

}  // namespace

float ComplexPhase(ComplexValue z) {
  // An angle a hair below +180 rounds to 180 as a float, which lies outside [-180, 180).
  static const float kBelowHalfTurn = std::nextafter(180.0f, 0.0f);
  return std::min(static_cast<float>(PhaseDegrees(z)), kBelowHalfTurn);
}

float UnwrapPhase(float previous, ComplexValue z) {
  TurnSplit split = SplitTurns(previous);
  const Extended g = ComplexPhase(z);
  if (std::fabs(g - split.remainder) > 180.0L) {
    split.turns += g >= split.remainder ? -1.0L : 1.0L;
  }
  return static_cast<float>(g + 360.0L * split.turns);
}

float WrapPhase(float angle) {
  const Extended x = SplitTurns(angle).remainder;
  if (x > 180.0L) return static_cast<float>(x - 360.0L);
  if (x < -180.0L) return static_cast<float>(x + 360.0L);
  return static_cast<float>(x);
}

void ToPolar(ComplexValue z, ComplexValue& p) {
  p = {ComplexAbs(z), ComplexPhase(z)};
}

void FromPolar(ComplexValue p, ComplexValue& z) {
  const Extended radians = static_cast<Extended>(p.im) * std::numbers::pi_v<long double> / 180.0L;
  z = {static_cast<float>(p.re * std::cos(radians)), static_cast<float>(p.re * std::sin(radians))};
}

void RatioToImpedance(ComplexValue& z) {
  z = ComplexDiv(ComplexMul(z, kImpedanceScale), ComplexSub(kOne, z));
}

void ClearComplexResults() {}
