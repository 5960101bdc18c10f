#pragma once
// What the waterfall's marker reads: a slice of the decay at a frequency.
#include "measurements/screen/graph_marker.h"
#include "measurements/waterfall/waterfall_analysis.h"

// Slice `slice` of the waterfall at hz, dB linear in frequency between its points.
bool ReadDecay(const WaterfallResult& w, int slice, double hz, DecayReading& out);
