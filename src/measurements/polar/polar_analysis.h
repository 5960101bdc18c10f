#pragma once
// What a polar set says beyond its curves: the level at any frequency and angle, the third-octave
// frequencies the polar plot offers, the directivity index of one plane, and from a horizontal
// and a vertical set the standard spatial averages of a loudspeaker (on-axis, listening window,
// early reflections, sound power and the two directivity indices, as CTA-2034 defines them).
#include <string>
#include <vector>

#include "measurements/polar/polar_measurement.h"

// The set's curve at `degrees` (within 0.01), or nullptr.
const PolarCurve* PolarCurveAt(const PolarSet& set, double degrees);
// The level (dB) of a curve at hz, interpolated in log frequency; false outside its grid.
bool CurveLevelAt(const PolarSet& set, const PolarCurve& curve, double hz, double& db);

// The mean-square pressure (re the set's unit) heard at `degrees` in the set's plane: the curve
// measured there, else its mirror image (a half turn stands for the whole one: the loudspeaker is
// taken as symmetric), else interpolated in dB between the nearest angles on either side when
// they lie at most 30 degrees apart. False where the set does not reach.
bool PressureSquaredAt(const PolarSet& set, double degrees, double hz, double& p2);

// The nominal third-octave centres 10^(n/10) kHz from lowHz to highHz.
std::vector<double> ThirdOctaveHz(double lowHz, double highHz);

// The directivity index of one plane's set at hz, taking the pattern as the same in every plane
// through the axis: each measured |angle| (both sides averaged in power) stands for the zone of
// the sphere from the midpoints to its neighbours. Needs 0 and 180 degrees (or their mirrors).
bool DirectivityIndexDb(const PolarSet& set, double hz, double& di);

// The spatial averages on a frequency grid, dB; each a power average of the angles it names.
struct SpatialAverages {
  std::vector<double> hz;
  std::vector<double> onAxis, listeningWindow, earlyReflections, soundPower;
  std::vector<double> earlyReflectionsDi, soundPowerDi;  // listening window less the two
};
// The curve names in the order of SpatialAverages, for graphs and files.
extern const char* const kSpatialCurveNames[6];
std::vector<double> SpatialCurve(const SpatialAverages& a, int index);

// From a horizontal and a vertical set, every 10 degrees as the averages ask (mirrored or
// interpolated where not measured, see PressureSquaredAt); false with why when a set is missing
// or does not reach an angle the averages need.
bool ComputeSpatialAverages(const PolarSet& horizontal, const PolarSet& vertical,
                            const std::vector<double>& hz, SpatialAverages& out, std::string& why);
