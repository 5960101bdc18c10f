// The cumulative spectral decay of a real MLS measurement.
#include "measurements/waterfall/waterfall_analysis.h"

#include <gtest/gtest.h>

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

}  // namespace
