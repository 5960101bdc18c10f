#pragma once
// The cumulative spectral decay of an MLS result: the gated impulse cut into slices that start
// later and later after the sound's arrival, each slice's magnitude in dB on a 1/12-octave grid,
// divided by the loopback of "mls1.cal" and, when the result is corrected, by the microphone's
// response. The slices are set by WaterfallSettings (modules/mls/mls_measurement.h); they all
// end where the gate does, or before the first reflection inside it, and none starts after it.
#include <vector>

#include "modules/mls/mls_measurement.h"

// The levels a waterfall shows, down from the first slice's peak; a later slice with nothing in
// them is left out.
constexpr double kWaterfallRangeDb = 50.0;

struct WaterfallResult {
  std::vector<float> frequency;
  std::vector<std::vector<float>> sliceDb;  // sliceCount rows of frequency.size() values
  float stepMs = 0.0f;
  float firstMs = 0.0f;  // where slice 0 starts
  bool spl = false;      // the slices are dB SPL per volt (MlsResult::spl), else dB re 1 V/V
};

void ComputeWaterfall(const MlsResult& mls, const WaterfallSettings& settings,
                      WaterfallResult& waterfall);
