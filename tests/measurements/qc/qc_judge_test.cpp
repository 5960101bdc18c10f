// Judging a unit: the limits the tolerance table puts around the reference, and the verdict
// with its worst margin for curves inside and outside them and for Fs and Qts windows.
#include "measurements/qc/qc_judge.h"

#include <gtest/gtest.h>

#include <cmath>

#include "qc_fixture.h"

namespace {

using namespace qc_test;

TEST_F(QcFiles, LimitsFollowTheTableOnALogarithmicAxis) {
  QcJob job;
  ASSERT_TRUE(ParseQcJob(GoodJob(), "LINE.STP", "", job).empty());
  float up, lo;
  EXPECT_FALSE(QcLimitsAt(job, 15.0f, 10.0f, up, lo));  // on the table's first row: not judged
  EXPECT_FALSE(QcLimitsAt(job, 1500.0f, 10.0f, up, lo));
  ASSERT_TRUE(QcLimitsAt(job, 45.0f, 20.0f, up, lo));
  EXPECT_FLOAT_EQ(up, 32.0f);
  EXPECT_FLOAT_EQ(lo, 8.0f);
  // Half-way between 60 and 200 Hz on the logarithmic axis: half-way between 12 and 1.5 ohms.
  ASSERT_TRUE(QcLimitsAt(job, std::sqrt(60.0f * 200.0f), 10.0f, up, lo));
  EXPECT_NEAR(up, 10.0f + 6.75f, 1e-4);
  EXPECT_NEAR(lo, 10.0f - 6.75f, 1e-4);
}

}  // namespace
