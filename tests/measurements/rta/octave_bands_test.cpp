#include "measurements/rta/octave_bands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "measurements/rta/rta_analysis.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// Class-1 limits of fractional-octave filters (IEC 61260, the first edition's figures, which are
// the tighter): relative gain in dB at the octave filter's breakpoints G^p above mid-band, the
// last band-edge value just inside and just outside the edge. For 1/b octave the breakpoint Ω1
// of the octave moves to 1 + (G^(1/2b) - 1) / (G^(1/2) - 1) (Ω1 - 1), and below mid-band to its
// reciprocal.
struct Limit {
  double power;  // of G
  double upper, lower;
};
constexpr Limit kClass1[] = {
    {0, 0.3, -0.3},          {1.0 / 8, 0.3, -0.4},      {1.0 / 4, 0.3, -0.6}, {3.0 / 8, 0.3, -1.3},
    {0.5 - 1e-9, 0.3, -5.0}, {0.5 + 1e-9, -2.0, -kInf}, {1, -17.5, -kInf},    {2, -42.0, -kInf},
    {3, -61.0, -kInf},       {4, -70.0, -kInf},
};

double Breakpoint(double power, int fraction) {
  const double g = kOctaveRatio;
  return 1 +
         (std::pow(g, 1.0 / (2 * fraction)) - 1) / (std::sqrt(g) - 1) * (std::pow(g, power) - 1);
}

TEST(OctaveBands, EveryBandOfEveryFractionStaysInsideTheClass1Limits) {
  for (double rate : {48000.0, 51200.0, 44100.0})
    for (int fraction : {1, 3, 6, 12, 24}) {
      const std::vector<OctaveBand> bands = OctaveBands(fraction, rate);
      ASSERT_FALSE(bands.empty());
      for (const OctaveBand& band : bands)
        for (const Limit& limit : kClass1)
          for (bool above : {true, false}) {
            const double omega = Breakpoint(limit.power, fraction);
            const double hz = above ? band.exact * omega : band.exact / omega;
            if (hz >= rate / 2) continue;  // the filter passes nothing there
            const double db = 10 * std::log10(std::max(BandPowerGain(band, rate, hz), 1e-300));
            EXPECT_LE(db, limit.upper) << fraction << " band " << band.nominal << " at " << hz;
            EXPECT_GE(db, limit.lower) << fraction << " band " << band.nominal << " at " << hz;
          }
    }
}

TEST(OctaveBands, CentresAreBase10AndNamedAsTheSeriesNamesThem) {
  const std::vector<OctaveBand> thirds = OctaveBands(3, 48000);
  ASSERT_EQ(thirds.size(), 30u) << "25 Hz to 20 kHz";
  const double names[] = {25,   31.5, 40,   50,   63,   80,   100,   125,   160,   200,
                          250,  315,  400,  500,  630,  800,  1000,  1250,  1600,  2000,
                          2500, 3150, 4000, 5000, 6300, 8000, 10000, 12500, 16000, 20000};
  for (size_t i = 0; i < thirds.size(); ++i) {
    EXPECT_EQ(thirds[i].nominal, names[i]);
    EXPECT_NEAR(thirds[i].exact, 1000 * std::pow(10.0, (double(i) - 16) / 10), 1e-9);
    EXPECT_NEAR(thirds[i].upper / thirds[i].lower, std::pow(10.0, 0.1), 1e-12);
  }
  const std::vector<OctaveBand> octaves = OctaveBands(1, 48000);
  ASSERT_EQ(octaves.size(), 10u);
  EXPECT_EQ(octaves.front().nominal, 31.5);
  EXPECT_EQ(octaves.back().nominal, 16000);
  // Even fractions straddle 1 kHz: half a band either side.
  const std::vector<OctaveBand> sixths = OctaveBands(6, 48000);
  bool straddles = false;
  for (const OctaveBand& b : sixths)
    straddles |= std::fabs(b.exact - 1000 * std::pow(kOctaveRatio, 1.0 / 12)) < 1e-9;
  EXPECT_TRUE(straddles);
  EXPECT_EQ(OctaveBands(24, 48000).size(), 232u) << "9.65 octaves";
  // A low rate drops the bands whose top edge it cannot reach.
  EXPECT_EQ(OctaveBands(3, 16000).back().nominal, 6300);
}

TEST(RtaAnalyzer, ABandPassesATonesPowerTimesItsFilterGain) {
  // Tones on bins of a periodic block: each band reads the tone's mean square times the band
  // filter's gain at the tone's frequency.
  const double rate = 48000;
  const size_t n = 16384;
  RtaAnalyzer rta({3, 1, RtaAveraging::Linear}, rate, n, true);
  for (size_t bin : {85u, 341u, 400u, 1365u, 5461u}) {
    const double hz = rate * double(bin) / double(n);
    std::vector<double> block(n);
    for (size_t i = 0; i < n; ++i)
      block[i] = 2.0 * std::cos(2 * std::numbers::pi * double(bin * i % n) / double(n));
    rta.Reset();
    rta.Add(block.data());
    for (size_t b = 0; b < rta.Bands().size(); ++b) {
      const double expected = 2.0 * BandPowerGain(rta.Bands()[b], rate, hz);
      EXPECT_NEAR(rta.Average()[b], expected, 1e-9 * 2.0 + 1e-6 * expected)
          << hz << " Hz in band " << rta.Bands()[b].nominal;
    }
  }
}

TEST(RtaAnalyzer, AveragesAreLinearOverNOrExponentialAndThePeakHolds) {
  const double rate = 48000;
  const size_t n = 4096;
  std::vector<double> loud(n), quiet(n);
  for (size_t i = 0; i < n; ++i) {
    loud[i] = 2 * std::sin(2 * std::numbers::pi * double(85 * i % n) / double(n));
    quiet[i] = loud[i] / 2;
  }
  RtaAnalyzer linear({1, 2, RtaAveraging::Linear}, rate, n, true);
  RtaAnalyzer exponential({1, 2, RtaAveraging::Exponential}, rate, n, true);
  for (RtaAnalyzer* r : {&linear, &exponential}) {
    r->Add(loud.data());
    r->Add(quiet.data());
    r->Add(quiet.data());
  }
  size_t band = 0;
  for (size_t b = 0; b < linear.Bands().size(); ++b)
    if (linear.Last()[b] > linear.Last()[band]) band = b;
  const double p = linear.Peak()[band];  // the loud block
  EXPECT_NEAR(linear.Average()[band], (p + p / 4) / 2, 1e-9 * p) << "the first N blocks";
  EXPECT_TRUE(linear.Done());
  // Exponential with N = 2: each block moves the average half way.
  EXPECT_NEAR(exponential.Average()[band], ((p + (p / 4 - p) / 2) + p / 4) / 2, 1e-9 * p);
  EXPECT_NEAR(linear.Last()[band], p / 4, 1e-9 * p);
  EXPECT_NEAR(exponential.Peak()[band], p, 1e-12 * p);
}

TEST(RtaAnalyzer, PeriodicPinkNoiseReadsFlatInThirdOctaves) {
  // Pink noise laid out line by line (equal power per octave), one period per block.
  const double rate = 48000;
  const size_t n = 16384;
  std::vector<std::complex<double>> bins(n);
  for (size_t k = 1; k < n / 2; ++k) {
    const double hz = rate * double(k) / double(n);
    bins[k] = std::polar(1 / std::sqrt(hz), 2.0 * double(k * k % 97));
    bins[n - k] = std::conj(bins[k]);
  }
  ComplexFft(n).Inverse(bins.data());
  std::vector<double> block(n);
  for (size_t i = 0; i < n; ++i) block[i] = bins[i].real();
  RtaAnalyzer rta({3, 1, RtaAveraging::Linear}, rate, n, true);
  rta.Add(block.data());
  double reference = 0;
  for (size_t b = 0; b < rta.Bands().size(); ++b)
    if (rta.Bands()[b].nominal == 1000) reference = BandLevelDb(rta.Average()[b], 1);
  for (size_t b = 0; b < rta.Bands().size(); ++b)
    if (rta.Bands()[b].nominal >= 160) {  // bands of a dozen lines and more
      EXPECT_NEAR(BandLevelDb(rta.Average()[b], 1), reference, 0.5) << rta.Bands()[b].nominal;
    }
}

}  // namespace
