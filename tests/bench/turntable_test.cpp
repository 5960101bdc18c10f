// The turntable under the acoustic bench's loudspeaker and the way the loudspeaker radiates:
// the piston's Bessel pattern, the geometry of the direct and the floor's way, and the steady
// sine the board captures at each angle against the exact response; the floor's comb notches
// where the exact path lengths put them.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <string>

#include "bench/bench.h"
#include "bench/directivity.h"
#include "bench/signal_paths.h"
#include "bench_rig.h"
#include "machine/operator_action.h"
#include "sine_probe.h"

namespace bench {
namespace {

using Complex = std::complex<double>;
using bench::testing::ExpectNear;
using bench::testing::MeasureSine;
using bench::testing::RangeFor;
using bench::testing::Rig;
using bench::testing::Sine;
using machine::OperatorActionKind;
constexpr double kPi = std::numbers::pi;

TEST(Piston, FactorIsTwiceJ1OverItsArgument) {
  // 2 J1(x) / x from tabulated J1: J1(1) = 0.4400505857, J1(2) = 0.5767248078, J1(5) =
  // -0.3275791376; its first zero at 3.8317059702.
  const struct {
    double x, factor;
  } cases[] = {{0.0, 1.0},          {1e-6, 1.0},          {1.0, 0.8801011714}, {2.0, 0.5767248078},
               {3.8317059702, 0.0}, {5.0, -0.1310316550}, {-2.0, 0.5767248078}};
  for (const auto& c : cases) EXPECT_NEAR(PistonFactor(c.x), c.factor, 1e-9) << c.x;
  // Half power at k a sin theta = 1.6163.
  EXPECT_NEAR(20 * std::log10(PistonFactor(1.6163)), -3.0103, 1e-3);
}

TEST(Piston, PressureFollowsTheAngleInFrontAndIsNothingBehind) {
  const double a = 0.065, hz = 4000.0;
  const double ka = 2 * kPi * hz / kSoundSpeed * a;
  for (double degrees : {0.0, 15.0, 30.0, 60.0, 90.0}) {
    const double theta = degrees * kPi / 180;
    EXPECT_NEAR(PistonPressure(a, theta, hz), PistonFactor(ka * std::sin(theta)), 1e-12) << degrees;
  }
  EXPECT_EQ(PistonPressure(a, 100 * kPi / 180, hz), 0.0);
  EXPECT_EQ(PistonPressure(a, kPi, hz), 0.0);
  EXPECT_NEAR(PistonPressure(a, 0.7, 1.0), 1.0, 1e-6) << "a piston is omni where ka is small";
}

TEST(Turntable, WaysLeaveTheAxisAtTheAnglesOfTheGeometry) {
  const double r = 2.0, h = 1.0;
  const double floorDown = std::atan2(2 * h, r);  // the floor's way below the horizontal
  const struct {
    const char* what;
    TurntableAim aim;
    bool floor;
    double radians;
  } cases[] = {
      {"on axis, direct", {0, TurntablePlane::Horizontal}, false, 0.0},
      {"on axis, floor", {0, TurntablePlane::Horizontal}, true, floorDown},
      {"horizontal 30, direct", {30, TurntablePlane::Horizontal}, false, kPi / 6},
      {"horizontal -30, direct", {-30, TurntablePlane::Horizontal}, false, kPi / 6},
      {"horizontal 90, floor", {90, TurntablePlane::Horizontal}, true, kPi / 2},
      {"horizontal 180, direct", {180, TurntablePlane::Horizontal}, false, kPi},
      {"vertical 20, direct", {20, TurntablePlane::Vertical}, false, kPi / 9},
      {"microphone 20 above, floor", {20, TurntablePlane::Vertical}, true, floorDown - kPi / 9},
      {"microphone 20 below, floor", {-20, TurntablePlane::Vertical}, true, floorDown + kPi / 9},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(OffAxisRadians(c.aim, r, h, c.floor), c.radians, 1e-12) << c.what;
}

BenchConfig PistonBench(double height) {
  BenchConfig config;
  config.wiring.mode = WiringMode::Acoustic;
  config.acoustic.distance = 2.0;
  config.acoustic.height = height;
  config.acoustic.directivity = Directivity::Piston;
  config.acoustic.radius = 0.1;
  config.machine.board.ideal = true;
  return config;
}

TEST(Turntable, BoardHearsThePistonAtEachAngleAsTheExactResponseSays) {
  for (TurntablePlane plane : {TurntablePlane::Horizontal, TurntablePlane::Vertical}) {
    Rig rig(PistonBench(0.8));
    const OperatorActionKind turn = plane == TurntablePlane::Vertical
                                        ? OperatorActionKind::TurnVertical
                                        : OperatorActionKind::TurnHorizontal;
    for (double degrees : {0.0, 20.0, -45.0, 70.0}) {
      machine::OperatorAction(turn, degrees);
      ASSERT_EQ(rig.bench.Aim().degrees, degrees);
      // Off the piston's nulls, where a ratio would only weigh the input's rounding.
      for (double f : {300.0, 1500.0, 2500.0}) {
        const BenchConfig& c = rig.bench.Config();
        const TurntableAim aim = {degrees, plane};
        const double level = std::abs(AcousticResponse(c.device, 10.0, c.acoustic, f, aim));
        Sine s = MeasureSine(rig, f, RangeFor(rig, level));
        const Complex exact = AcousticResponse(c.device, 10.0, c.acoustic, s.hz, aim);
        ExpectNear(s.volts[0], s.drive * exact,
                   std::to_string(degrees) + " deg " + std::to_string(s.hz) + " Hz");
      }
    }
  }
}

TEST(Turntable, OnAxisIsTheSameBeforeAndAfterATurnAndBehindTheBaffleIsSilent) {
  Rig rig(PistonBench(0.0));
  const Sine before = MeasureSine(rig, 2000.0, 0x00);
  machine::OperatorAction(OperatorActionKind::TurnHorizontal, 120.0);
  const Sine behind = MeasureSine(rig, 2000.0, 0xAF);
  machine::OperatorAction(OperatorActionKind::TurnHorizontal, 0.0);
  const Sine after = MeasureSine(rig, 2000.0, 0x00);
  EXPECT_EQ(before.volts[0], after.volts[0]);
  EXPECT_LT(std::abs(behind.volts[0]), 1e-6 * std::abs(before.volts[0]));
  // An omni source does not care where the turntable points it.
  BenchConfig omni = PistonBench(0.5);
  omni.acoustic.directivity = Directivity::Omni;
  Rig round(omni);
  const Sine ahead = MeasureSine(round, 3000.0, 0x00);
  machine::OperatorAction(OperatorActionKind::TurnVertical, 150.0);
  const Sine turned = MeasureSine(round, 3000.0, 0x00);
  ExpectNear(turned.volts[0], ahead.volts[0], "omni turned to 150 deg");
}

TEST(FloorReflection, CombNotchesFallWhereThePathLengthsPutThem) {
  // At 2 m with the floor 1 m below, the reflection is 0.828 m late; its notches near 9 kHz lie
  // where a delay rounded to the sample clock (up to 20 us off between the two ways) misses
  // them by several dB.
  BenchConfig config = PistonBench(1.0);
  config.acoustic.directivity = Directivity::Omni;
  Rig rig(config);
  const double late = std::hypot(2.0, 2.0) - 2.0;
  const int order = int(9000.0 * late / kSoundSpeed);  // the notch next to 9 kHz
  const double notchHz = (order + 0.5) * kSoundSpeed / late;
  for (double f : {notchHz - 60, notchHz - 20, notchHz, notchHz + 20, notchHz + 60}) {
    const double level = std::abs(AcousticResponse(config.device, 10.0, config.acoustic, f));
    Sine s = MeasureSine(rig, f, RangeFor(rig, level));
    const Complex exact = AcousticResponse(config.device, 10.0, config.acoustic, s.hz);
    const double measuredDb = 20 * std::log10(std::abs(s.volts[0] / s.drive));
    EXPECT_NEAR(measuredDb, 20 * std::log10(std::abs(exact)), 0.05) << s.hz;
  }
}

}  // namespace
}  // namespace bench
