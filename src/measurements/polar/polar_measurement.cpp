/*
 * Measures a polar set angle by angle. PolarAngles lists the angles, and MeasurePolar turns to
 * each, asks beforeAngle, measures, and finally turns back to 0. Every measured angle also writes
 * the set's unit, level and gate, so these end up as the last one left them.
 */
#include "measurements/polar/polar_measurement.h"

#include <cmath>

#include "board/sine_engine.h"
#include "machine/operator_action.h"

std::vector<float> PolarAngles(const PolarSettings& s) {
  std::vector<float> angles;
  const bool inRange = std::fabs(s.fromDeg) <= 360.0f && std::fabs(s.toDeg) <= 360.0f;
  // Written as a negated test so that a step that is not a number is refused too.
  if (!inRange || !(s.stepDeg > 0.0f) || s.toDeg < s.fromDeg) return angles;
  const double span = double(s.toDeg) - s.fromDeg;
  // Whole steps, with room for a span typed in tenths.
  const int steps = int(std::floor(span / s.stepDeg + 1e-6));
  for (int i = 0; i <= steps; ++i) {
    const double degrees = s.fromDeg + double(i) * s.stepDeg;
    // From 0 to 360 by 10 this stops before 360, leaving 36 angles.
    if (degrees - s.fromDeg >= 360.0 - 1e-6) break;
    angles.push_back(float(degrees));
  }
  return angles;
}

float PolarLevelDb(const PolarSet& set, ComplexValue v) {
  return ResponseLevelDb(v, set.spl, set.sensitivityDb);
}

void TurnTurntable(PolarPlane plane, float degrees) {
  machine::OperatorAction(plane == PolarPlane::Vertical
                              ? machine::OperatorActionKind::TurnVertical
                              : machine::OperatorActionKind::TurnHorizontal,
                          degrees);
}

namespace {

PolarOutcome MeasureByMls(const PolarSettings& s, PolarCurve& curve, PolarSet& set,
                          MlsOutcome& mls) {
  MlsResult result;
  mls = MeasureMls(s.mls, result);
  // Returns before curve and set are touched.
  if (mls != MlsOutcome::Ok) return PolarOutcome::MlsFailed;
  curve.hz = std::move(result.frequency);
  curve.response = std::move(result.response);
  set.spl = result.spl;
  set.sensitivityDb = result.sensitivityDb;
  set.levelDb = result.levelDb;
  set.gateStartMs = result.gateStartMs;
  set.gateEndMs = result.gateEndMs;
  return PolarOutcome::Ok;
}

PolarOutcome MeasureBySine(const PolarSettings& s, PolarCurve& curve, PolarSet& set) {
  // Static, so the buffer is shared by all calls and two sweeps must not overlap.
  static ImpedanceCurve points;
  SweepFrequencyResponse(points, s.sine);
  CutCurveAtSweepStop(points);
  if (SweepStopReport()) return PolarOutcome::SineFailed;
  curve.hz.clear();
  curve.response.clear();
  // A frequency of 0 marks the end of a curve shorter than the array.
  for (int i = 0; i < kCurvePoints && points[i].Frequency != 0.0f; ++i) {
    curve.hz.push_back(points[i].Frequency);
    curve.response.push_back({points[i].Re, points[i].Im});
  }
  set.spl = s.sine.splUnits;
  set.sensitivityDb = s.sine.sensitivityDb;
  set.levelDb = s.sine.levelDb;
  set.gateStartMs = set.gateEndMs = 0.0f;
  return PolarOutcome::Ok;
}

}  // namespace

// Fills the curve's grid and response but not its degrees, which the caller sets. The sine method
// leaves mls alone.
PolarOutcome MeasurePolarAngle(const PolarSettings& s, PolarCurve& curve, PolarSet& set,
                               MlsOutcome& mls) {
  return s.method == PolarMethod::Mls ? MeasureByMls(s, curve, set, mls)
                                      : MeasureBySine(s, curve, set);
}

PolarOutcome MeasurePolar(const PolarSettings& s, PolarSet& set,
                          const std::function<bool(float degrees)>& beforeAngle, MlsOutcome& mls) {
  const std::vector<float> angles = PolarAngles(s);
  if (angles.empty()) return PolarOutcome::NoAngles;
  // Cleared only once there are angles to measure, so NoAngles keeps the caller's old set.
  set = PolarSet{};
  set.plane = s.plane;
  set.method = s.method;
  mls = MlsOutcome::Ok;
  PolarOutcome outcome = PolarOutcome::Ok;
  for (float degrees : angles) {
    TurnTurntable(s.plane, degrees);
    if (beforeAngle && !beforeAngle(degrees)) {
      outcome = PolarOutcome::Stopped;
      break;
    }
    PolarCurve curve;
    curve.degrees = degrees;
    outcome = MeasurePolarAngle(s, curve, set, mls);
    if (outcome != PolarOutcome::Ok) break;
    // Only a completed angle is added, so a set that stops early keeps the angles before it.
    set.curves.push_back(std::move(curve));
  }
  TurnTurntable(s.plane, 0.0f);
  return outcome;
}
