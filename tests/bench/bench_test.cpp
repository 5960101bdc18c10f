#include "bench/bench.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "bench_rig.h"
#include "machine/pc.h"
#include "platform/interrupts.h"

namespace bench {
namespace {

using Complex = std::complex<double>;
using bench::testing::Rig;
using hardware::testing::PortDriver;
constexpr double kPi = std::numbers::pi;

BenchConfig IdealWith(int boxModel = 0, int boxPort = 1) {
  BenchConfig c;
  c.machine.board.ideal = true;
  c.switchBox.model = boxModel;
  c.switchBox.port = boxPort;
  return c;
}

// Peak of channel A and B over a few periods of a 1 kHz sine at 0 dB, range 0.
std::pair<int, int> Peaks(Rig& rig) {
  PortDriver& d = rig.driver;
  d.Init();
  d.Play(hardware::testing::BoardBench::Sine(512, 10, 16000));
  machine::TheClock().DelayMs(300);
  auto frames = d.Capture(1024);
  d.StopPlay();
  int a = 0, b = 0;
  for (auto f : frames) {
    a = std::max(a, std::abs(int(f.a)));
    b = std::max(b, std::abs(int(f.b)));
  }
  return {a, b};
}

TEST(SwitchBox, ModelBitsChooseTheImpedancePathOrAnInput) {
  struct Step {
    uint8_t byte;
    bool connected;
  };
  struct Case {
    int model;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      // MODEL 1: bits 1 and 2 both set is the impedance path, both clear an input (bit 0
      // picks which); one of them alone is no path to the device either.
      {1, {{0x00, false}, {0x06, true}, {0x01, false}, {0x07, true}, {0x02, false}, {0xF6, true}}},
      // MODEL 2 and 3: bit 3 set is an input path, clear the impedance path.
      {2, {{0x08, false}, {0x01, true}, {0x09, false}, {0x00, true}}},
      {3, {{0x0F, false}, {0xF0, true}, {0xFF, false}}},
  };
  for (const Case& c : cases) {
    Rig rig(IdealWith(c.model));
    EXPECT_TRUE(rig.bench.DeviceConnected()) << "the box powers up on its impedance path";
    for (const Step& s : c.steps) {
      machine::Out(0x378, s.byte);
      EXPECT_EQ(rig.bench.DeviceConnected(), s.connected)
          << "model " << c.model << " byte " << int(s.byte);
    }
  }
}

TEST(SwitchBox, OnAnInputPathBothChannelsHearSilence) {
  Rig rig(IdealWith(2));
  auto [a, b] = Peaks(rig);
  EXPECT_GT(a, 300);  // the woofer across the 100.1 ohm source
  EXPECT_GT(b, 7000);
  machine::Out(0x378, 0x08);
  auto [sa, sb] = Peaks(rig);
  EXPECT_EQ(sa, 0);
  EXPECT_EQ(sb, 0);
}

TEST(SwitchBox, FollowsTheBiosAddressOfItsPortAndIgnoresOtherPorts) {
  BenchConfig c = IdealWith(1, 2);
  c.machine.parallelPorts = {0x378, 0x3BC, 0};
  Rig rig(c);
  EXPECT_EQ(machine::TheMemory().Read16(machine::kBiosParallelPorts + 2), 0x3BC);
  machine::Out(0x278, 0x00);
  machine::Out(0x378, 0x00);
  EXPECT_TRUE(rig.bench.DeviceConnected());
  machine::Out(0x3BC, 0x00);
  EXPECT_FALSE(rig.bench.DeviceConnected());
  EXPECT_EQ(machine::In(0x3BC), 0x00) << "the data latch reads back";
}

TEST(SwitchBox, WithoutABoxTheBenchFileWiringHolds) {
  Rig rig(IdealWith(0));
  machine::Out(0x378, 0x08);
  machine::Out(0x378, 0x00);
  EXPECT_TRUE(rig.bench.DeviceConnected());
}

TEST(OperatorActions, LoopbackMassBoxAndRestore) {
  Rig rig(IdealWith());
  Bench& bench = rig.bench;
  const SpeakerElements free = DeriveSpeaker(bench.Device());

  machine::OperatorAction(machine::OperatorActionKind::ConnectLoopback);
  EXPECT_EQ(bench.Wiring(), WiringMode::Loopback);
  auto [a, b] = Peaks(rig);
  EXPECT_NEAR(a, 8000, 2) << "loopback: both inputs read half the play code";
  EXPECT_NEAR(b, 8000, 2);

  machine::OperatorAction(machine::OperatorActionKind::RestoreDevice);
  EXPECT_EQ(bench.Wiring(), WiringMode::Internal);
  machine::OperatorAction(machine::OperatorActionKind::AttachMass, 10.0);
  EXPECT_DOUBLE_EQ(bench.Device().addedMass, 0.010);
  double fsMass = DeriveSpeaker(bench.Device()).fsMounted;
  EXPECT_NEAR(fsMass, free.fsMounted * std::sqrt(free.Mms / (free.Mms + 0.010)), 1e-9);

  machine::OperatorAction(machine::OperatorActionKind::RestoreDevice);
  machine::OperatorAction(machine::OperatorActionKind::MountInBox, 15.0);
  // A closed box of volume Vb raises the resonance to Fs sqrt(1 + Vas / Vb).
  EXPECT_NEAR(DeriveSpeaker(bench.Device()).fsMounted, 38.0 * std::sqrt(1 + 30.0 / 15.0), 1e-9);
  machine::OperatorAction(machine::OperatorActionKind::RestoreDevice);
  EXPECT_DOUBLE_EQ(bench.Device().boxVolume, 0.0);
  EXPECT_DOUBLE_EQ(bench.Device().addedMass, 0.0);
}

// A batch answers the call for a unit past its last that it has none, and keeps the last unit.
TEST(OperatorActions, AUsedUpBatchAnswersNoUnitLeft) {
  BenchConfig c = IdealWith();
  c.batch.units = 2;
  c.batch.spread = 5;
  Rig rig(c);
  using machine::OperatorAnswer;
  const OperatorAnswer answers[] = {OperatorAnswer::Done, OperatorAnswer::Done,
                                    OperatorAnswer::NoUnitLeft, OperatorAnswer::NoUnitLeft};
  for (OperatorAnswer expected : answers)
    EXPECT_EQ(machine::OperatorAction(machine::OperatorActionKind::NextUnit), expected);
  EXPECT_EQ(rig.bench.Unit(), 2);
}

// A batch with faults: its shares of rubbing and reversed units drawn per unit, the parameters
// of every unit as in the same batch without faults.
TEST(Batch, FaultsAreDrawnPerUnitBesideTheSameParameters) {
  BenchConfig clean = IdealWith();
  clean.batch.units = 400;
  clean.batch.spread = 8;
  BenchConfig faulty = clean;
  faulty.batch.rubbing = 0.25;
  faulty.batch.reversed = 0.1;
  const Bench a(clean);
  int rubs = 0, reversed = 0;
  std::vector<DeviceConfig> faultyUnits;
  {
    const Bench b(faulty);
    for (int n = 1; n <= 400; ++n) faultyUnits.push_back(b.BatchUnit(n));
  }
  for (int n = 1; n <= 400; ++n) {
    const DeviceConfig u = a.BatchUnit(n), f = faultyUnits[size_t(n - 1)];
    EXPECT_FALSE(u.rubs || u.reversed) << n;
    EXPECT_EQ(u.Fs, f.Fs) << n;
    EXPECT_EQ(u.Qes, f.Qes) << n;
    rubs += f.rubs;
    reversed += f.reversed;
  }
  EXPECT_NEAR(rubs, 100, 30);
  EXPECT_NEAR(reversed, 40, 20);
}

// A rubbing unit clips what input A sees across it at the rub rail in internal wiring, a good
// one passes it straight; a reversed unit inverts its sound and keeps its impedance.
TEST(Batch, ARubbingUnitClipsAndAReversedOneSoundsInverted) {
  BenchConfig c = IdealWith();
  c.batch.units = 60;
  c.batch.rubbing = 0.5;
  c.batch.reversed = 0.5;
  c.batch.rubRail = 0.04;
  BenchConfig acoustic = c;
  acoustic.wiring.mode = WiringMode::Acoustic;
  int rubbing = 0, good = 0, inverted = 0;
  for (int n = 1; n <= 60; ++n) {
    Rig rig(c);
    for (int k = 0; k < n; ++k) machine::OperatorAction(machine::OperatorActionKind::NextUnit);
    const DeviceConfig unit = rig.bench.Device();
    hardware::NonlinearStage* stage = rig.bench.Nonlinear();
    ASSERT_EQ(stage != nullptr, unit.rubs) << n;
    if (stage) {
      EXPECT_DOUBLE_EQ(stage->Process({0.5, 0.5}, 0)[0], 0.04);
      EXPECT_DOUBLE_EQ(stage->Process({-0.5, 0.5}, 0)[0], -0.04);
      EXPECT_DOUBLE_EQ(stage->Process({0.01, 0.5}, 0)[0], 0.01);
      ++rubbing;
    } else {
      ++good;
    }
    // The unit heard through the microphone, and the same unit wired the right way round.
    const double omega = 2 * kPi * 300.0;
    BenchConfig heard = acoustic, straight = acoustic;
    heard.device = straight.device = unit;
    straight.device.reversed = false;
    const Complex sound = Bench(heard).Response(0, omega);
    const Complex right = Bench(straight).Response(0, omega);
    EXPECT_LT(std::abs(sound - (unit.reversed ? -right : right)), 1e-12 * std::abs(right)) << n;
    EXPECT_EQ(DeviceImpedance(unit, omega), DeviceImpedance(straight.device, omega));
    inverted += unit.reversed;
  }
  // The test box's relay: the unit on the microphone, then back on the impedance connectors.
  Rig rig(c);
  machine::OperatorAction(machine::OperatorActionKind::ListenToUnit);
  EXPECT_EQ(rig.bench.Wiring(), WiringMode::Acoustic);
  machine::OperatorAction(machine::OperatorActionKind::RestoreDevice);
  EXPECT_EQ(rig.bench.Wiring(), WiringMode::Internal);
  EXPECT_GT(rubbing, 10);
  EXPECT_GT(good, 10);
  EXPECT_GT(inverted, 10);
}

// The words the screens show for the wiring and the device, and the impedance mode each wiring
// serves.
TEST(Description, NamesTheWiringTheDeviceAndTheModeTheWiringServes) {
  const struct {
    WiringMode wiring;
    DeviceKind device;
    const char* wiringName;
    const char* deviceName;
    int mode;
  } cases[] = {
      {WiringMode::Internal, DeviceKind::Speaker, "INTERNAL", "SPEAKER", 0},
      {WiringMode::ConstantCurrent, DeviceKind::Resistor, "CONST I", "RESISTOR", 1},
      {WiringMode::ConstantVoltage, DeviceKind::Rlc, "CONST V", "RLC", 2},
      {WiringMode::Network, DeviceKind::Capacitor, "NETWORK", "CAPACITOR",
       machine::kNoImpedanceMode},
      {WiringMode::Acoustic, DeviceKind::Speaker, "ACOUSTIC", "SPEAKER", machine::kNoImpedanceMode},
      {WiringMode::Room, DeviceKind::Speaker, "ROOM", "SPEAKER", machine::kNoImpedanceMode},
  };
  for (const auto& k : cases) {
    BenchConfig c = IdealWith();
    c.wiring.mode = k.wiring;
    c.device.kind = k.device;
    const machine::BenchDescription d = Bench(c).Description();
    EXPECT_EQ(d.wiring, k.wiringName);
    EXPECT_EQ(d.device, k.deviceName);
    EXPECT_EQ(d.impedanceMode, k.mode) << k.wiringName;
  }
}

// The transient model uses poles and residues; they must add up to the exact response.
TEST(Devices, PartialFractionsReproduceTheExactResponseInEveryWiring) {
  std::vector<DeviceConfig> devices(7);
  devices[0].kind = DeviceKind::Resistor;
  devices[0].R = 8.2;
  devices[1].kind = DeviceKind::Inductor;
  devices[1].L = 0.001;
  devices[1].R = 0.6;
  devices[2].kind = DeviceKind::Capacitor;
  devices[2].C = 22e-6;
  devices[3].kind = DeviceKind::Rlc;
  devices[3].topology = RlcTopology::Parallel;
  devices[3].R = 40;
  devices[3].L = 0.0047;
  devices[3].C = 100e-6;
  devices[4].boxVolume = 0.01;  // a boxed woofer
  devices[5].Le = 0.0;          // a woofer without voice-coil inductance
  devices[6].kind = DeviceKind::Inductor;
  devices[6].L = 0.0022;  // an ideal coil
  devices[6].R = 0.0;
  // Kinds named without their values, which both forms of the impedance must fill in alike.
  for (DeviceKind kind : {DeviceKind::Resistor, DeviceKind::Inductor, DeviceKind::Capacitor}) {
    devices.emplace_back();
    devices.back().kind = kind;
  }
  for (WiringMode mode :
       {WiringMode::Internal, WiringMode::ConstantCurrent, WiringMode::ConstantVoltage}) {
    for (const DeviceConfig& device : devices) {
      BenchConfig c = IdealWith();
      c.device = device;
      c.wiring.mode = mode;
      c.wiring.reference = 22;
      Rig rig(c);
      for (int ch = 0; ch < 2; ++ch) {
        const hardware::ChannelModel& m = rig.bench.Model(ch);
        for (const Complex& p : m.poles) EXPECT_LT(p.real(), 0) << "a passive network is stable";
        for (double hz : {10.0, 100.0, 1000.0, 10000.0}) {
          double w = 2 * kPi * hz;
          Complex sum = m.direct;
          for (size_t i = 0; i < m.poles.size(); ++i)
            sum += m.residues[i] / (Complex(0, w) - m.poles[i]);
          Complex exact = rig.bench.Response(ch, w);
          EXPECT_LT(std::abs(sum - exact), 1e-9 * std::max(1.0, std::abs(exact)))
              << int(mode) << " " << int(device.kind) << " ch " << ch << " " << hz << " Hz";
        }
      }
    }
  }
}

// At DC a capacitor's impedance is no number; each input then reads what it reads as the
// frequency falls towards zero.
TEST(Devices, ACapacitorAtDcReadsTheLimitOfItsResponse) {
  for (WiringMode mode :
       {WiringMode::Internal, WiringMode::ConstantCurrent, WiringMode::ConstantVoltage}) {
    BenchConfig c = IdealWith();
    c.device.kind = DeviceKind::Capacitor;
    c.device.C = 22e-6;
    c.wiring.mode = mode;
    c.wiring.reference = 22;
    Rig rig(c);
    for (int ch = 0; ch < 2; ++ch) {
      Complex dc = rig.bench.Response(ch, 0.0);
      Complex nearDc = rig.bench.Response(ch, 1e-9);
      EXPECT_LT(std::abs(dc - nearDc), 1e-6 * std::max(1.0, std::abs(nearDc)))
          << int(mode) << " ch " << ch << ": " << dc << " against " << nearDc;
    }
  }
}

}  // namespace
}  // namespace bench
