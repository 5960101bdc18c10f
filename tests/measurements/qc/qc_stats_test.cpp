// The line's statistics: figures worked out by hand for small samples, the limits the job has or
// lacks, and the histogram's bins.
#include "measurements/qc/qc_stats.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// NaN marks an absent limit on the way in and an absent figure on the way out. It never compares
// equal, even to itself, so the checks go through std::isnan.
constexpr double kNone = std::numeric_limits<double>::quiet_NaN();

// Cpk is the distance from the mean to the nearer limit, divided by three sample standard
// deviations. For the limits 0 and 9 the distances are 3 and 6, so it is 3 / 4.743 = 0.632.
TEST(QcStats, ValueFiguresAndCpkAgainstTheLimitsGiven) {
  // 1..5: mean 3, sample sd sqrt(2.5) = 1.5811.
  const std::vector<double> samples = {1, 2, 3, 4, 5};
  const struct {
    double lower, upper;
    double cpk;  // NaN: none
  } cases[] = {
      {0, 9, 3 / (3 * std::sqrt(2.5))},       // the nearer limit, the lower one
      {-6, 5, 2 / (3 * std::sqrt(2.5))},      // the upper one
      {kNone, 10, 7 / (3 * std::sqrt(2.5))},  // one-sided
      {4, kNone, -1 / (3 * std::sqrt(2.5))},  // a mean outside its limit: negative
      {kNone, kNone, kNone},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.lower) + " " + std::to_string(c.upper));
    const QcValueStats v = ValueStats("x", samples, c.lower, c.upper);
    EXPECT_EQ(v.n, 5);
    EXPECT_DOUBLE_EQ(v.mean, 3);
    EXPECT_NEAR(v.sd, 1.58113883, 1e-8);
    EXPECT_EQ(v.min, 1);
    EXPECT_EQ(v.max, 5);
    if (std::isnan(c.cpk))
      EXPECT_TRUE(std::isnan(v.cpk));
    else
      EXPECT_NEAR(v.cpk, c.cpk, 1e-12);
  }
  // One sample has no spread, and no Cpk; none has nothing.
  const QcValueStats one = ValueStats("x", {4}, 0, 9);
  EXPECT_EQ(one.n, 1);
  EXPECT_TRUE(std::isnan(one.sd) && std::isnan(one.cpk));
  EXPECT_TRUE(std::isnan(ValueStats("x", {}, 0, 9).mean));
}

TEST(QcStats, UnitsGiveTheYieldAndEachValueWithTheJobsWindows) {
  QcJob job;
  job.fsLimits = true, job.fsLower = 30, job.fsUpper = 40;
  std::vector<QcUnitRecord> units(4);
  const double fs[] = {34, 35, 36, 37};
  for (int i = 0; i < 4; ++i) {
    units[i].fs = fs[i];
    units[i].verdict = i == 2 ? "FAIL" : "PASS";
    // The margins -1, 0, 1 and 2 have mean 0.5 and the same spread as the Fs values, sqrt(5/3).
    units[i].worstMargin = i - 1.0;
  }
  units[3].polarity = 1.0;
  // The two samples have mean 1 and variance (0.25 + 0.25) / 1 = 0.5; the units left at their
  // default must not enter either figure.
  units[1].rubBuzz = 0.5, units[3].rubBuzz = 1.5;
  job.rubBuzz.on = true, job.rubBuzz.upperPercent = 2;
  const QcStats s = ComputeQcStats(job, units);
  EXPECT_EQ(s.units, 4);
  EXPECT_EQ(s.passed, 3);
  EXPECT_DOUBLE_EQ(s.yieldPercent, 75.0);
  ASSERT_EQ(s.values.size(), 6u);
  EXPECT_EQ(s.values[0].name, "fs_hz");
  // The mean 35.5 lies 5.5 above the lower limit and 4.5 below the upper one, so the upper one
  // decides. The squared deviations sum to 5, over n - 1 = 3.
  EXPECT_NEAR(s.values[0].cpk, 4.5 / (3 * std::sqrt(5.0 / 3)), 1e-12);
  EXPECT_TRUE(std::isnan(s.values[1].cpk)) << "no Qts window in the job";
  EXPECT_EQ(s.values[3].name, "worst_margin_pct");
  EXPECT_NEAR(s.values[3].cpk, 0.5 / (3 * std::sqrt(5.0 / 3)), 1e-12) << "above a margin of 0";
  EXPECT_EQ(s.values[4].name, "rub_buzz_pct");
  EXPECT_EQ(s.values[4].n, 2) << "only the units that checked it";
  EXPECT_NEAR(s.values[4].cpk, (2 - 1.0) / (3 * std::sqrt(0.5)), 1e-12) << "below QCRBUPPER";
  EXPECT_EQ(s.values[5].name, "polarity");
  EXPECT_EQ(s.values[5].n, 1) << "only the units that checked it";
}

TEST(QcStats, HistogramBinsHoldEverySample) {
  const std::vector<double> samples = {0, 0.5, 1, 2.5, 9.99, 10, -3, 12};
  // The bins are 2 wide. Samples outside the range go to the end bins: -3 joins 0, 0.5 and 1 in
  // the first, while 10 and 12 join 9.99 in the last.
  EXPECT_EQ(Histogram(samples, 0, 10, 5), (std::vector<int>{4, 1, 0, 0, 3}));
  EXPECT_EQ(Histogram(samples, 5, 5, 3), (std::vector<int>{8, 0, 0})) << "no width: the first";
}

}  // namespace
