#include "measurements/distortion/distortion_measurement.h"

void MeasureDistortion(const DistortionSettings& settings, DistortionCurve& curve) {
  // In DistortionMethod order.
  static void (*const kMethods[])(const DistortionSettings&, DistortionCurve&) = {
      SweepSteppedDistortion, SweepLogDistortion};
  kMethods[static_cast<int>(settings.method) & 1](settings, curve);
}
