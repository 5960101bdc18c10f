/*
 * Checks that impedance curves survive being written to a ZMA text file and read back, and that
 * text from elsewhere is parsed, resampled or refused as expected. Text whose points already lie
 * on a sweep grid keeps its points; other text is interpolated onto the 1/48-octave grid within
 * its own range. Curves end at the first point with frequency zero, which the tests use to count
 * and walk the result. Refused text must give an exact reason and leave the first point's real
 * part in the caller's curve unchanged.
 */
#include "impedance/zma.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "curve_file_bytes.h"
#include "graph_fixture.h"
#include "platform/dos.h"

namespace {

using graph_test::FillSweep;
using graph_test::SpeakerImpedance;

// The result lies between -180 and 180 degrees, so phases on either side of the wrap come back
// with opposite signs.
double Degrees(std::complex<double> z) {
  return std::arg(z) * 180.0 / 3.14159265358979323846;
}

// Both curves start zero-filled and are new for each test, so no points carry over from one test
// to the next.
class ZmaTest : public test_support::CurveFileTest {
 protected:
  ImpedanceCurve curve_ = {};
  ImpedanceCurve back_ = {};
};

TEST_F(ZmaTest, WrittenCurveReadsBackWithinPrintPrecision) {
  const int points =
      FillSweep(curve_, FrequencyStepRatios[2], [](double f) { return SpeakerImpedance(f); });
  ASSERT_EQ(points, 133);  // 1/12 octave from 10 Hz to 20 kHz
  // The mode, the reference and the six date and time fields show up in the header compared below;
  // -3.0 and 51200 do not.
  const MeasurementConditions conditions = {1, 1000.0f, -3.0f, 51200, 2026, 12, 24, 6, 16, 15};
  // The comment is padded with blanks as a fixed-width field; the header must show it trimmed.
  char comment[51] = "closed box                                      ";
  ASSERT_TRUE(WriteZmaFile("W.ZMA", curve_, "WOOFER", comment, conditions));
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(dos::ReadFile("W.ZMA", bytes));
  const std::string text(bytes.begin(), bytes.end());
  // The comparison stops before the column titles. If that line were absent, find would return
  // npos, the whole text would be compared and the check would fail.
  EXPECT_EQ(text.substr(0, text.find("\r\n* Freq")),
            "* VARO impedance curve\r\n"
            "* Name: WOOFER\r\n"
            "* Comment: closed box\r\n"
            "* Mode: Constant I, reference 1000.00 ohms\r\n"
            "* Date: 2026-12-24 06:16:15");
  EXPECT_NE(text.find("\r\n10.0000 "), std::string::npos);

  ASSERT_TRUE(ImportZmaFile("W.ZMA", back_));
  for (int i = 0; i < points; ++i) {
    const std::complex<double> a(curve_[i].Re, curve_[i].Im), b(back_[i].Re, back_[i].Im);
    // 5e-5 is half a unit of the fourth printed decimal; the relative part covers float rounding,
    // about 0.002 Hz at 20 kHz.
    EXPECT_NEAR(back_[i].Frequency, curve_[i].Frequency, 5e-5 + 1e-7 * curve_[i].Frequency) << i;
    EXPECT_NEAR(std::abs(b), std::abs(a), 5e-6 + 1e-6 * std::abs(a)) << i;
    EXPECT_NEAR(Degrees(b), Degrees(a), 1e-4) << i;
  }
  // The end mark right after the last point shows that the rounded frequencies were still
  // recognised as a sweep grid; resampling to 1/48 octave would have given more points.
  EXPECT_EQ(back_[points].Frequency, 0.0f);
}

// 900 points from 5 Hz to 25 kHz: more than a curve holds, so they are resampled onto the
// 1/48-octave sweep frequencies from 10 Hz to 19953 Hz.
TEST_F(ZmaTest, LongFileIsResampledOntoTheFinestGrid) {
  // Both comment signs and a single line of column titles have to be skipped before the data.
  std::string text = "# measured elsewhere\n; f ohm deg\nFreq, Ohm, Phase\n";
  for (int i = 0; i < 900; ++i) {
    const double f = 5.0 * std::pow(5000.0, i / 899.0);
    const std::complex<double> z = SpeakerImpedance(f);
    char line[96];
    std::snprintf(line, sizeof line, "%.6f,%.6f,%.6f\n", f, std::abs(z), Degrees(z));
    text += line;
  }
  ASSERT_TRUE(ParseZmaText(text, back_));
  int n = 0;
  float f = 10.0f;
  for (; back_[n].Frequency != 0.0f; ++n, f = f * FrequencyStepRatios[0]) {
    // The match is exact, so the parser has to reach the same floats as this repeated
    // multiplication; computing each frequency from a power could differ in the last bit.
    ASSERT_EQ(back_[n].Frequency, f) << n;
    const std::complex<double> want = SpeakerImpedance(f), got(back_[n].Re, back_[n].Im);
    EXPECT_NEAR(std::abs(got), std::abs(want), 2e-3 * std::abs(want)) << f;
    EXPECT_NEAR(Degrees(got), Degrees(want), 0.3) << f;
  }
  // The 528 steps from 10 to 19953 Hz span 3.3 decades, so one step is about 1/160 of a decade.
  EXPECT_EQ(n, 529);
  EXPECT_NEAR(back_[n - 1].Frequency, 19953.1f, 0.5f);
}

TEST_F(ZmaTest, ShortFileOffTheGridIsResampledWithinItsRange) {
  // 50 points evenly spaced from 100 to 1000 Hz (on no logarithmic grid), tabs between.
  std::string text;
  for (int i = 0; i < 50; ++i) {
    const double f = 100.0 + i * (900.0 / 49.0);
    char line[96];
    std::snprintf(line, sizeof line, "%.4f\t%.4f\t%.4f\r\n", f, 8.0 + f / 100.0, -10.0);
    text += line;
  }
  ASSERT_TRUE(ParseZmaText(text, back_));
  // The sweep's 1/48-octave frequencies between 100 and 1000 Hz.
  std::vector<float> grid;
  // The small margins keep 100 and 1000 Hz in the list when the running product has rounded
  // slightly past them.
  for (float f = 10.0f; f <= 1000.001f; f = f * FrequencyStepRatios[0])
    if (f >= 99.9999f) grid.push_back(f);
  ASSERT_GE(grid.size(), 160u);
  int n = 0;
  while (back_[n].Frequency != 0.0f) ++n;
  ASSERT_EQ(n, static_cast<int>(grid.size()));
  for (int i = 0; i < n; ++i) {
    EXPECT_EQ(back_[i].Frequency, grid[i]);
    // The error is largest in the widest gap on the log scale, the first one, from 100 to 118.37
    // Hz. At its geometric middle, 108.80 Hz, a straight line in log f gives 9.0918 ohms instead
    // of 9.0880, which is 0.0039 off and within the 0.005 allowed.
    const std::complex<double> z(back_[i].Re, back_[i].Im);
    // Linear in f between the points, so interpolation in log f is off by a little.
    EXPECT_NEAR(std::abs(z), 8.0 + back_[i].Frequency / 100.0, 5e-3) << back_[i].Frequency;
    EXPECT_NEAR(Degrees(z), -10.0, 1e-4);
  }
}

TEST_F(ZmaTest, PhaseWrapIsInterpolatedTheShortWay) {
  // Off the grid: 11 Hz and 13 Hz with phases of 170 and -170 degrees; halfway lies 180.
  ASSERT_TRUE(ParseZmaText("11 2 170\n13 2 -170\n", back_));
  for (int i = 0; back_[i].Frequency != 0.0f; ++i) {
    // Plain averaging of 170 and -170 would pass through 0. On the short way the phase may be
    // reported as 175 or as -175, hence the absolute value below.
    const double phase = Degrees({back_[i].Re, back_[i].Im});
    EXPECT_GT(std::fabs(phase), 169.9) << back_[i].Frequency;
  }
}

// Phases many turns apart unwrap in one step each, to the same curve as their plain values;
// ones far beyond any turn (where 360 degrees is below their precision) end too.
TEST_F(ZmaTest, PhasesManyTurnsOffUnwrapAtOnce) {
  ASSERT_TRUE(ParseZmaText("11 2 10\n13 2 20\n", curve_));
  // 7220 is 20 full turns plus 20 degrees, so both texts describe the same two points.
  ASSERT_TRUE(ParseZmaText("11 2 10\n13 2 7220\n", back_));
  for (int i = 0; curve_[i].Frequency != 0.0f; ++i) {
    EXPECT_NEAR(back_[i].Re, curve_[i].Re, 1e-5) << curve_[i].Frequency;
    EXPECT_NEAR(back_[i].Im, curve_[i].Im, 1e-5) << curve_[i].Frequency;
  }
  for (const char* text : {"20 7.1 201533333333333\n100 12 630\n", "20 7.1 1e30\n100 12 -1e30\n"}) {
    // Refusing such phases is allowed too; what matters is that parsing ends. Taking 360 from 1e30
    // leaves it unchanged, so a loop removing one turn at a time would never finish.
    if (!ParseZmaText(text, back_)) continue;
    for (int i = 0; back_[i].Frequency != 0.0f; ++i)
      EXPECT_TRUE(std::isfinite(back_[i].Re) && std::isfinite(back_[i].Im)) << text;
  }
}

TEST_F(ZmaTest, FileOnASweepGridIsTakenAsItIs) {
  // 1/3-octave points from 125.9 Hz, as a sweep started at 150 Hz writes them.
  std::string text = "* a coarse sweep\n";
  float f = 10.0f;
  // Eleven steps of the coarse ratio lead from 10 Hz to 125.89 Hz, so a file may begin partway up
  // the grid.
  for (int k = 0; k < 11; ++k) f = f * FrequencyStepRatios[4];
  const float first = f;
  for (int i = 0; i < 10; ++i, f = f * FrequencyStepRatios[4]) {
    char line[64];
    std::snprintf(line, sizeof line, "%.4f 5 45\n", static_cast<double>(f));
    text += line;
  }
  ASSERT_TRUE(ParseZmaText(text, back_));
  EXPECT_NEAR(back_[0].Frequency, first, 1e-3);
  EXPECT_NEAR(back_[0].Frequency, 125.89f, 0.01f);
  EXPECT_NEAR(back_[0].Re, 5.0 * std::cos(3.14159265358979 / 4), 1e-6);
  EXPECT_NE(back_[9].Frequency, 0.0f);
  // Ten points in, ten points out: resampling to 1/48 octave would have put 15 more between each
  // pair.
  EXPECT_EQ(back_[10].Frequency, 0.0f);
}

struct BadFile {
  const char* what;
  const char* text;
  const char* reason;
};

class BadZma : public ZmaTest, public ::testing::WithParamInterface<BadFile> {};

TEST_P(BadZma, IsRefusedWithAClearReason) {
  // Recognisable values, so that a parser writing into the curve before it has accepted the whole
  // text is noticed.
  curve_[0] = {1.0f, 2.0f, 3.0f};
  const FileCheck check = ParseZmaText(GetParam().text, curve_);
  EXPECT_FALSE(check);
  EXPECT_EQ(check.reason, GetParam().reason) << GetParam().what;
  EXPECT_EQ(curve_[0].Re, 1.0f) << "the curve stays as it was";
}

INSTANTIATE_TEST_SUITE_P(
    Zma, BadZma,
    ::testing::Values(
        BadFile{"empty", "", "no data lines"},
        BadFile{"comments only", "* name\n# more\n\n; end\n", "no data lines"},
        BadFile{"two columns", "* x\n100 8\n",
                "line 2: 2 columns; three are expected (frequency, "
                "ohms, degrees)"},
        BadFile{"four columns", "100 8 0\n200 8 0 1\n",
                "line 2: 4 columns; three are expected (frequency, ohms, degrees)"},
        BadFile{"a word", "100 8 0\n200 eight 0\n", "line 2: \"eight\" is not a number"},
        BadFile{"not finite", "100 nan 0\n", "line 1: \"nan\" is not a number"},
        BadFile{"two title lines", "Freq Ohm Deg\nHz Ohm Deg\n100 8 0\n",
                "line 2: \"Hz\" is not a number"},
        BadFile{"falling", "100 8 0\n200 8 0\n150 8 0\n", "line 3: the frequency does not rise"},
        BadFile{"repeated", "100 8 0\n100 8 0\n", "line 2: the frequency does not rise"},
        BadFile{"zero frequency", "0 8 0\n", "line 1: the frequency is not positive"},
        BadFile{"negative magnitude", "100 -8 0\n", "line 1: the magnitude is negative"},
        BadFile{"above the grid", "21000 8 0\n30000 8 0\n",
                "the curve covers no frequency of the 1/48-octave grid (10-20000 Hz)"},
        BadFile{"one point off the grid", "1234 8 0\n",
                "the curve covers no frequency of the 1/48-octave grid (10-20000 Hz)"}));

TEST_F(ZmaTest, MissingFileIsNamed) {
  const FileCheck check = ImportZmaFile("NONE.ZMA", curve_);
  EXPECT_FALSE(check);
  EXPECT_EQ(check.reason, "cannot read NONE.ZMA");
}

}  // namespace
