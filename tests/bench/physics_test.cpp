// The physics contract: a steady sine played through DMA and captured by programmed I/O gives
// the channel voltages of the analogue model, for every wiring and a table of devices, and a
// loudspeaker's start-up transient dies away with the time constant of its own resonance.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <string>

#include "bench/bench.h"
#include "bench_rig.h"

namespace bench {
namespace {

using Complex = std::complex<double>;
using bench::testing::Rig;
using hardware::testing::PortDriver;
constexpr double kPi = std::numbers::pi;

// The device's impedance written out again from circuit theory, independent of the bench's own
// evaluation (the loudspeaker's is checked against its known landmarks elsewhere).
Complex ModelImpedance(const DeviceConfig& d, double hz) {
  double w = 2 * kPi * hz;
  Complex jw(0, w);
  switch (d.kind) {
    case DeviceKind::Resistor:
      return *d.R;
    case DeviceKind::Inductor:
      return d.R.value_or(0.0) + jw * *d.L;
    case DeviceKind::Capacitor:
      return d.R.value_or(0.0) + 1.0 / (jw * *d.C);
    case DeviceKind::Rlc:
      if (d.topology == RlcTopology::Series) return *d.R + jw * *d.L + 1.0 / (jw * *d.C);
      return 1.0 / (1.0 / *d.R + 1.0 / (jw * *d.L) + jw * *d.C);
    case DeviceKind::Speaker:
    case DeviceKind::Measured:
      return DeviceImpedance(d, w);
  }
  return 0.0;
}

// What each input sees, per volt of open-circuit generator.
std::pair<Complex, Complex> ModelChannels(const BenchConfig& c, double hz) {
  Complex z = ModelImpedance(c.device, hz);
  double g = c.wiring.amplifierGain, r = bench::ReferenceOhms(c.wiring);
  switch (c.wiring.mode) {
    case WiringMode::Internal:
      return {z / (z + 100.1), 1.0};
    case WiringMode::ConstantCurrent:
      return {g, g * z / (z + r)};
    case WiringMode::ConstantVoltage:
      return {g, g * r / (z + r)};
    case WiringMode::Loopback:
      return {1.0, 1.0};
    case WiringMode::Network:  // the two-port paths and the field have tests of their own
    case WiringMode::Acoustic:
    case WiringMode::Field:
    case WiringMode::Room:
      break;
  }
  return {0.0, 0.0};
}

struct Setting {
  bool padIn;
  uint8_t code;
  bool boost;
};
// The driver's range ladder, most sensitive first.
constexpr Setting kLadder[] = {{false, 15, true}, {false, 7, true},  {false, 0, true},
                               {false, 7, false}, {false, 0, false}, {true, 0, true},
                               {true, 7, false},  {true, 0, false}};

struct Result {
  Complex measured[2];
  Complex expected[2];
};

// Plays k periods in N samples (the engine's layout), waits for the steady state, captures
// whole periods and reduces each channel to its complex amplitude in codes.
Result MeasureSine(Rig& rig, const BenchConfig& config, double targetHz, uint8_t rateCode,
                   double rate, double settleSeconds = 1.0) {
  double q = rate / targetHz;
  int k = 1;
  if (q <= 500) {
    k = 2;
    while (k * q <= 500) ++k;
  }
  size_t n = size_t(std::lround(k * q));
  double hz = k * rate / double(n);
  const double amplitude = 16000;
  auto [ha, hb] = ModelChannels(config, hz);
  const hardware::FrontEnd& front = rig.Board().Front();
  double volts = amplitude * front.OutputVoltsPerCode(8);
  // Each channel on the most sensitive setting that keeps it well inside full scale, as the
  // engine's auto-ranging would; the attenuator is shared, so it stays out unless one needs it.
  Setting chosen[2];
  for (bool padIn : {false, true}) {
    bool fits = true;
    for (int c = 0; c < 2; ++c) {
      double h = std::abs(c == 0 ? ha : hb);
      chosen[c] = {true, 0, false};
      bool found = false;
      for (const Setting& s : kLadder) {
        if (s.padIn != padIn) continue;
        if (volts * h * front.InputCodesPerVolt(c, s.padIn, s.code, s.boost) < 28000) {
          chosen[c] = s;
          found = true;
          break;
        }
      }
      fits = fits && found;
    }
    if (fits) break;
  }
  PortDriver& d = rig.driver;
  d.Init(rateCode);
  d.Range(chosen[0].padIn, 0, false);
  d.Set(0x00, uint8_t(chosen[0].code | (chosen[0].boost ? 0xA0 : 0)));
  d.Set(0x01, uint8_t(chosen[1].code | (chosen[1].boost ? 0xA0 : 0)));
  d.Play(hardware::testing::BoardBench::Sine(n, k, amplitude));
  machine::TheClock().DelayUs(uint64_t(settleSeconds * 1e6));
  size_t frames = n * std::max<size_t>(1, 8192 / n);
  auto captured = d.Capture(frames);
  d.StopPlay();
  Result r;
  for (int c = 0; c < 2; ++c) {
    Complex sum = 0;
    for (size_t j = 0; j < frames; ++j) {
      // Frame j after the period interrupt sees play sample j - 8.
      double phase = 2 * kPi * k * (double(j) - 8.0) / double(n);
      sum += double(c == 0 ? captured[j].a : captured[j].b) * std::polar(1.0, -phase);
    }
    // x = Im(A e^(i phase)) correlates to -i A / 2 per sample.
    r.measured[c] = Complex(0, 2) * sum / double(frames);
    double cpv = front.InputCodesPerVolt(c, chosen[c].padIn, chosen[c].code, chosen[c].boost);
    r.expected[c] = volts * (c == 0 ? ha : hb) * cpv;
  }
  return r;
}

void ExpectContract(const Result& r, const std::string& what) {
  for (int c = 0; c < 2; ++c) {
    Complex ratio = r.measured[c] / r.expected[c];
    EXPECT_NEAR(std::abs(ratio), 1.0, 1e-3) << what << " channel "
                                            << "AB"[c];
    EXPECT_NEAR(std::arg(ratio) * 180 / kPi, 0.0, 0.1) << what << " channel "
                                                       << "AB"[c];
  }
}

DeviceConfig Resistor(double r) {
  DeviceConfig d;
  d.kind = DeviceKind::Resistor;
  d.R = r;
  return d;
}
DeviceConfig Inductor(double l, double r) {
  DeviceConfig d;
  d.kind = DeviceKind::Inductor;
  d.L = l;
  d.R = r;
  return d;
}
DeviceConfig Capacitor(double c) {
  DeviceConfig d;
  d.kind = DeviceKind::Capacitor;
  d.C = c;
  return d;
}
DeviceConfig Rlc(RlcTopology t, double r, double l, double c) {
  DeviceConfig d;
  d.kind = DeviceKind::Rlc;
  d.topology = t;
  d.R = r;
  d.L = l;
  d.C = c;
  return d;
}

struct DeviceCase {
  const char* name;
  DeviceConfig device;
};

std::vector<DeviceCase> Devices() {
  DeviceConfig woofer;  // the default 6.5-inch woofer
  DeviceConfig boxed = woofer;
  boxed.boxVolume = 0.010;
  boxed.addedMass = 0.005;
  DeviceConfig byMass = woofer;
  byMass.Mms = 0.012;
  byMass.Vas.reset();
  return {{"resistor 8.2", Resistor(8.2)},
          {"inductor 1 mH + 0.6", Inductor(0.001, 0.6)},
          {"capacitor 22 uF", Capacitor(22e-6)},
          {"series rlc", Rlc(RlcTopology::Series, 4.0, 0.0022, 47e-6)},
          {"parallel rlc", Rlc(RlcTopology::Parallel, 40.0, 0.0047, 100e-6)},
          {"woofer", woofer},
          {"woofer by Mms", byMass},
          {"woofer in box with mass", boxed}};
}

class PhysicsContract : public ::testing::TestWithParam<WiringMode> {};

TEST_P(PhysicsContract, SteadySineMatchesTheModelOnEveryDeviceFrom10HzTo20kHz) {
  const double frequencies[] = {10, 38, 100, 455, 1000, 5000, 12345, 20000};
  for (bool ideal : {true, false}) {
    for (const DeviceCase& dc : Devices()) {
      BenchConfig config;
      config.device = dc.device;
      config.wiring.mode = GetParam();
      config.wiring.reference = 22.0;
      config.wiring.amplifierGain = 4.0;
      config.machine.board.ideal = ideal;
      Rig rig(config);
      for (double f : frequencies)
        ExpectContract(
            MeasureSine(rig, config, f, 0x0B, 51200),
            std::string(dc.name) + (ideal ? " ideal " : " real ") + std::to_string(f) + " Hz");
    }
  }
}

std::string WiringName(const ::testing::TestParamInfo<WiringMode>& info) {
  static const char* const kNames[] = {"Internal", "ConstantCurrent", "ConstantVoltage",
                                       "Loopback"};
  return kNames[int(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Wirings, PhysicsContract,
                         ::testing::Values(WiringMode::Internal, WiringMode::ConstantCurrent,
                                           WiringMode::ConstantVoltage, WiringMode::Loopback),
                         WiringName);

TEST(PhysicsContractLowerRates, HoldsUpToPoint4OfTheRate) {
  struct Rate {
    uint8_t code;
    double hz;
  };
  for (Rate rate : {Rate{0x1, 6400}, Rate{0x0, 1600}}) {
    for (const DeviceCase& dc : Devices()) {
      BenchConfig config;
      config.device = dc.device;
      Rig rig(config);
      for (double fraction : {0.0, 0.05, 0.2, 0.4}) {
        double f = fraction == 0 ? 10.0 : fraction * rate.hz;
        ExpectContract(MeasureSine(rig, config, f, rate.code, rate.hz),
                       std::string(dc.name) + " at " + std::to_string(rate.hz) + ", " +
                           std::to_string(f) + " Hz");
      }
    }
  }
}

TEST(SpeakerTransient, StartUpDecaysWithTheResonanceOfTheDrivenSpeaker) {
  BenchConfig config;
  config.machine.board.ideal = true;
  Rig rig(config);
  const DeviceConfig& d = config.device;
  // Driven through Rs = 100.1 ohm the electrical damping is Qes (Re + Rs) / Re; the resonance's
  // envelope decays as exp(-ws t / (2 Qts)).
  double ws = 2 * kPi * d.Fs;
  double qes = d.Qes * (d.Re + 100.1) / d.Re;
  double qts = d.Qms * qes / (d.Qms + qes);
  double decayPerSecond = ws / (2 * qts);

  // 38 Hz in 1347 samples, played from rest; capture the first 0.3 s.
  const size_t n = 1347;
  const double hz = 51200.0 / n;
  auto play = hardware::testing::BoardBench::Sine(n, 1, 16000);
  PortDriver& drv = rig.driver;
  drv.Init();
  drv.Play(play);
  auto frames = drv.Capture(size_t(0.3 * 51200));
  auto [ha, hb] = ModelChannels(config, hz);
  const hardware::FrontEnd& front = rig.Board().Front();
  double cpv = front.InputCodesPerVolt(0, false, 0, false);
  double amp = 16000 * front.OutputVoltsPerCode(8) * std::abs(ha) * cpv;
  double lag = std::arg(ha);
  // The capture began at the first period interrupt: frame j is play sample j - 8 of the pass
  // that follows, i.e. the (n + j - 8)th sample since the generator started.
  auto residual = [&](size_t j) {
    double phase = 2 * kPi * (double(j) - 8.0) / double(n);
    return frames[j].a - amp * std::sin(phase + lag);
  };
  auto rms = [&](double fromS, double toS) {
    double sum = 0;
    size_t a = size_t(fromS * 51200), b = size_t(toS * 51200);
    for (size_t j = a; j < b; ++j) sum += residual(j) * residual(j);
    return std::sqrt(sum / double(b - a));
  };
  double early = rms(0.00, 0.04), later = rms(0.08, 0.12);
  ASSERT_GT(early, 0.05 * amp) << "starting from rest must leave a visible transient";
  // Two windows 80 ms apart: the ratio of their RMS is the envelope's decay over 80 ms.
  double measuredDecay = std::log(early / later) / 0.08;
  EXPECT_NEAR(measuredDecay, decayPerSecond, 0.05 * decayPerSecond)
      << "early " << early << " later " << later << " of " << amp;
  EXPECT_LT(rms(0.25, 0.30), 2.0) << "and after 0.25 s the steady state is all there is";
}

}  // namespace
}  // namespace bench

namespace bench {
namespace {

// The engine's clean stop: wait for the last quarter of the buffer, zero its first half, wait
// for the wrap into the zeros, mask the channel. The speaker then rings down to silence.
TEST(SpeakerTransient, CleanStopOfTheGeneratorRingsDownToSilence) {
  BenchConfig config;
  config.machine.board.ideal = true;
  Rig rig(config);
  PortDriver& d = rig.driver;
  const size_t n = 1347;  // 38 Hz
  d.Init();
  d.Play(hardware::testing::BoardBench::Sine(n, 1, 16000));
  for (int i = 0; i < 30; ++i) d.WaitPeriod();
  auto count = [] {
    machine::Out(0x0C, 0);
    uint16_t low = machine::In(0x07);
    return uint16_t(low | machine::In(0x07) << 8);
  };
  uint64_t before = machine::TheClock().NowUs();
  while (count() >= n / 2) {
  }
  for (size_t i = 0; i < n; ++i)
    machine::TheMemory().Write8(uint32_t(hardware::testing::kPlayPhysical + i), 0);
  while (count() <= n / 2) {
  }
  machine::Out(0x0A, 0x07);
  EXPECT_LT(machine::TheClock().NowUs() - before, 60000u) << "the polls end within two passes";

  auto frames = d.Capture(size_t(0.4 * 51200), false);
  auto peak = [&](double fromS, double toS) {
    int p = 0;
    for (size_t j = size_t(fromS * 51200); j < size_t(toS * 51200); ++j)
      p = std::max(p, std::abs(int(frames[j].a)));
    return p;
  };
  // Channel A keeps the cone's back voltage for a while after the drive is gone ...
  EXPECT_GT(peak(0.0, 0.02), 100);
  // ... and it dies with the driven speaker's own decay: 22 ms time constant, so over 0.3 s.
  EXPECT_LE(peak(0.35, 0.4), 1);
  // Channel B is the open generator: after the last sine samples still in the codec's
  // 8-sample pipeline (the end of a period, near zero) it is silent at once.
  int b = 0;
  for (size_t j = 16; j < frames.size(); ++j) b = std::max(b, std::abs(int(frames[j].b)));
  EXPECT_EQ(b, 0) << "channel B is the open generator, silent at once";
}

}  // namespace
}  // namespace bench
