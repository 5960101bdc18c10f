// The reverberation analysis against decays made to order: noise under an exponential envelope,
// with and without a background, in octave and third-octave bands.
#include "measurements/rt60/rt60_analysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <vector>

#include "measurements/rt60/rt60_decays.h"

namespace {

using rt60_testing::Decay;
using rt60_testing::DecayingNoise;

// An exact decay: every band's times are its T60 (EDT a little longer in the lower bands, where
// the filter's own build-up takes part of the first 10 dB).
TEST(Rt60Analysis, AnExactDecayGivesItsReverberationTimeInEveryBand) {
  struct Case {
    double t60, rate;
    Rt60Bands bands;
  } cases[] = {{0.3, 48000, Rt60Bands::Octave}, {1.0, 48000, Rt60Bands::Octave},
               {2.5, 48000, Rt60Bands::Octave}, {1.0, 44100, Rt60Bands::Third},
               {0.5, 12800, Rt60Bands::Third},  {0.8, 96000, Rt60Bands::Octave}};
  for (const Case& c : cases) {
    const Rt60Result r =
        AnalyseRt60(rt60_testing::DecayingModes(c.rate, 3.0, c.t60), c.rate, c.bands);
    ASSERT_EQ(r.band.size(), Rt60Centres(c.bands, c.rate).size());
    for (const Rt60Band& b : r.band) {
      // The band-pass rings for a few periods of its bandwidth; where that is no longer short
      // beside the decay, the filter's own decay takes part.
      const double bandwidth = b.centreHz * (c.bands == Rt60Bands::Octave ? 0.7071 : 0.2316);
      if (bandwidth * c.t60 < 50.0) continue;
      SCOPED_TRACE(testing::Message()
                   << "T60 " << c.t60 << " s at " << c.rate << " Hz, band " << b.centreHz << " Hz");
      ASSERT_TRUE(b.t20.valid && b.t30.valid && b.edt.valid);
      EXPECT_NEAR(b.t30.seconds, c.t60, 0.01 * c.t60);
      EXPECT_NEAR(b.t20.seconds, c.t60, 0.01 * c.t60);
      if (bandwidth * c.t60 >= 100.0) {
        EXPECT_NEAR(b.edt.seconds, c.t60, 0.1 * c.t60);
      }
      EXPECT_LT(b.t30.r, -0.998);
      EXPECT_FALSE(b.TooShortForT30());
    }
  }
}

TEST(Rt60Analysis, TheBandsAreTheNominalCentresBelowTheRate) {
  EXPECT_EQ(Rt60Centres(Rt60Bands::Octave, 48000),
            (std::vector<double>{63, 125, 250, 500, 1000, 2000, 4000, 8000}));
  EXPECT_EQ(Rt60Centres(Rt60Bands::Octave, 12800),
            (std::vector<double>{63, 125, 250, 500, 1000, 2000, 4000}));
  const std::vector<double> thirds = Rt60Centres(Rt60Bands::Third, 48000);
  ASSERT_EQ(thirds.size(), 24u);
  EXPECT_EQ(thirds.front(), 50);
  EXPECT_EQ(thirds.back(), 10000);
  EXPECT_NEAR(Rt60ExactCentre(Rt60Bands::Third, 63), 63.0957, 1e-3);
  EXPECT_NEAR(Rt60ExactCentre(Rt60Bands::Octave, 8000), 7943.28, 1e-2);
}

// The band-pass: 0 dB at its centre, -3 dB at its edges, and a steep skirt an octave away.
TEST(Rt60Analysis, TheBandFilterPassesItsBandAlone) {
  const double fs = 48000;
  std::vector<double> impulse(1 << 16, 0.0);
  impulse[0] = 1.0;
  const double centre = Rt60ExactCentre(Rt60Bands::Octave, 1000);
  const std::vector<double> h = Rt60BandFilter(impulse, fs, Rt60Bands::Octave, centre);
  auto gainDb = [&](double hz) {
    std::complex<double> sum = 0.0;
    for (size_t i = 0; i < h.size(); ++i)
      sum += h[i] * std::polar(1.0, -2 * std::numbers::pi * hz * i / fs);
    return 20 * std::log10(std::abs(sum));
  };
  EXPECT_NEAR(gainDb(centre), 0.0, 0.01);
  EXPECT_NEAR(gainDb(centre / std::sqrt(1.99526)), -3.01, 0.05);
  EXPECT_NEAR(gainDb(centre * std::sqrt(1.99526)), -3.01, 0.05);
  EXPECT_LT(gainDb(centre * 4), -30.0);
  EXPECT_LT(gainDb(centre / 4), -30.0);
}

// An exact decay over a white background 60 dB below it at 1 kHz (the octaves below hear less
// of the background, those above more): the iteration stops the integration where the decay
// meets the background, so the times stay the decay's; integrated to the end, the background's
// energy would flatten the curve's end and lengthen them.
TEST(Rt60Analysis, TheNoiseFloorIsCutAtTheCrosspoint) {
  const double rate = 48000, t60 = 0.8;
  std::vector<double> h = rt60_testing::DecayingModes(rate, 3.0, t60);
  std::mt19937 gen(5);
  std::normal_distribution<double> normal(0.0, 0.00714);
  for (double& v : h) v += normal(gen);
  const Rt60Result r = AnalyseRt60(h, rate, Rt60Bands::Octave);
  for (const Rt60Band& b : r.band) {
    if (b.centreHz < 125) continue;
    SCOPED_TRACE(b.centreHz);
    const double rangeDb = 60.0 - 10 * std::log10(b.centreHz / 1000.0);
    EXPECT_NEAR(b.rangeDb, rangeDb, 2.0);
    EXPECT_NEAR(b.crossSec, rangeDb / 60.0 * t60, 0.05);
    ASSERT_TRUE(b.t30.valid);
    EXPECT_NEAR(b.t30.seconds, t60, 0.015 * t60);
    EXPECT_NEAR(b.t20.seconds, t60, 0.015 * t60);
  }
}

// The iteration on a broadband energy: the background (0.1 x 10^-3 rms, -80 dB) and a late decay
// of 60 dB in 0.8 s.
TEST(Rt60Analysis, LundebyFindsTheBackgroundAndTheLateDecay) {
  Decay d;
  d.t60 = 0.8;
  d.noiseDb = -60.0;
  const std::vector<double> h = DecayingNoise(d);
  std::vector<double> e(h.begin() + 480, h.end());
  for (double& v : e) v *= v;
  const NoiseFloor floor = LundebyFloor(e, d.rate);
  ASSERT_TRUE(floor.decays);
  EXPECT_NEAR(floor.noiseDb, -80.0, 0.5);
  EXPECT_NEAR(floor.lateSlopeDb * d.rate, -60.0 / 0.8, 0.1 * 60.0 / 0.8);
  EXPECT_NEAR(double(floor.cross) / d.rate, 0.8, 0.08);
}

TEST(Rt60Analysis, TooShortADecayIsSaidNotGuessed) {
  struct Case {
    double noiseDb;
    bool t20, t30;
  } cases[] = {{-40.0, true, false}, {-28.0, false, false}, {-12.0, false, false}};
  for (const Case& c : cases) {
    Decay d;
    d.noiseDb = c.noiseDb;
    const Rt60Result r = AnalyseRt60(DecayingNoise(d), d.rate, Rt60Bands::Octave);
    for (const Rt60Band& b : r.band) {
      if (b.centreHz < 250) continue;
      SCOPED_TRACE(testing::Message() << c.noiseDb << " dB, band " << b.centreHz);
      EXPECT_EQ(b.TooShortForT20(), !c.t20);
      EXPECT_EQ(b.TooShortForT30(), !c.t30);
      EXPECT_EQ(b.t20.valid, c.t20);
      EXPECT_EQ(b.t30.valid, c.t30);
      if (!b.t30.valid) {
        EXPECT_EQ(b.t30.seconds, 0.0);
      }
      if (c.t20) {
        EXPECT_NEAR(b.t20.seconds, 1.0, 0.08);
      }
    }
  }
}

// Clarity, definition and centre time of an exact decay, x = exp(-13.82 t / T60) the energy
// left at t: C = 10 log((1 - x) / x), D50 = 1 - x(50 ms), Ts = T60 / 13.82. Each band counts from
// its band-pass's delay on; from the broadband onset they would all come out late.
TEST(Rt60Analysis, EnergyRatiosFollowTheDecay) {
  for (double t60 : {0.4, 1.2}) {
    const Rt60Result r =
        AnalyseRt60(rt60_testing::DecayingModes(48000, 3.0, t60), 48000, Rt60Bands::Third);
    auto left = [&](double sec) { return std::exp(-13.815510557964274 * sec / t60); };
    auto clarity = [&](double sec) { return 10 * std::log10((1 - left(sec)) / left(sec)); };
    for (const Rt60Band& b : r.band) {
      if (b.centreHz < 500) continue;
      SCOPED_TRACE(testing::Message() << t60 << " s, band " << b.centreHz);
      EXPECT_NEAR(b.c50Db, clarity(0.05), 0.3);
      EXPECT_NEAR(b.c80Db, clarity(0.08), 0.3);
      EXPECT_NEAR(b.d50Percent, 100 * (1 - left(0.05)), 2.0);
      EXPECT_NEAR(b.tsSec, t60 / 13.815510557964274, 0.002);
    }
  }
}

TEST(Rt60Analysis, TheDecayCurveStartsAtZeroAndFalls) {
  const Rt60Result r =
      AnalyseRt60(rt60_testing::DecayingModes(48000, 3.0, 1.0), 48000, Rt60Bands::Octave);
  for (const Rt60Band& b : r.band) {
    ASSERT_GT(b.decayDb.size(), 2000u);
    EXPECT_NEAR(b.decayDb[0], 0.0, 1e-6);
    for (size_t i = 1; i < b.decayDb.size(); ++i) ASSERT_LE(b.decayDb[i], b.decayDb[i - 1]);
    // One second in, a decay of 1 s has fallen by 60 dB.
    EXPECT_NEAR(b.decayDb[1000], -60.0, 3.0) << b.centreHz;
  }
}

}  // namespace
