#pragma once
// How the bench loudspeaker radiates, and where the turntable under it points it. An omni source
// sends the same sound every way; a rigid circular piston in an infinite baffle sends
// p(theta) = p(0) 2 J1(k a sin theta) / (k a sin theta) to the front and nothing behind.
#include <functional>

namespace bench {

enum class Directivity { Omni, Piston };
enum class TurntablePlane { Horizontal, Vertical };

// The turntable: the angle of the microphone off the loudspeaker's axis, in the horizontal plane
// (about the vertical axis) or the vertical one (positive: the microphone above the axis, the
// loudspeaker tilted down).
struct TurntableAim {
  double degrees = 0.0;
  TurntablePlane plane = TurntablePlane::Horizontal;
};

// 2 J1(x) / x, 1 at x = 0.
double PistonFactor(double x);

// The angle (radians, 0..pi) between the loudspeaker's axis and the way the sound leaves it
// towards the microphone at `distance` (m), directly or (with height > 0) by the floor's image
// `height` below both.
double OffAxisRadians(const TurntableAim& aim, double distance, double height, bool floorImage);

// The piston's pressure re on-axis at `hz` seen `offAxis` radians away: 0 behind the baffle.
double PistonPressure(double radius, double offAxis, double hz);

// The shape of one way the sound leaves the source, by omega (rad/s): empty for an omni source;
// and its gain, 0 for a piston's way behind its baffle.
struct RadiatedWay {
  std::function<double(double omega)> shape;
  double gain = 1.0;
};
RadiatedWay Radiated(Directivity directivity, double radius, double offAxis);

}  // namespace bench
