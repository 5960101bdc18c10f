// Limits from golden units: the mean and spread of a few curves worked out by hand, the job's
// windows written into its text where they stand, and a grid that changes between units.
#include "measurements/qc/qc_learn.h"

#include <gtest/gtest.h>

#include <cmath>

#include "measurements/qc/qc_job.h"
#include "qc_fixture.h"

namespace {

// A three-point curve whose magnitudes are `mags` (on the real axis).
void Curve(ImpedanceCurve& c, const float (&mags)[3]) {
  const float hz[3] = {20, 40, 80};
  for (int i = 0; i < kCurvePoints; ++i) c[i] = {0, 0, 0};
  for (int i = 0; i < 3; ++i) c[i] = {mags[i], 0, hz[i]};
}

TEST(QcLearn, MeanAndKSigmaPerFrequencyAndForTheWindows) {
  QcLearning l;
  static ImpedanceCurve c;
  const float units[3][3] = {{6, 30, 8}, {7, 33, 8}, {8, 36, 8}};
  const double fs[3] = {37, 38, 39}, qts[3] = {0.35, 0.38, 0.41};
  for (int u = 0; u < 3; ++u) {
    Curve(c, units[u]);
    ASSERT_TRUE(AddGoldenUnit(l, c, fs[u], qts[u]));
  }
  const QcLearned out = FinishLearning(l, 2.0);
  ASSERT_EQ(out.tolerances.size(), 3u);
  // Sample standard deviations 1, 3 and 0.
  const float upper[3] = {9, 39, 8}, lower[3] = {5, 27, 8};
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(out.tolerances[i].Upper, upper[i], 1e-4) << i;
    EXPECT_NEAR(out.tolerances[i].Lower, lower[i], 1e-4) << i;
    EXPECT_NEAR(out.reference[i].Re, (units[0][i] + units[1][i] + units[2][i]) / 3, 1e-5);
  }
  EXPECT_EQ(out.reference[3].Frequency, 0.0f) << "the reference ends where the sweep does";
  EXPECT_NEAR(out.fsLower, 36, 1e-4);
  EXPECT_NEAR(out.fsUpper, 40, 1e-4);
  EXPECT_NEAR(out.qLower, 0.32, 1e-5);
  EXPECT_NEAR(out.qUpper, 0.44, 1e-5);
  // A unit on another grid is refused.
  c[1].Frequency = 41;
  EXPECT_FALSE(AddGoldenUnit(l, c, 38, 0.38));
  EXPECT_EQ(l.units, 3);
}

TEST(QcLearn, TheJobKeepsItsLinesAndGetsItsWindows) {
  QcLearned learned;
  learned.fsLower = 36.5f, learned.fsUpper = 40.25f, learned.qLower = 0.33f, learned.qUpper = 0.4f;
  const std::string job =
      "; woofer\nIMPREFCURVE = GOLD.IMP\nimpfslower = 1 ; the old window\nSTOP = 2000\n"
      "IMPQUPPER=9\n";
  EXPECT_EQ(JobTextWithWindows(job, learned),
            "; woofer\r\nIMPREFCURVE = GOLD.IMP\r\nIMPFSLOWER = 36.5 ; the old window\r\n"
            "STOP = 2000\r\nIMPQUPPER = 0.4\r\nIMPFSUPPER = 40.25\r\nIMPQLOWER = 0.33\r\n");
  // What it writes is a job and a table the parser takes.
  std::vector<ToleranceRow> rows = {{20, 9, 5}, {40, 39, 27}};
  std::vector<ToleranceRow> read;
  bool absolute = false;
  EXPECT_TRUE(ParseToleranceText(ToleranceFileText(rows, 3, 2), "T", read, absolute).empty());
  EXPECT_TRUE(absolute);
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[1].Upper, 39);
}

}  // namespace
