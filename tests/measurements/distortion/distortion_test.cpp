// The distortion measurement through the whole stack: a polynomial two-port's harmonics against
// the cos^n expansions by the stepped sine and by the log sweep, a hard clipper's against the
// clipped waveform worked out here, the residual of a linear bench, and the distortion files.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "measurements/bench_fixture.h"
#include "measurements/distortion/distortion_file.h"
#include "measurements/distortion/distortion_imd.h"
#include "measurements/distortion/distortion_log_sweep.h"
#include "measurements/distortion/distortion_measurement.h"
#include "modules/generator/generator_service.h"

namespace {

using test_support::MeasurementModules;
constexpr double kPi = std::numbers::pi;

// The two-port of the tests: every term present, the harmonics 25 to 65 dB down at 1 V.
constexpr std::array<double, 5> kA = {1.0, 0.1, 0.05, 0.02, 0.01};
constexpr const char* kPolynomial =
    "mode=network type=polynomial coefficients=1,0.1,0.05,0.02,0.01 ideal=yes";

// Harmonic amplitudes (peak, index = harmonic) for a sine of peak x through kA.
std::array<double, 6> Expansion(double x) {
  return {0,
          kA[0] * x + 0.75 * kA[2] * std::pow(x, 3) + 0.625 * kA[4] * std::pow(x, 5),
          0.5 * kA[1] * x * x + 0.5 * kA[3] * std::pow(x, 4),
          0.25 * kA[2] * std::pow(x, 3) + 5.0 / 16 * kA[4] * std::pow(x, 5),
          0.125 * kA[3] * std::pow(x, 4),
          kA[4] * std::pow(x, 5) / 16};
}

double Db(double ratio) {
  return 20 * std::log10(ratio);
}

DistortionCurve& Measure(DistortionMethod method, float startHz, float stopHz) {
  static DistortionCurve curve;
  DistortionSettings s;
  s.startHz = startHz;
  s.stopHz = stopHz;
  s.resolution = 1;
  s.method = method;
  MeasureDistortion(s, curve);
  return curve;
}

struct Tolerance {
  DistortionMethod method;
  float startHz, stopHz;
  double h2h3Db, h4h5Db;  // 0: not checked
  double thdShare;
  double fundamentalShare;
  int fewestPoints;
};

TEST_F(MeasurementModules, PolynomialHarmonicsAreTheCosinePowerExpansions) {
  const Tolerance cases[] = {
      {DistortionMethod::Stepped, 100.0f, 4000.0f, 0.2, 0.5, 0.02, 2e-3, 27},
      {DistortionMethod::LogSweep, 200.0f, 4000.0f, 0.5, 0.0, 0.0, 2e-2, 22},
  };
  for (const Tolerance& t : cases) {
    Start(kPolynomial);
    const std::array<double, 6> e = Expansion(GeneratorPeakVolts());
    const double thd = std::sqrt(e[2] * e[2] + e[3] * e[3] + e[4] * e[4] + e[5] * e[5]) / e[1];
    const DistortionCurve& curve = Measure(t.method, t.startHz, t.stopHz);
    int compared = 0;
    for (int i = 0; i < curve.count; ++i) {
      const DistortionPoint& p = curve.points[i];
      if (p.frequency < t.startHz || p.frequency > t.stopHz) continue;
      ++compared;
      EXPECT_NEAR(p.fundamentalVolts, e[1] / std::sqrt(2.0), t.fundamentalShare * e[1])
          << p.frequency;
      for (int h = 2; h <= 5; ++h) {
        const double tolerance = h <= 3 ? t.h2h3Db : h == 5 ? t.h4h5Db : 0.0;
        if (tolerance == 0.0) continue;
        ASSERT_NE(p.harmonics[h - 2], kNotMeasured) << p.frequency << " H" << h;
        EXPECT_NEAR(Db(p.harmonics[h - 2]), Db(e[size_t(h)] / e[1]), tolerance)
            << p.frequency << " H" << h;
      }
      if (t.thdShare > 0) {
        EXPECT_NEAR(p.thd / thd, 1.0, t.thdShare) << p.frequency;
        // No noise on an ideal board: all that is not the fundamental is the harmonics.
        EXPECT_NEAR(p.thdn / thd, 1.0, t.thdShare) << p.frequency;
      }
    }
    EXPECT_GE(compared, t.fewestPoints);
  }
}

TEST_F(MeasurementModules, HardClipperHarmonicsAreThoseOfTheClippedSine) {
  Start("mode=network type=clipper rail=0.5 ideal=yes");
  const DistortionCurve& curve = Measure(DistortionMethod::Stepped, 1000.0f, 1000.0f);
  // The grid's point at or below the start, then 1 kHz itself.
  ASSERT_EQ(curve.count, 2);
  const DistortionPoint& p = curve.points[1];
  ASSERT_FLOAT_EQ(p.frequency, 1000.0f);
  // 1 kHz at 51.2 kHz: 10 periods in 512 samples, each sample the sine clipped at 0.5 V.
  const double peak = GeneratorPeakVolts();
  std::vector<double> y(512);
  for (size_t j = 0; j < y.size(); ++j)
    y[j] = std::clamp(peak * std::sin(2 * kPi * 10 * double(j) / 512), -0.5, 0.5);
  auto harmonic = [&](int h) {
    std::complex<double> sum = 0;
    for (size_t j = 0; j < y.size(); ++j)
      sum += y[j] * std::polar(1.0, -2 * kPi * h * 10 * double(j) / 512);
    return std::abs(sum);
  };
  EXPECT_NEAR(p.fundamentalVolts, harmonic(1) * 2 / 512 / std::sqrt(2.0), 1e-3);
  for (int h : {3, 5, 7, 9})
    EXPECT_NEAR(Db(p.harmonics[h - 2]), Db(harmonic(h) / harmonic(1)), 0.05) << "H" << h;
  // A symmetric curve makes no even harmonics.
  for (int h : {2, 4, 6, 8}) EXPECT_LT(Db(p.harmonics[h - 2]), -90.0) << "H" << h;
  // Rub and buzz: H10 up to H25 (the last below half the rate) re the fundamental, and the crest
  // factor of the clipped sine less its first five harmonics.
  double high = 0;
  for (int h = 10; h <= 25; ++h) high += harmonic(h) * harmonic(h);
  EXPECT_NEAR(p.highHarmonics / (std::sqrt(high) / harmonic(1)), 1.0, 0.01);
  std::vector<double> residual = y;
  for (int h = 1; h <= 5; ++h) {
    std::complex<double> sum = 0;
    for (size_t j = 0; j < y.size(); ++j)
      sum += y[j] * std::polar(1.0, -2 * kPi * h * 10 * double(j) / 512);
    for (size_t j = 0; j < y.size(); ++j)
      residual[j] -= (2.0 / 512 * sum * std::polar(1.0, 2 * kPi * h * 10 * double(j) / 512)).real();
  }
  double peakResidual = 0, power = 0;
  for (double v : residual) peakResidual = std::max(peakResidual, std::fabs(v)), power += v * v;
  EXPECT_NEAR(p.residualCrest, peakResidual / std::sqrt(power / 512), 0.05);
  EXPECT_GT(p.residualCrest, 2.0) << "the residual of a clipper is peaky";
}

// The linear bench with the board's noise at 0 dB: what is left is the converters' rounding and
// the board's noise. One capture a point leaves the noise in a harmonic's bin up to about -98 dB
// re the fundamental; 16 averaged in step with the generator take every harmonic from 20 Hz to
// 20 kHz below -107 dB.
TEST_F(MeasurementModules, LinearBenchLeavesOnlyTheBoardsNoise) {
  Start("mode=loopback");
  static DistortionCurve curve;
  DistortionSettings s;
  s.startHz = 20.0f;
  s.stopHz = 20000.0f;
  s.resolution = 0;
  s.averages = 16;
  MeasureDistortion(s, curve);
  ASSERT_GE(curve.count, 30);
  int measured = 0;
  for (int i = 0; i < curve.count; ++i) {
    const DistortionPoint& p = curve.points[i];
    for (int h = 2; h <= kHighestHarmonic; ++h) {
      if (p.harmonics[h - 2] == kNotMeasured) continue;
      ++measured;
      EXPECT_LT(Db(p.harmonics[h - 2]), -100.0) << p.frequency << " H" << h;
    }
    EXPECT_LT(p.thdn, 1e-4) << p.frequency;
  }
  EXPECT_GT(measured, 150);
}

// The two-tone figures of a square and a cube term against their expansions: x^2 puts f2 +- f1
// (each a2 A1 A2) beside the 7 kHz tone and f2 - f1 (a2 A A) between the CCIF tones; x^3 puts
// f2 +- 2 f1 (each 3/4 a3 A1^2 A2) and lifts the tone by 3/2 a3 A1^2 + 3/4 a3 A2^2, and makes no
// difference tone.
TEST_F(MeasurementModules, IntermodulationOfSquareAndCubeTerms) {
  struct Case {
    const char* bench;
    double (*smpte)(double low, double high);
    double (*ccif)(double each);
  } cases[] = {
      {"mode=network type=polynomial coefficients=1,0.1 ideal=yes",
       [](double low, double) { return std::sqrt(2.0) * 0.1 * low; },
       [](double each) { return 0.1 * each * each / (2 * each); }},
      {"mode=network type=polynomial coefficients=1,0,0.05 ideal=yes",
       [](double low, double high) {
         return std::sqrt(2.0) * 0.75 * 0.05 * low * low /
                (1 + 1.5 * 0.05 * low * low + 0.75 * 0.05 * high * high);
       },
       [](double) { return 0.0; }},
  };
  for (const Case& c : cases) {
    Start(c.bench);
    const double peak = GeneratorPeakVolts();
    const ImdResult r = MeasureImd();
    ASSERT_TRUE(r.valid) << c.bench;
    EXPECT_NEAR(r.smptePercent, 100 * c.smpte(0.8 * peak, 0.2 * peak), 0.01) << c.bench;
    EXPECT_NEAR(r.ccifPercent, 100 * c.ccif(0.5 * peak), 0.01) << c.bench;
  }
}

// The sweep's arithmetic without the board: f1 L whole (each harmonic's advance then lands on
// k times the phase), and the harmonics of the polynomial of the sweep itself read back from
// their impulses.
TEST(LogSweep, HarmonicsOfTheSweptPolynomialAreTheExpansions) {
  const LogSweep s = MakeLogSweep(100.0, 0.48 * 51200, 16384, 51200, 0.75);
  EXPECT_NEAR(s.f1 * s.L, std::round(s.f1 * s.L), 1e-9);
  EXPECT_LE(s.f1, 100.0);
  EXPECT_GT(s.f1, 80.0);
  EXPECT_NEAR(s.f1 * std::exp(double(s.sweepSamples) / 51200 / s.L), 0.48 * 51200, 1e-6)
      << "up to f2 and no further";
  const double peak = 0.8;
  std::vector<double> captured(s.wave.size());
  for (size_t j = 0; j < captured.size(); ++j) {
    const double x = peak * s.wave[j];
    double y = 0;
    for (int i = 4; i >= 0; --i) y = (y + kA[size_t(i)]) * x;
    captured[j] = y;
  }
  const std::array<double, 6> e = Expansion(peak);
  const float hz[] = {300.0f, 500.0f, 1000.0f, 2000.0f};
  DistortionPoint points[4];
  AnalyseLogSweep(s, captured, peak, hz, 4, 5, points);
  for (const DistortionPoint& p : points) {
    EXPECT_NEAR(p.fundamentalVolts, e[1] / std::sqrt(2.0), 1e-3 * e[1]) << p.frequency;
    // H4 and H5 have the shortest windows (their impulses stand closest): below 500 Hz they
    // resolve the harmonic's spectrum too coarsely to be compared.
    for (int h = 2; h <= (p.frequency < 500.0f ? 3 : 5); ++h)
      EXPECT_NEAR(Db(p.harmonics[h - 2]), Db(e[size_t(h)] / e[1]), h <= 3 ? 0.1 : 0.5)
          << p.frequency << " H" << h;
    EXPECT_EQ(p.thdn, -1.0f);
  }
}

TEST(DistortionFiles, RoundTripKeepsEveryFieldAndTheFrameRefusesDamage) {
  DistortionFileData data;
  data.settings.startHz = 50.0f;
  data.settings.method = DistortionMethod::LogSweep;
  data.settings.harmonics = 5;
  data.settings.averages = 4;
  data.comment = "woofer at 1 W";
  data.curve.count = 3;
  for (int i = 0; i < 3; ++i) {
    DistortionPoint& p = data.curve.points[i];
    p.frequency = 100.0f * float(i + 1);
    p.fundamentalVolts = 0.7f;
    for (int h = 0; h < kHarmonicSlots; ++h) p.harmonics[h] = h == 7 ? kNotMeasured : 0.01f * h;
    p.thd = 0.02f, p.thdn = 0.03f, p.highHarmonics = 1e-4f, p.residualCrest = 3.5f;
  }
  const std::vector<uint8_t> bytes = EncodeDistortionFile(data);
  EXPECT_EQ(bytes.size(), kFrameHeaderSize + 62 + 3 * sizeof(DistortionPoint));
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "VDST");
  DistortionFileData back;
  ASSERT_TRUE(DecodeDistortionFile(bytes, back));
  EXPECT_EQ(back.comment, data.comment);
  EXPECT_EQ(back.settings.harmonics, 5);
  EXPECT_EQ(back.settings.averages, 4);
  EXPECT_EQ(back.settings.method, DistortionMethod::LogSweep);
  ASSERT_EQ(back.curve.count, 3);
  EXPECT_EQ(0, std::memcmp(back.curve.points, data.curve.points, 3 * sizeof(DistortionPoint)));
  std::vector<uint8_t> damaged = bytes;
  damaged.back() ^= 1;
  EXPECT_FALSE(DecodeDistortionFile(damaged, back));
  // The text: a line per point, "-" for a harmonic not measured.
  const std::string text = DistortionText(data.curve, data.settings, "");
  EXPECT_NE(text.find("* Hz dBV H2dB H3dB H4dB H5dB THD% THD+N%\r\n"), std::string::npos);
  EXPECT_NE(text.find("    300.00"), std::string::npos);
}

}  // namespace
