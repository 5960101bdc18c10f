#include "bench/directivity.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "bench/devices.h"

namespace bench {

double PistonFactor(double x) {
  // Below 1e-4 the series 1 - x^2/8 is exact to the last bit; the quotient would lose it.
  if (std::fabs(x) < 1e-4) return 1.0 - x * x / 8.0;
  return 2.0 * std::cyl_bessel_j(1.0, std::fabs(x)) / std::fabs(x);
}

double OffAxisRadians(const TurntableAim& aim, double distance, double height, bool floorImage) {
  const double turned = aim.degrees * std::numbers::pi / 180.0;
  // The microphone lies along +x from the loudspeaker, the floor below both; the axis turns in
  // the x-y plane (horizontal) or the x-z plane (vertical, +z up, tilted down for a microphone
  // above it).
  const double axisX = std::cos(turned);
  const double axisZ = aim.plane == TurntablePlane::Vertical ? -std::sin(turned) : 0.0;
  double wayX = 1.0, wayZ = 0.0;
  if (floorImage) {
    const double length = std::hypot(distance, 2.0 * height);
    wayX = distance / length;
    wayZ = -2.0 * height / length;
  }
  const double cosine = std::clamp(axisX * wayX + axisZ * wayZ, -1.0, 1.0);
  return std::acos(cosine);
}

double PistonPressure(double radius, double offAxis, double hz) {
  if (offAxis > std::numbers::pi / 2 + 1e-12) return 0.0;
  const double k = 2.0 * std::numbers::pi * hz / kSoundSpeed;
  return PistonFactor(k * radius * std::sin(offAxis));
}

RadiatedWay Radiated(Directivity directivity, double radius, double offAxis) {
  if (directivity == Directivity::Omni) return {};
  if (offAxis > std::numbers::pi / 2 + 1e-12) return {{}, 0.0};
  const double reach = radius * std::sin(offAxis) / kSoundSpeed;  // k a sin theta per omega
  return {[reach](double omega) { return PistonFactor(omega * reach); }, 1.0};
}

}  // namespace bench
