// The loudspeaker beyond small signal, run through time by the analogue path: at small signal
// it gives what the exact linear path gives, in every wiring it runs in; at large signal its
// harmonics are those of a plain fine-step integration of the same equations written here.
#include "bench/large_signal_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <numbers>
#include <string>
#include <tuple>
#include <vector>

#include "bench/bench.h"
#include "bench/bench_config.h"
#include "hardware/analog/analog_path.h"
#include "platform/platform.h"

namespace bench {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr uint32_t kRate = 48000;
// One period of every test tone: frequencies are whole multiples of 10 Hz.
constexpr size_t kBlock = 4800;
constexpr double kPeakCodes = 20000.0;

BenchConfig Config(const std::string& words) {
  BenchConfig config;
  const auto problems = ParseBenchWords(words, config);
  EXPECT_TRUE(problems.empty()) << problems.front();
  config.machine.board.base = 0;  // the path under test is the test's own
  return config;
}

// The volts at both inputs for `frames` samples of a sine of `peak` generator volts at hz,
// played from rest through the bench's load on an analogue path of its own.
std::vector<std::array<double, 2>> Play(const std::string& words, double hz, double peak,
                                        size_t frames) {
  platform::ResetPlatform();
  Bench bench(Config(words));
  hardware::AnalogPath path;
  path.SetSampleRate(kRate);
  path.SetLoad(&bench);
  hardware::Stimulus s;
  s.block.resize(kBlock);
  const double cycles = hz * double(kBlock) / double(kRate);
  for (size_t k = 0; k < kBlock; ++k)
    s.block[k] =
        int16_t(std::lround(kPeakCodes * std::sin(2 * kPi * cycles * double(k) / double(kBlock))));
  s.voltsPerCode = peak / kPeakCodes;
  s.silent = false;
  path.Switch(std::move(s), 0.0, 0.0);
  path.Restart(0.0);
  std::vector<std::array<double, 2>> out(frames);
  for (size_t k = 0; k < frames; ++k) out[k] = path.Frame(double(k) / kRate);
  return out;
}

// The complex amplitude of the harmonic `h` of hz in the last kBlock samples of a channel.
template <typename Get>
std::complex<double> Bin(size_t frames, Get get, double hz, int h) {
  std::complex<double> sum = 0.0;
  const double w = 2 * kPi * hz * h / kRate;
  for (size_t k = frames - kBlock; k < frames; ++k)
    sum += get(k) * std::polar(1.0, -w * double(k + 1));
  return sum * (2.0 / double(kBlock));
}

// Which input reads the device in each wiring.
struct Wiring {
  const char* words;
  int channel;
};
const Wiring kWirings[] = {
    {"wiring.mode=internal", 0},
    {"wiring.mode=constant-current", 1},
    {"wiring.mode=constant-voltage", 1},
    {"wiring.mode=acoustic acoustic.height=0.5", 0},
    // A mass on the cone and the air of a box behind it.
    {"wiring.mode=internal mass=0.01 box=0.012", 0},
};

TEST(LargeSignalDriver, AtSmallSignalTheTimeDomainGivesTheExactResponse) {
  constexpr size_t kFrames = 4 * kBlock;
  for (const Wiring& w : kWirings) {
    for (double hz : {20.0, 40.0, 200.0, 2000.0, 12000.0, 19200.0}) {
      const auto exact = Play(w.words, hz, 0.1, kFrames);
      // The switch steps a linear driver by its fixed matrix; a tiny coefficient runs Newton's
      // method on the same equations.
      for (const char* stepping : {" time_domain=yes", " Bl1=1e-6"}) {
        const auto stepped = Play(std::string(w.words) + stepping, hz, 0.1, kFrames);
        auto at = [&](const std::vector<std::array<double, 2>>& v) {
          return Bin(
              kFrames, [&](size_t k) { return v[k][size_t(w.channel)]; }, hz, 1);
        };
        const std::complex<double> ratio = at(stepped) / at(exact);
        EXPECT_NEAR(std::abs(ratio), 1.0, 1e-3) << w.words << stepping << " " << hz << " Hz";
        EXPECT_NEAR(std::arg(ratio) * 180 / kPi, 0.0, 0.1)
            << w.words << stepping << " " << hz << " Hz";
        // The other input reads the generator or the amplifier itself (the exact path's through
        // its transforms, so to their rounding).
        const size_t other = size_t(1 - w.channel);
        for (size_t k = kFrames - 10; k < kFrames; ++k)
          EXPECT_NEAR(stepped[k][other], exact[k][other], 1e-12) << w.words;
      }
    }
  }
}

// A woofer whose force factor falls, whose suspension stiffens and whose inductance moves with
// the excursion: 30 % less Bl and twice the stiffness at 4 mm, a little asymmetry in each.
constexpr const char* kNonlinear =
    " Bl1=-178 Bl2=-1.3e5 Kms1=4.1e4 Kms2=5.1e7 Le1=-0.0225 Le2=-2.8";

// The same equations, integrated here by the classical fourth-order Runge-Kutta rule on a fine
// grid with the sine itself as the source.
struct Reference {
  double R, M, Rms, Kbox, gain, series, sd;
  double bl[3], kms[3], le[3];
  int oversample;

  static double Poly(const double (&c)[3], double x) { return c[0] + c[1] * x + c[2] * x * x; }
  static double Dpoly(const double (&c)[3], double x) { return c[1] + 2 * c[2] * x; }

  // d/dt of (i, x, v) at a source voltage u.
  std::array<double, 3> Rates(const std::array<double, 3>& y, double u) const {
    const double i = y[0], x = y[1], v = y[2];
    const double di = (u - R * i - Poly(bl, x) * v - Dpoly(le, x) * v * i) / Poly(le, x);
    const double force =
        Poly(bl, x) * i - Poly(kms, x) * x - Kbox * x - Rms * v + 0.5 * Dpoly(le, x) * i * i;
    return {di, v, force / M};
  }
};

Reference ReferenceFor(const std::string& words, int oversample) {
  const BenchConfig c = Config(words);
  const DeviceConfig& d = c.device;
  const SpeakerElements e = DeriveSpeaker(d);
  Reference r{};
  const WiringMode mode = c.wiring.mode;
  r.series = mode == WiringMode::Internal   ? 100.1
             : mode == WiringMode::Acoustic ? 0.0
                                            : ReferenceOhms(c.wiring);
  r.gain = mode == WiringMode::Internal ? 1.0 : c.wiring.amplifierGain;
  r.R = d.Re + r.series;
  r.M = e.Mms;
  r.Rms = e.Rms;
  r.Kbox = 0.0;
  r.bl[0] = std::sqrt(e.BlSquared), r.bl[1] = d.nonlinear.Bl1, r.bl[2] = d.nonlinear.Bl2;
  r.kms[0] = 1 / e.Cms, r.kms[1] = d.nonlinear.Kms1, r.kms[2] = d.nonlinear.Kms2;
  r.le[0] = d.Le, r.le[1] = d.nonlinear.Le1, r.le[2] = d.nonlinear.Le2;
  r.oversample = oversample;
  return r;
}

// What the device's input reads at every sample: the device's volts, the sense resistor's, or
// (for the pressure, to a constant) the cone's acceleration.
std::vector<double> Simulate(const Reference& r, WiringMode mode, double hz, double peak,
                             size_t frames) {
  std::vector<double> out(frames);
  std::array<double, 3> y{0, 0, 0};
  const double h = 1.0 / (double(kRate) * r.oversample);
  auto u = [&](double t) { return r.gain * peak * std::sin(2 * kPi * hz * t); };
  for (size_t k = 0; k < frames; ++k) {
    for (int j = 0; j < r.oversample; ++j) {
      const double t = double(k) / kRate + j * h;
      auto add = [&](const std::array<double, 3>& d, double f) {
        return std::array<double, 3>{y[0] + f * d[0], y[1] + f * d[1], y[2] + f * d[2]};
      };
      const auto k1 = r.Rates(y, u(t));
      const auto k2 = r.Rates(add(k1, h / 2), u(t + h / 2));
      const auto k3 = r.Rates(add(k2, h / 2), u(t + h / 2));
      const auto k4 = r.Rates(add(k3, h), u(t + h));
      for (int n = 0; n < 3; ++n) y[size_t(n)] += h / 6 * (k1[n] + 2 * k2[n] + 2 * k3[n] + k4[n]);
    }
    const double t = double(k + 1) / kRate;
    switch (mode) {
      case WiringMode::ConstantVoltage:
        out[k] = r.series * y[0];
        break;
      case WiringMode::Acoustic:
        out[k] = r.Rates(y, u(t))[2];
        break;
      default:
        out[k] = u(t) - r.series * y[0];
    }
  }
  return out;
}

double HarmonicDb(const std::complex<double>& harmonic, const std::complex<double>& fundamental) {
  return 20 * std::log10(std::abs(harmonic) / std::abs(fundamental));
}

TEST(LargeSignalDriver, HarmonicsAgreeWithAFineStepIntegration) {
  // The current-fed wiring's coil is stiff (1000 ohm over 0.45 mH): the explicit rule needs a
  // finer grid there to stay stable.
  const struct {
    const Wiring& wiring;
    WiringMode mode;
    double hz, peak;
    int oversample;
  } cases[] = {
      {kWirings[3], WiringMode::Acoustic, 30.0, 0.3, 16},
      {kWirings[3], WiringMode::Acoustic, 80.0, 0.6, 16},
      {kWirings[0], WiringMode::Internal, 40.0, 10.0, 16},
      {kWirings[1], WiringMode::ConstantCurrent, 40.0, 10.0, 64},
      {kWirings[2], WiringMode::ConstantVoltage, 50.0, 0.6, 16},
  };
  constexpr size_t kFrames = 6 * kBlock;
  for (const auto& c : cases) {
    const std::string words = std::string(c.wiring.words) + " acoustic.height=0" + kNonlinear;
    const auto bench = Play(words, c.hz, c.peak, kFrames);
    const auto reference =
        Simulate(ReferenceFor(words, c.oversample), c.mode, c.hz, c.peak, kFrames);
    auto fromBench = [&](int h) {
      return Bin(
          kFrames, [&](size_t k) { return bench[k][size_t(c.wiring.channel)]; }, c.hz, h);
    };
    auto fromReference = [&](int h) {
      return Bin(
          kFrames, [&](size_t k) { return reference[k]; }, c.hz, h);
    };
    for (int h : {2, 3}) {
      const double got = HarmonicDb(fromBench(h), fromBench(1));
      const double want = HarmonicDb(fromReference(h), fromReference(1));
      // Distortion well above the converters' floor, so the comparison means something.
      EXPECT_GT(want, -60.0) << c.wiring.words << " " << c.hz << " Hz H" << h;
      EXPECT_NEAR(got, want, 0.2) << c.wiring.words << " " << c.hz << " Hz H" << h;
    }
  }
}

TEST(LargeSignalDriver, TheKeysTakeSignedCoefficientsOfALoudspeakerOnly) {
  BenchConfig config;
  EXPECT_TRUE(
      ParseBenchWords("bl1=-178 Bl2=-1.3e5 KMS1=4e4 Kms2=5e7 Le1=-0.02 Le2=2.5", config).empty());
  const LargeSignalCoefficients& n = config.device.nonlinear;
  EXPECT_EQ(n.Bl1, -178.0);
  EXPECT_EQ(n.Bl2, -1.3e5);
  EXPECT_EQ(n.Kms1, 4e4);
  EXPECT_EQ(n.Kms2, 5e7);
  EXPECT_EQ(n.Le1, -0.02);
  EXPECT_EQ(n.Le2, 2.5);
  EXPECT_TRUE(n.Active());
  EXPECT_FALSE(n.Linear());
  EXPECT_FALSE(BenchConfig{}.device.nonlinear.Active());
  const struct {
    const char* words;
    const char* problem;
  } refused[] = {
      {"kind=resistor Bl1=1", "key 'Bl1' does not apply to this kind of device"},
      {"Le1=2000", "Le1: '2000' is out of range: -1000 to 1000 H/m"},
      {"Kms2=x", "Kms2: 'x' is not a number"},
      {"time_domain=maybe", "time_domain 'maybe' is not yes or no"},
  };
  for (const auto& r : refused) {
    BenchConfig c;
    const auto problems = ParseBenchWords(r.words, c);
    ASSERT_EQ(problems.size(), 1u) << r.words;
    EXPECT_NE(problems[0].find(r.problem), std::string::npos) << problems[0];
  }
}

// After the tone stops the cone rings out as the exact path's transient does, then rests, and
// the inputs read exactly 0 from then on.
TEST(LargeSignalDriver, AfterTheToneTheConeRingsOutAndComesToRest) {
  const std::string words = "wiring.mode=internal";
  auto run = [&](const std::string& extra) {
    platform::ResetPlatform();
    Bench bench(Config(words + extra));
    hardware::AnalogPath path;
    path.SetSampleRate(kRate);
    path.SetLoad(&bench);
    hardware::Stimulus tone;
    tone.block.resize(kBlock);
    for (size_t k = 0; k < kBlock; ++k)
      tone.block[k] =
          int16_t(std::lround(kPeakCodes * std::sin(2 * kPi * 4.0 * double(k) / kBlock)));
    tone.voltsPerCode = 1.0 / kPeakCodes;
    tone.silent = false;
    path.Switch(std::move(tone), 0.0, 0.0);
    path.Restart(0.0);
    std::vector<double> a;
    size_t k = 0;
    for (; k < 2 * kBlock; ++k) a.push_back(path.Frame(double(k) / kRate)[0]);
    hardware::Stimulus silence;
    silence.startSec = double(k) / kRate;
    silence.block.assign(1, 0);
    path.Switch(std::move(silence), silence.startSec, silence.startSec);
    for (; k < 3 * kBlock; ++k) a.push_back(path.Frame(double(k) / kRate)[0]);
    // A hundred seconds on: the cone settles within the first and rests from then on.
    const std::array<double, 2> later = path.Frame(100.0);
    const bool rested = bench.TimeDomain() && bench.TimeDomain()->AtRest();
    return std::make_tuple(a, rested, later);
  };
  const auto [exact, exactRested, exactLater] = run("");
  const auto [stepped, rested, later] = run(" time_domain=yes");
  double peak = 0.0, worst = 0.0, tail = 0.0;
  for (size_t k = kBlock; k < 2 * kBlock; ++k) peak = std::max(peak, std::fabs(exact[k]));
  for (size_t k = 2 * kBlock; k < 2 * kBlock + 480; ++k) {
    worst = std::max(worst, std::fabs(stepped[k] - exact[k]));
    tail = std::max(tail, std::fabs(exact[k]));
  }
  EXPECT_GT(tail, 0.1 * peak) << "the resonance rings after the stop";
  EXPECT_LT(worst, 0.01 * peak);
  EXPECT_TRUE(rested);
  EXPECT_EQ(later[0], 0.0);
  EXPECT_EQ(later[1], 0.0);
}

// A suspension that softens without bound throws the cone out: the bench says so once and
// starts the driver again from rest, and the inputs never read anything but finite volts.
TEST(LargeSignalDriver, ADriverThatRunsAwayStartsAgainFromRest) {
  ::testing::internal::CaptureStderr();
  const auto volts = Play("wiring.mode=acoustic Kms2=-5e8", 40.0, 1.0, kBlock);
  const std::string said = ::testing::internal::GetCapturedStderr();
  for (const auto& v : volts) ASSERT_TRUE(std::isfinite(v[0]) && std::isfinite(v[1]));
  const size_t first = said.find("ran away");
  ASSERT_NE(first, std::string::npos) << said;
  EXPECT_EQ(said.find("ran away", first + 1), std::string::npos) << said;
}

}  // namespace
}  // namespace bench
