#include "measurements/distortion/distortion_measurement.h"

RubBuzzReading WorstRubBuzz(const DistortionCurve& curve) {
  RubBuzzReading r;
  for (int i = 0; i < curve.count; ++i) {
    const DistortionPoint& p = curve.points[i];
    if (p.fundamentalVolts <= 0.0f) continue;  // outside a log sweep's band: no reading
    ++r.points;
    if (p.highHarmonics > r.highHarmonics)
      r.highHarmonics = p.highHarmonics, r.highAtHz = p.frequency;
    if (p.residualCrest > r.crest) r.crest = p.residualCrest, r.crestAtHz = p.frequency;
  }
  return r;
}

void MeasureDistortion(const DistortionSettings& settings, DistortionCurve& curve) {
  // In DistortionMethod order.
  static void (*const kMethods[])(const DistortionSettings&, DistortionCurve&) = {
      SweepSteppedDistortion, SweepLogDistortion};
  kMethods[static_cast<int>(settings.method) & 1](settings, curve);
}
