// The MLS result's file (.MLR) of a real measurement: it round-trips, and a wrong magic, version
// or length is refused with its reason.
#include "modules/mls/mls_result_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modules/mls/mls_bench_fixture.h"

namespace {

using namespace mls_testing;

TEST_F(MlsAnalysisTest, FilesRoundTripAndDamageIsRefused) {
  Start("device.kind=capacitor device.C=4.7e-6");
  MlsSettings settings;
  MlsResult result;
  ASSERT_EQ(MeasureMls(settings, result), MlsOutcome::Ok);
  const std::vector<uint8_t> bytes = EncodeMlsResult(result, "low-pass");
  MlsResult back;
  std::string comment, why;
  ASSERT_TRUE(DecodeMlsResult(bytes, back, comment, why)) << why;
  EXPECT_EQ(comment, "low-pass");
  EXPECT_EQ(back.impulse, result.impulse);
  EXPECT_EQ(EncodeMlsResult(back, "low-pass"), bytes);

  std::vector<uint8_t> bad = bytes;
  bad[0] = 'X';
  EXPECT_FALSE(DecodeMlsResult(bad, back, comment, why));
  EXPECT_EQ(why, "not an MLS response file");
  bad = bytes;
  bad[4] = 9;
  EXPECT_FALSE(DecodeMlsResult(bad, back, comment, why));
  EXPECT_EQ(why, "another version of the MLS file");
  bad = bytes;
  bad.pop_back();
  EXPECT_FALSE(DecodeMlsResult(bad, back, comment, why));
  EXPECT_EQ(why, "the MLS file is short");
}

}  // namespace
