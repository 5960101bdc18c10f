/*
 * Reads one slice at a frequency; out stays untouched when the slice index or the curve lookup
 * fails.
 */
#include "measurements/waterfall/waterfall_marker.h"

bool ReadDecay(const WaterfallResult& w, int slice, double hz, DecayReading& out) {
  if (slice < 0 || slice >= static_cast<int>(w.sliceDb.size())) return false;
  double db = 0.0;
  if (!ReadCurve(w.frequency, w.sliceDb[slice], hz, db)) return false;
  out = {hz, w.firstMs + slice * static_cast<double>(w.stepMs), db};
  return true;
}
