// The distortion measurement through the whole stack: a polynomial two-port's harmonics against
// the cos^n expansions by the stepped sine and by the log sweep, a hard clipper's against the
// clipped waveform worked out here, the residual of a linear bench, and the distortion files.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <fstream>
#include <numbers>
#include <vector>

#include "bench/signal_paths.h"
#include "measurements/bench_fixture.h"
#include "measurements/distortion/distortion_file.h"
#include "measurements/distortion/distortion_imd.h"
#include "measurements/distortion/distortion_log_sweep.h"
#include "measurements/distortion/distortion_measurement.h"
#include "modules/generator/generator_service.h"
#include "state/mic_calibration.h"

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
// Driven to a target SPL on the acoustic bench, each stepped point reaches it at the microphone
// within 0.2 dB: the pressure worked out from the bench's own loudspeaker and air at the
// generator level the point ended on, the microphone's response (mic.cal, the same as the
// bench's) and sensitivity (12.5 mV/Pa) as the program takes them. The generator gets its own
// level back afterwards.
TEST_F(MeasurementModules, TargetSplIsReachedAtTheMicrophone) {
  const std::string table =
      "Test microphone, dB and degrees\n94 0 0\n20 -2 20\n200 0 0\n2000 1 -5\n20000 -4 -40\n";
  const std::string file = (scratch_.Path() / "micresp.txt").string();
  std::ofstream(file, std::ios::binary) << table;
  Start("mode=acoustic height=0 distance=1 ideal=yes response=" + file);
  ParseMicCalibration(table.c_str(), uint32_t(table.size()));
  OutputLevelDb = -20.0f;
  SetOutputLevel(-20.0f);
  const bench::BenchConfig& config = bench_->Config();
  const bench::Rational h = bench::AcousticRational(config.device, config.wiring.amplifierGain);
  for (float target : {80.0f, 94.0f}) {
    static DistortionCurve curve;
    DistortionSettings s;
    s.startHz = 100.0f;
    s.stopHz = 5000.0f;
    s.resolution = 0;
    s.harmonics = 5;
    s.drive = DistortionDrive::TargetSpl;
    s.targetSplDb = target;
    s.sensitivityDb = float(94.0 - 20.0 * std::log10(0.0125));
    s.micCorrection = 1;
    MeasureDistortion(s, curve);
    ASSERT_GE(curve.count, 5);
    EXPECT_EQ(OutputLevelDb, -20.0f);
    for (int i = 0; i < curve.count; ++i) {
      const DistortionPoint& p = curve.points[i];
      const double w = 2 * kPi * double(p.frequency);
      std::complex<double> volts = 0;  // at input A per generator volt, the microphone flat
      for (const hardware::ChannelTap& t : bench::AcousticTaps(config.acoustic))
        volts += h.At(w) * t.gain * std::polar(1.0, -w * std::round(t.delaySec * 51200) / 51200);
      const float kept = OutputLevelDb;
      OutputLevelDb = p.generatorDb;
      const double generatorRms = GeneratorPeakVolts() / std::sqrt(2.0);
      OutputLevelDb = kept;
      const double pascals = generatorRms * std::abs(volts) / 0.0125;
      EXPECT_NEAR(20 * std::log10(pascals / 20e-6), target, 0.2) << p.frequency << " Hz";
      EXPECT_NEAR(FundamentalLevelDb(p, s), target, 0.05) << p.frequency << " Hz";
      EXPECT_NE(p.generatorDb, -20.0f) << p.frequency << " Hz";
    }
  }
  MicCalCount = 0;
}

// The marker's read-out fits the status line (74 characters from its left edge) for the widest
// numbers a point can hold; rub and buzz give way only when they must.
TEST(DistortionReadout, FitsTheStatusLine) {
  struct Case {
    float hz, volts, harmonic, percent, crest;
    bool spl;
    const char* holds;  // a piece the line keeps
  };
  const Case cases[] = {
      {1000.0f, 0.5f, 1e-3f, 1e-3f, 3.2f, false, " R&B 0.1%/3"},
      {20000.0f, 1e-5f, 1e-6f, 2.3e-7f, 13.3f, false, " R&B "},
      {19999.0f, 60.0f, 1e-6f, 2.3e-7f, 13.3f, true, " dBSPL H2 -120"},
      {12.5f, 3.0f, 0.5f, 0.77f, 100.0f, true, "12.5 Hz"},
  };
  for (const Case& c : cases) {
    DistortionPoint p{};
    p.frequency = c.hz, p.fundamentalVolts = c.volts;
    for (float& h : p.harmonics) h = c.harmonic;
    p.thd = p.thdn = p.highHarmonics = c.percent;
    p.residualCrest = c.crest;
    DistortionSettings s;
    s.drive = c.spl ? DistortionDrive::TargetSpl : DistortionDrive::Level;
    s.sensitivityDb = 100.0f;
    const std::string line = DistortionReadout(p, s);
    EXPECT_LE(line.size(), size_t(kDistortionReadoutChars)) << line;
    EXPECT_NE(line.find(c.holds), std::string::npos) << line;
  }
}

// Below 200 Hz the harmonics' windows need a longer sweep: by default (START below 200 Hz) and
// when asked for, the low points come from a sweep at a lower rate, H2 and H3 within 0.5 dB of
// the expansions from 63 Hz on, and the points above from the 51.2 kHz sweep. Each harmonic's
// phase is that of the polynomial's term: H2 -90, H3 180, H4 90, H5 0 degrees.
TEST_F(MeasurementModules, LongerLogSweepReadsTheLowHarmonicsAndTheirPhases) {
  struct Case {
    float seconds;
    uint16_t rate;
  };
  const Case cases[] = {{0.0f, 12800}, {2.5f, 6400}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    Start("mode=network type=polynomial coefficients=1,0.1,0.05,0.02,0.01 ideal=yes");
    static DistortionCurve curve;
    DistortionSettings s;
    s.startHz = 64.0f;  // the grid's 63.1 Hz
    s.stopHz = 2000.0f;
    s.resolution = 0;
    s.harmonics = 5;
    s.method = DistortionMethod::LogSweep;
    s.sweepSeconds = c.seconds;
    EXPECT_EQ(LogSweepRate(s), c.rate);
    MeasureDistortion(s, curve);
    ASSERT_GE(curve.count, 14);
    EXPECT_NEAR(curve.points[0].frequency, 63.1, 0.1);
    EXPECT_EQ(SineSampleRate, 51200);
    const std::array<double, 6> e = Expansion(GeneratorPeakVolts());
    const double phases[] = {-90, 180, 90, 0};
    for (int i = 0; i < curve.count; ++i) {
      const DistortionPoint& p = curve.points[i];
      EXPECT_NEAR(p.fundamentalVolts, e[1] / std::sqrt(2.0), 2e-3 * e[1]) << p.frequency;
      for (int h = 2; h <= 3; ++h)
        EXPECT_NEAR(Db(p.harmonics[h - 2]), Db(e[size_t(h)] / e[1]), 0.5)
            << p.frequency << " H" << h;
      for (int h = 2; h <= (p.frequency < 500.0f ? 3 : 5); ++h) {
        const double off = std::remainder(p.harmonicPhases[h - 2] - phases[h - 2], 360.0);
        EXPECT_NEAR(off, 0.0, 3.0) << p.frequency << " H" << h << " " << p.harmonicPhases[h - 2];
      }
    }
  }
}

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
  data.settings.drive = DistortionDrive::TargetSpl;
  data.settings.micCorrection = 1;
  data.settings.targetSplDb = 96.5f;
  data.settings.sensitivityDb = 132.0f;
  data.comment = "woofer at 1 W";
  data.curve.count = 3;
  for (int i = 0; i < 3; ++i) {
    DistortionPoint& p = data.curve.points[i];
    p.frequency = 100.0f * float(i + 1);
    p.fundamentalVolts = 0.7f;
    for (int h = 0; h < kHarmonicSlots; ++h) p.harmonics[h] = h == 7 ? kNotMeasured : 0.01f * h;
    p.thd = 0.02f, p.thdn = 0.03f, p.highHarmonics = 1e-4f, p.residualCrest = 3.5f;
    p.generatorDb = -6.0f - float(i);
    for (int h = 0; h < kHarmonicSlots; ++h)
      p.harmonicPhases[h] = h == 7 ? NAN : -170.0f + 45.0f * float(h + i);
  }
  data.settings.sweepSeconds = 2.56f;
  const std::vector<uint8_t> bytes = EncodeDistortionFile(data);
  EXPECT_EQ(bytes.size(), kFrameHeaderSize + 74 + 3 * sizeof(DistortionPoint));
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "VDST");
  DistortionFileData back;
  ASSERT_TRUE(DecodeDistortionFile(bytes, back));
  EXPECT_EQ(back.comment, data.comment);
  EXPECT_EQ(back.settings.harmonics, 5);
  EXPECT_EQ(back.settings.averages, 4);
  EXPECT_EQ(back.settings.method, DistortionMethod::LogSweep);
  EXPECT_EQ(back.settings.drive, DistortionDrive::TargetSpl);
  EXPECT_EQ(back.settings.micCorrection, 1);
  EXPECT_EQ(back.settings.targetSplDb, 96.5f);
  EXPECT_EQ(back.settings.sensitivityDb, 132.0f);
  EXPECT_EQ(back.settings.sweepSeconds, 2.56f);
  ASSERT_EQ(back.curve.count, 3);
  EXPECT_EQ(0, std::memcmp(back.curve.points, data.curve.points, 3 * sizeof(DistortionPoint)));
  std::vector<uint8_t> damaged = bytes;
  damaged.back() ^= 1;
  EXPECT_FALSE(DecodeDistortionFile(damaged, back));
  // The text: a line per point, "-" for a harmonic not measured; the fundamental in dBV at a
  // generator level, in dB SPL through the sensitivity when driven to a target.
  data.settings.drive = DistortionDrive::Level;
  data.settings.micCorrection = 0;
  const std::string text = DistortionText(data.curve, data.settings, "");
  EXPECT_NE(text.find("* Hz dBV H2dB H3dB H4dB H5dB THD% THD+N% H2deg H3deg H4deg H5deg\r\n"),
            std::string::npos);
  EXPECT_NE(text.find("  -125.0   -80.0   -35.0    10.0\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("    300.00    -3.10"), std::string::npos) << text;
  data.settings.drive = DistortionDrive::TargetSpl;
  const std::string spl = DistortionText(data.curve, data.settings, "");
  EXPECT_NE(spl.find("* Hz dBSPL H2dB"), std::string::npos) << spl;
  EXPECT_NE(spl.find("    300.00   128.90"), std::string::npos) << spl;
}

// A file of the first layout (20 bytes of settings, 56-byte points) still reads: a generator
// level drive, every point at the settings' level, no phases.
TEST(DistortionFiles, FirstLayoutReadsWithTheSettingsLevel) {
  ByteWriter out;
  out.F32(100.0f), out.F32(4000.0f), out.U8(2), out.U8(1), out.U8(7), out.U8(0), out.F32(-12.0f);
  out.U8(2), out.Zeros(3);
  out.Text("old file", 40);
  out.U16(2);
  for (int i = 0; i < 2; ++i) {
    out.F32(500.0f * float(i + 1)), out.F32(0.25f);
    for (int h = 0; h < kHarmonicSlots; ++h) out.F32(0.001f * float(h + 1));
    out.F32(0.004f), out.F32(0.005f), out.F32(2e-5f), out.F32(4.0f);
  }
  const std::vector<uint8_t> bytes =
      FramePayload(FileFrame{"VDST", 1, "a distortion file"}, out.Bytes());
  DistortionFileData back;
  ASSERT_TRUE(DecodeDistortionFile(bytes, back));
  EXPECT_EQ(back.comment, "old file");
  EXPECT_EQ(back.settings.stopHz, 4000.0f);
  EXPECT_EQ(back.settings.harmonics, 7);
  EXPECT_EQ(back.settings.averages, 2);
  EXPECT_EQ(back.settings.drive, DistortionDrive::Level);
  ASSERT_EQ(back.curve.count, 2);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(back.curve.points[i].frequency, 500.0f * float(i + 1));
    EXPECT_EQ(back.curve.points[i].harmonics[7], 0.008f);
    EXPECT_EQ(back.curve.points[i].residualCrest, 4.0f);
    EXPECT_EQ(back.curve.points[i].generatorDb, -12.0f);
    EXPECT_TRUE(std::isnan(back.curve.points[i].harmonicPhases[0]));
  }
}

}  // namespace
