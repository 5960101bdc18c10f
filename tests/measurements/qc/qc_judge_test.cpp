// Judging a unit: the limits the tolerance table puts around the reference, and the verdict
// with its worst margin for curves inside and outside them and for Fs and Qts windows.
#include "measurements/qc/qc_judge.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "dsp/numeric.h"
#include "measurements/qc/qc_polarity.h"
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

// The golden unit's own curve, the same curve lifted or lowered where the table is tight
// (1.5 ohms from 200 Hz), a resistor without a resonance, and a window that shuts the golden
// unit out: each verdict with where it is worst.
TEST_F(QcFiles, TheVerdictNamesWhereTheUnitIsWorst) {
  InitNumeric();
  QcJob good;
  ASSERT_TRUE(ParseQcJob(GoodJob(), "LINE.STP", "", good).empty());
  const struct {
    const char* what;
    float ohmsAbove200Hz;  // added to the real part from 200 Hz
    bool resistor;         // 8 ohms flat instead of the curve
    float fsUpper;         // 0 keeps the job's window
    bool pass;
    const char* worst;  // the start of worstWhere
  } cases[] = {
      {"the golden unit", 0, false, 0, true, ""},
      {"lifted", 3.0f, false, 0, false, "Z upper"},
      {"lowered", -3.0f, false, 0, false, "Z lower"},
      {"Fs above its window", 0, false, 36.0f, false, "Fs upper"},
      {"no resonance", 0, true, 0, false, "resonance"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QcJob job = good;
    if (c.fsUpper > 0) job.fsUpper = c.fsUpper;
    static ImpedanceCurve curve;
    std::memcpy(curve, good.reference, sizeof curve);
    for (int i = 0; i < kCurvePoints && curve[i].Frequency > 0.0f; ++i) {
      if (c.resistor) curve[i].Re = 8.0f, curve[i].Im = 0.0f;
      if (curve[i].Frequency >= 200.0f) curve[i].Re += c.ohmsAbove200Hz;
    }
    const QcUnitResult r = JudgeUnit(job, curve);
    EXPECT_EQ(r.pass, c.pass);
    EXPECT_EQ(r.resonanceFound, !c.resistor);
    EXPECT_EQ(r.worstWhere.rfind(c.worst, 0), 0u) << r.worstWhere;
    EXPECT_EQ(r.worstMargin >= 0.0f, c.pass) << r.worstMargin;
    EXPECT_FLOAT_EQ(r.re, 6.2f);
  }
}

// The rub-and-buzz figures against the job's limits, on a unit that passed its impedance (worst
// margin 20 %) or failed it: the figure goes in, and the worse margin decides where.
TEST(QcRubBuzz, TheWorstOfTheLimitsDecidesTheVerdict) {
  QcRubBuzzTest test;
  test.upperPercent = 2.0f;
  const struct {
    const char* what;
    QcRubBuzzFigures figures;
    float crestUpper;  // 0 keeps the job without a crest limit
    bool impedancePassed;
    bool pass;
    const char* worst;
    float margin;
  } cases[] = {
      {"clean", {0.5f, 40.0f, 3.0f, 50.0f, 11}, 0, true, true, "Z upper 34.5 Hz", 20.0f},
      {"close to the limit",
       {1.8f, 40.0f, 3.0f, 50.0f, 11},
       0,
       true,
       true,
       "rub and buzz 40.0 Hz",
       10.0f},
      {"rubs", {9.0f, 39.8f, 3.0f, 50.0f, 11}, 0, true, false, "rub and buzz 39.8 Hz", -350.0f},
      {"buzzes: crest above its limit",
       {0.5f, 40.0f, 6.0f, 63.0f, 11},
       4.0f,
       true,
       false,
       "crest 63.0 Hz",
       -50.0f},
      {"failed before, clean",
       {0.5f, 40.0f, 3.0f, 50.0f, 11},
       0,
       false,
       false,
       "Z upper 34.5 Hz",
       -5.0f},
      {"no point measured", {0.0f, 0.0f, 0.0f, 0.0f, 0}, 0, true, false, "rub and buzz", -100.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QcRubBuzzTest t = test;
    if (c.crestUpper > 0) t.crestUpper = c.crestUpper;
    QcUnitResult r;
    r.pass = c.impedancePassed;
    r.worstMargin = c.impedancePassed ? 20.0f : -5.0f;
    r.worstWhere = "Z upper 34.5 Hz";
    JudgeRubBuzz(t, c.figures, r);
    EXPECT_EQ(r.pass, c.pass);
    EXPECT_EQ(r.worstWhere, c.worst);
    EXPECT_NEAR(r.worstMargin, c.margin, 1e-3);
    EXPECT_EQ(r.rubBuzz.has_value(), c.figures.points > 0);
    EXPECT_EQ(r.thd.has_value(), c.figures.points > 0);
    if (r.rubBuzz) {
      EXPECT_FLOAT_EQ(*r.rubBuzz, c.figures.percent);
    }
  }
}

// The sign of a captured period: a woofer's sound of a positive pulse (a sharp positive lobe, a
// long shallow undershoot of the same area, a weaker reflection), the same inverted, on a DC
// offset, and one too faint to be heard.
TEST(QcPolarity, TheLargestLobeGivesTheSign) {
  auto heard = [](double scale, int offset) {
    std::vector<int16_t> p(2000, int16_t(offset));
    for (int j = 0; j < 40; ++j)
      p[size_t(100 + j)] += int16_t(scale * 10000 * std::sin(j * 3.14159 / 40));
    for (int j = 0; j < 1600; ++j)
      p[size_t(140 + j)] -= int16_t(scale * 10000 * 40 * 2 / 3.14159 / 1600);
    for (int j = 0; j < 40; ++j)
      p[size_t(300 + j)] += int16_t(scale * 4000 * std::sin(j * 3.14159 / 40));
    return p;
  };
  const struct {
    const char* what;
    double scale;
    int offset, sign;
  } cases[] = {
      {"right", 1.0, 0, 1},
      {"reversed", -1.0, 0, -1},
      {"right on an offset", 1.0, 3000, 1},
      {"reversed on an offset", -1.0, -3000, -1},
      {"no sound", 0.01, 0, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PulsePolarity(heard(c.scale, c.offset), 300), c.sign) << c.what;
  EXPECT_EQ(PulsePolarity({}, 300), 0);
}

}  // namespace
