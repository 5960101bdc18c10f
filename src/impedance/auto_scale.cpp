#include "impedance/auto_scale.h"

#include <algorithm>
#include <cmath>

#include "dsp/complex.h"
#include "impedance/impedance_graph.h"
#include "impedance/impedance_settings.h"

void AutoScaleAmplitude() {
  SavedImpSettings = ImpSettings;
  long double largest = 0.0L, smallest = 100000.0L;
  for (int i = 0; i < kCurvePoints && CurvePtr[i].Frequency != 0.0f; ++i) {
    const long double m = ComplexAbs({CurvePtr[i].Re, CurvePtr[i].Im});
    if (m > largest) largest = m;
    if (m < smallest) smallest = m;
  }
  // The largest whole number strictly below the smallest magnitude, never below 0 (counting up
  // from 0 while the count is below it, then one step back).
  const long double bottom = std::max(0.0L, std::ceil(smallest) - 1.0L);
  // The smallest whole number strictly above the largest, counting down from 50000.
  const long double top = largest >= 50000.0L ? 50001.0L : std::floor(largest) + 1.0L;
  ImpSettings.AmplitudeMin = static_cast<float>(bottom);
  ImpSettings.AmplitudeMax = static_cast<float>(top);
  if (ImpSettings.LogAmplitude) {
    if (ImpSettings.AmplitudeMin < 0.01f) ImpSettings.AmplitudeMin = 0.01f;
    // Whole decades above the bottom, at least one, until the top clears the largest value.
    long double v = static_cast<long double>(ImpSettings.AmplitudeMin) * 10.0L;
    for (int decades = 1; v <= largest && decades < 40; ++decades) v *= 10.0L;
    ImpSettings.AmplitudeMax = static_cast<float>(v);
  }
  if (ImpSettings.AmplitudeMax != SavedImpSettings.AmplitudeMax ||
      ImpSettings.AmplitudeMin != SavedImpSettings.AmplitudeMin)
    ResetOverlays();
}
