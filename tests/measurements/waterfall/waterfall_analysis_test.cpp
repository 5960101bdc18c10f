// The cumulative spectral decay of a real MLS measurement.
#include "measurements/waterfall/waterfall_analysis.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "modules/mls/mls_bench_fixture.h"

namespace {

using namespace mls_testing;

// The decay of a low-pass: later slices hold less energy than the first, most at high
// frequencies, where the impulse has died soonest.
TEST_F(MlsAnalysisTest, TheWaterfallDecays) {
  Start("device.kind=capacitor device.C=10e-6");
  MlsSettings settings;
  settings.gateEndMs = 10.0f;
  MlsResult result;
  ASSERT_EQ(MeasureMls(settings, result), MlsOutcome::Ok);
  WaterfallResult w;
  WaterfallSettings ws;
  ws.stepMs = 0.5f;
  ws.sliceCount = 10;
  ComputeWaterfall(result, ws, w);
  ASSERT_EQ(w.sliceDb.size(), 10u);
  for (size_t i = 0; i < w.frequency.size(); ++i)
    if (w.frequency[i] > 200.0f) {
      EXPECT_LT(w.sliceDb[9][i], w.sliceDb[0][i] - 6.0f) << w.frequency[i];
    }
}

// What the slices show on the bench's rooms and networks. A floor at 1 m below the speaker and
// the microphone sends its reflection 6.52 ms after the sound left (the direct sound takes
// 2.92 ms): no slice starts after it, and none holds it, so the treble that has died in the
// direct sound stays dead instead of showing the reflection's again in every slice. A slice
// with nothing in the shown range is left out; without a floor every slice has something.
TEST_F(MlsAnalysisTest, TheSlicesHoldDecayAndNotTheReflectionOrNothing) {
  const struct {
    const char* words;
    float reflectionMs;  // 0: none inside the gate
    size_t fewest, most;
    bool speaker;  // its treble is gone after the first slice
  } cases[] = {
      {"wiring.mode=acoustic device.kind=speaker", 6.52f, 15, 18, true},
      {"wiring.mode=acoustic device.kind=speaker acoustic.height=0.5", 4.12f, 4, 7, true},
      {"wiring.mode=acoustic device.kind=speaker acoustic.height=0", 0.0f, 30, 30, true},
      {"wiring.mode=network network.type=lowpass2", 0.0f, 3, 29, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words);
    Start(c.words);
    MlsResult result;
    ASSERT_EQ(MeasureMls(MlsSettings{}, result), MlsOutcome::Ok);
    WaterfallResult w;
    const WaterfallSettings ws;
    ComputeWaterfall(result, ws, w);
    const size_t n = w.sliceDb.size();
    EXPECT_GE(n, c.fewest);
    EXPECT_LE(n, c.most);
    if (c.reflectionMs > 0.0f) {
      EXPECT_LT(w.firstMs + (n - 1) * w.stepMs, c.reflectionMs);
    }
    const float top = *std::max_element(w.sliceDb[0].begin(), w.sliceDb[0].end());
    size_t at14k = 0;
    while (w.frequency[at14k] < 14000.0f) ++at14k;
    for (size_t k = 1; k < n; ++k) {
      EXPECT_GE(*std::max_element(w.sliceDb[k].begin(), w.sliceDb[k].end()),
                top - kWaterfallRangeDb)
          << "slice " << k << " shows nothing";
      if (c.speaker) {
        EXPECT_LT(w.sliceDb[k][at14k], w.sliceDb[0][at14k] - 20.0f) << "slice " << k;
      }
    }
  }
}

}  // namespace
