// The MLS window's .frd export of real measurements: one line per point with the response's dB
// and degrees after its '*' header, which says which dB the lines hold.
#include "measurements/mls/mls_export.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "modules/mls/mls_bench_fixture.h"

namespace {

using namespace mls_testing;

TEST_F(MlsAnalysisTest, TheFrdHoldsOneLinePerPointWithItsDbAndDegrees) {
  Start("device.kind=capacitor device.C=4.7e-6");
  MlsSettings settings;
  MlsResult result;
  ASSERT_EQ(MeasureMls(settings, result), MlsOutcome::Ok);
  const std::string frd = MlsFrdText(result, "LP", "low-pass");
  size_t lines = 0, stars = 0;
  for (size_t at = 0; at < frd.size();) {
    const size_t end = frd.find("\r\n", at);
    ASSERT_NE(end, std::string::npos);
    if (frd[at] == '*') {
      ++stars;
    } else {
      float hz, db, deg;
      ASSERT_EQ(std::sscanf(frd.c_str() + at, "%f %f %f", &hz, &db, &deg), 3);
      EXPECT_NEAR(hz, result.frequency[lines], 0.01f * hz);
      EXPECT_NEAR(db, ResponseDb(result.response[lines]), 0.001f);
      EXPECT_NEAR(deg, ResponseDegrees(result.response[lines]), 0.01f);
      ++lines;
    }
    at = end + 2;
  }
  EXPECT_EQ(lines, result.frequency.size());
  EXPECT_GE(stars, 1u);
}

// The speaker at 1 m with a flat microphone: with the correction on the lines are dB SPL, and
// the header says so; without it they stay dB re 1 V/V.
TEST_F(MlsAnalysisTest, TheFrdSaysWhichDbItHolds) {
  MlsSettings settings;
  StartWithAMicrophone(settings);
  MlsResult spl;
  ASSERT_EQ(MeasureMls(settings, spl), MlsOutcome::Ok);
  settings.micCorrection = false;
  MlsResult volts;
  ASSERT_EQ(MeasureMls(settings, volts), MlsOutcome::Ok);
  EXPECT_NE(MlsFrdText(spl, "SPK", "").find("dB SPL"), std::string::npos);
  EXPECT_NE(MlsFrdText(volts, "SPK", "").find("re 1 V/V"), std::string::npos);
}

}  // namespace
