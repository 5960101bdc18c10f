// The waterfall's file (.WTF) of a real measurement's decay reads back as it was written.
#include "measurements/waterfall/waterfall_file.h"

#include <gtest/gtest.h>

#include <string>

#include "modules/mls/mls_bench_fixture.h"

namespace {

using namespace mls_testing;

TEST_F(MlsAnalysisTest, TheWaterfallFileRoundTrips) {
  Start("device.kind=capacitor device.C=4.7e-6");
  MlsResult result;
  ASSERT_EQ(MeasureMls(MlsSettings{}, result), MlsOutcome::Ok);
  WaterfallResult w;
  ComputeWaterfall(result, WaterfallSettings{}, w);
  ASSERT_FALSE(w.sliceDb.empty());
  WaterfallResult w2;
  std::string why;
  ASSERT_TRUE(DecodeWaterfall(EncodeWaterfall(w), w2, why)) << why;
  EXPECT_EQ(w2.sliceDb, w.sliceDb);
}

}  // namespace
