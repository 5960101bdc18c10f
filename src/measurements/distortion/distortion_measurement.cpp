/*
 * Turns settings into a measured curve and curves into figures: one call runs the sweep the
 * settings name, the others reduce its points to worst values or to a displayed level. A point
 * whose fundamental is not above zero counts as unread in both reductions.
 */
#include "measurements/distortion/distortion_measurement.h"

#include <algorithm>
#include <cmath>

#include "modules/response/response_math.h"

RubBuzzReading WorstRubBuzz(const DistortionCurve& curve) {
  RubBuzzReading r;
  for (int i = 0; i < curve.count; ++i) {
    const DistortionPoint& p = curve.points[i];
    if (p.fundamentalVolts <= 0.0f) continue;  // outside a log sweep's band: no reading
    ++r.points;
    if (p.highHarmonics > r.highHarmonics)
      r.highHarmonics = p.highHarmonics, r.highAtHz = p.frequency;
    if (p.residualCrest > r.crest) r.crest = p.residualCrest, r.crestAtHz = p.frequency;
    r.thd = std::max(r.thd, p.thd);
  }
  return r;
}

void MeasureDistortion(const DistortionSettings& settings, DistortionCurve& curve) {
  // In DistortionMethod order.
  static void (*const kMethods[])(const DistortionSettings&, DistortionCurve&) = {
      SweepSteppedDistortion, SweepLogDistortion};
  // The mask keeps the index inside the two-entry table whatever the byte holds: 3 would run the
  // log sweep.
  kMethods[static_cast<int>(settings.method) & 1](settings, curve);
}

double FundamentalLevelDb(const DistortionPoint& p, const DistortionSettings& s) {
  // Negated so that a NaN fundamental also ends here.
  if (!(p.fundamentalVolts > 0.0f)) return NAN;
  const double dbv = RatioDb(p.fundamentalVolts);
  if (!SplUnits(s)) return dbv;
  const double mic = s.micCorrection ? 20.0 * std::log10(std::abs(MicResponse(p.frequency))) : 0.0;
  return dbv + s.sensitivityDb - mic;
}
