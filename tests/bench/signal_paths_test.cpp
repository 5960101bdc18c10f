// The bench's two-port paths: filter sections and crossover halves built from their parts, and
// the loudspeaker heard by a microphone in half space with its floor reflection. Played through
// DMA and captured by programmed I/O, each gives the voltages its model predicts.
#include "bench/signal_paths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <string>

#include "bench/bench.h"
#include "bench_rig.h"
#include "sine_probe.h"

namespace bench {
namespace {

using Complex = std::complex<double>;
using bench::testing::ExpectNear;
using bench::testing::MeasureSine;
using bench::testing::RangeFor;
using bench::testing::Rig;
using bench::testing::Sine;
using hardware::testing::PortDriver;
constexpr double kPi = std::numbers::pi;

NetworkConfig Network(NetworkKind kind, CrossoverTap tap = CrossoverTap::Woofer) {
  NetworkConfig n;
  n.kind = kind;
  n.tap = tap;
  return n;
}

struct NetworkCase {
  const char* name;
  NetworkConfig network;
};
std::vector<NetworkCase> Networks() {
  NetworkConfig band = Network(NetworkKind::Bandpass2);
  band.R = 50.0;
  NetworkConfig first = Network(NetworkKind::Lowpass1);
  first.R = 1000.0;
  first.C = 100e-9;
  NetworkConfig high1 = Network(NetworkKind::Highpass1);
  high1.R = 4700.0;
  high1.C = 47e-9;
  return {{"lowpass1", first},
          {"highpass1", high1},
          {"lowpass2", Network(NetworkKind::Lowpass2)},
          {"highpass2", Network(NetworkKind::Highpass2)},
          {"bandpass2", band},
          {"crossover woofer", Network(NetworkKind::Crossover, CrossoverTap::Woofer)},
          {"crossover tweeter", Network(NetworkKind::Crossover, CrossoverTap::Tweeter)}};
}

TEST(NetworkSections, RationalOfTheNetworkIsTheDividerOfItsParts) {
  for (const NetworkCase& nc : Networks()) {
    Rational h = NetworkRational(nc.network);
    for (double hz : {10.0, 100.0, 700.0, 1000.0, 2500.0, 9000.0, 20000.0}) {
      Complex exact = NetworkResponse(nc.network, hz);
      Complex ratio = h.At(2 * kPi * hz) / exact;
      EXPECT_NEAR(std::abs(ratio), 1.0, 1e-9) << nc.name << " " << hz;
      EXPECT_NEAR(std::arg(ratio), 0.0, 1e-9) << nc.name << " " << hz;
    }
  }
  // Landmarks the parts fix: the Butterworth low-pass is 3 dB down at 1 kHz and falls
  // 40 dB per decade; the crossover halves sum in power at 2.5 kHz.
  NetworkConfig lp = Network(NetworkKind::Lowpass2);
  EXPECT_NEAR(20 * std::log10(std::abs(NetworkResponse(lp, 1000.0))), -3.01, 0.01);
  EXPECT_NEAR(20 * std::log10(std::abs(NetworkResponse(lp, 10000.0))), -40.0, 0.01);
  EXPECT_NEAR(std::arg(NetworkResponse(lp, 1000.0)) * 180 / kPi, -90.0, 0.01);
  double w = std::abs(NetworkResponse(Network(NetworkKind::Crossover), 2500.0));
  double t =
      std::abs(NetworkResponse(Network(NetworkKind::Crossover, CrossoverTap::Tweeter), 2500.0));
  EXPECT_NEAR(w * w + t * t, 1.0, 1e-3);
}

TEST(NetworkSections, SteadySineAtInputAIsTheNetworkAndInputBTheGenerator) {
  for (const NetworkCase& nc : Networks()) {
    BenchConfig config;
    config.wiring.mode = WiringMode::Network;
    config.network = nc.network;
    config.machine.board.ideal = true;
    Rig rig(config);
    for (double f : {20.0, 300.0, 1000.0, 2500.0, 8000.0, 19000.0}) {
      double expectedDb = 20 * std::log10(std::abs(NetworkResponse(nc.network, f)));
      if (expectedDb < -60) continue;  // below what one range shows cleanly
      Sine s = MeasureSine(rig, f, RangeFor(rig, std::abs(NetworkResponse(nc.network, f))));
      std::string what = std::string(nc.name) + " " + std::to_string(s.hz) + " Hz";
      ExpectNear(s.volts[0], s.drive * NetworkResponse(nc.network, s.hz), what + " A");
      ExpectNear(s.volts[1], s.drive, what + " B");
    }
  }
}

TEST(NetworkSections, StartFromRestDiesAwayWithTheSectionsOwnTimeConstant) {
  // A high-Q band-pass started from rest: its distance from the steady state decays as
  // e^(-t w0 / 2Q), much slower than the tone's period.
  BenchConfig config;
  config.wiring.mode = WiringMode::Network;
  config.network = Network(NetworkKind::Bandpass2);
  config.network.R = 2000.0;  // Q = R sqrt(C / L), about 177, tuned to 1 kHz
  config.machine.board.ideal = true;
  Rig rig(config);
  const double w0 = 1.0 / std::sqrt(config.network.L * config.network.C);
  const double q = config.network.R * std::sqrt(config.network.C / config.network.L);
  const size_t n = 512;  // ten periods of 1 kHz
  PortDriver& d = rig.driver;
  d.Init(0x0B);
  d.Range(false, 0, false);
  d.Set(0x00, RangeFor(rig, 1.0));
  d.Play(hardware::testing::BoardBench::Sine(n, 10, 16000));
  const size_t count = size_t(0.6 * 51200);
  auto frames = d.Capture(count);
  // The steady state from the last 80 periods, where the transient is down by e^-9.
  Complex sum = 0;
  for (size_t j = count - 4096; j < count; ++j)
    sum += double(frames[j].a) * std::polar(1.0, -2 * kPi * double(j) / 51.2);
  Complex steady = Complex(0, 2) * sum / 4096.0;
  auto residualRms = [&](double fromS, double toS) {
    double e = 0;
    size_t a = size_t(fromS * 51200), b = size_t(toS * 51200);
    for (size_t j = a; j < b; ++j) {
      double model = (steady * std::polar(1.0, 2 * kPi * double(j) / 51.2)).imag();
      e += (frames[j].a - model) * (frames[j].a - model);
    }
    return std::sqrt(e / double(b - a));
  };
  double early = residualRms(0.02, 0.04), later = residualRms(0.12, 0.14);
  ASSERT_GT(early, 0.05 * std::abs(steady)) << "starting from rest must leave a transient";
  EXPECT_NEAR(std::log(early / later) / 0.10, w0 / (2 * q), 0.05 * w0 / (2 * q));
}

AcousticConfig Room(double distance, double height) {
  AcousticConfig a;
  a.distance = distance;
  a.height = height;
  return a;
}

TEST(AcousticPath, RationalIsTheConeVolumeVelocityThroughTheAir) {
  DeviceConfig woofer;
  AcousticConfig a = Room(1.0, 0.0);
  Rational h = AcousticRational(woofer, 10.0);
  for (double hz : {10.0, 38.0, 76.0, 200.0, 1000.0, 5000.0, 20000.0}) {
    Complex exact = AcousticDirectResponse(woofer, 10.0, a, hz);
    // Less the delay and the microphone's volts per pascal.
    Complex withoutDelay = exact * std::polar(1.0, 2 * kPi * hz / kSoundSpeed) / 12.5e-3;
    Complex ratio = h.At(2 * kPi * hz) / withoutDelay;
    EXPECT_NEAR(std::abs(ratio), 1.0, 1e-9) << hz;
    EXPECT_NEAR(std::arg(ratio), 0.0, 1e-9) << hz;
  }
  // Far above resonance a mass-controlled cone gives flat pressure: the level the
  // efficiency of the T/S parameters predicts, rho Sd Bl e / (2 pi Mms Re r).
  SpeakerElements e = DeriveSpeaker(woofer);
  double flat =
      kAirDensity * woofer.Sd * std::sqrt(e.BlSquared) * 10.0 / (2 * kPi * e.Mms * woofer.Re);
  EXPECT_NEAR(std::abs(h.At(2 * kPi * 400.0)) / flat, 1.0, 0.03);
}

TEST(AcousticPath, MicrophoneHearsDirectSoundAndFloorReflectionAtTheirDelays) {
  for (double distance : {1.0, 2.0}) {
    BenchConfig config;
    config.wiring.mode = WiringMode::Acoustic;
    config.acoustic = Room(distance, 0.8);
    config.machine.board.ideal = true;
    Rig rig(config);
    Rational h = AcousticRational(config.device, config.wiring.amplifierGain);
    for (double f : {50.0, 200.0, 700.0, 1000.0, 3000.0, 10000.0}) {
      // The input's most sensitive range for the level: its codes' rounding stays far below the
      // tolerance at 2 m, too.
      const double level = std::abs(AcousticResponse(config.device, 10.0, config.acoustic, f));
      Sine s = MeasureSine(rig, f, RangeFor(rig, level));
      // The delays exact, between the ticks of the sample clock.
      Complex taps = 0;
      for (const hardware::ChannelTap& t : AcousticTaps(config.acoustic))
        taps += t.gain * std::polar(1.0, -2 * kPi * s.hz * t.delaySec);
      std::string what = std::to_string(distance) + " m " + std::to_string(s.hz) + " Hz";
      ExpectNear(s.volts[0], s.drive * h.At(2 * kPi * s.hz) * taps, what);
      ExpectNear(s.volts[1], s.drive, what + " B");
    }
  }
}

TEST(AcousticPath, NothingArrivesBeforeTheDirectSoundAndTheReflectionAddsOnAtItsDelay) {
  BenchConfig config;
  config.wiring.mode = WiringMode::Acoustic;
  config.acoustic = Room(3.0, 1.5);
  config.machine.board.ideal = true;
  Rig rig(config);
  const size_t n = 256;  // 2 kHz, ten periods
  PortDriver& d = rig.driver;
  d.Init(0x0B);
  d.Play(hardware::testing::BoardBench::Sine(n, 10, 16000));
  // Capture begins at the first period interrupt, one buffer pass after the tone starts.
  d.Set(0x00, 0xA7);
  auto frames = d.Capture(2048);
  auto peak = [&](double fromS, double toS) {
    double m = 0;
    long a = std::lround(fromS * 51200) - long(n), b = std::lround(toS * 51200) - long(n);
    for (long j = std::max(0L, a); j < b; ++j) m = std::max(m, std::fabs(double(frames[j].a)));
    return m;
  };
  const double direct = 3.0 / kSoundSpeed, image = std::sqrt(9.0 + 9.0) / kSoundSpeed;
  ASSERT_GT(direct * 51200, double(n) + 50) << "the direct sound must fall inside the capture";
  EXPECT_LT(peak(0.0051, direct - 0.0002), 2.0) << "silence before the direct sound";
  double directOnly = peak(direct + 0.001, image - 0.0001);
  double both = peak(image + 0.002, image + 0.008);
  EXPECT_GT(directOnly, 100.0);
  EXPECT_GT(std::fabs(both - directOnly), 0.05 * directOnly) << "the reflection changes the sum";
}

TEST(AcousticPath, MicrophoneResponseFileShapesTheSteadyState) {
  std::string problem;
  MicResponse r = ReadMicResponse("Test microphone\n0 0 0\n100 0 0\n1000 -3 -10\n10000 -6 -20\n",
                                  "m.cal", problem);
  ASSERT_EQ(problem, "");
  ASSERT_EQ(r.hz.size(), 3u);
  EXPECT_NEAR(20 * std::log10(std::abs(r.At(1000))), -3.0, 1e-9);
  EXPECT_NEAR(20 * std::log10(std::abs(r.At(std::sqrt(1000.0 * 10000.0)))), -4.5, 1e-9);
  EXPECT_NEAR(std::arg(r.At(50000)) * 180 / kPi, -20.0, 1e-9);
  ReadMicResponse("1 2 3\n100 0 0\n50 1 1\n", "m.cal", problem);
  EXPECT_EQ(problem, "m.cal:3: frequencies must rise from above 0");

  BenchConfig config;
  config.wiring.mode = WiringMode::Acoustic;
  config.acoustic = Room(1.0, 0.0);
  config.acoustic.response = r;
  config.machine.board.ideal = true;
  Rig rig(config);
  Sine s = MeasureSine(rig, 1000.0, 0x00, 0.3);
  Rational h = AcousticRational(config.device, config.wiring.amplifierGain);
  Complex taps = 12.5e-3 * std::polar(1.0, -2 * kPi * s.hz / kSoundSpeed);
  ExpectNear(s.volts[0], s.drive * h.At(2 * kPi * s.hz) * taps * r.At(s.hz), "with the microphone");
}

}  // namespace
}  // namespace bench
