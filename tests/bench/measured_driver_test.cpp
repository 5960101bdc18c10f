// The bench's replayed loudspeaker: reading .zma texts, the curve between its points, the curve
// of each mass or box the operator attaches, and the transient of its equivalent circuit.
#include "bench/measured_driver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <stdexcept>

#include "bench/bench.h"
#include "bench/bench_config.h"
#include "bench_rig.h"
#include "scratch_dir.h"
#include "zma_files.h"

namespace bench {
namespace {

using Complex = std::complex<double>;
constexpr double kPi = std::numbers::pi;

// Masses arrive in grams and boxes in litres, while the config holds kilograms and cubic metres:
// 25 g becomes 0.025 and 20 litres 0.020. Le is zero so that the voice coil adds no pole of its
// own, which leaves the resonance's pair that the transient test counts.
DeviceConfig Woofer(double grams = 0.0, double litres = 0.0) {
  DeviceConfig d;  // the bench's default woofer
  d.Le = 0.0;
  d.addedMass = grams / 1000.0;
  d.boxVolume = litres / 1000.0;
  return d;
}

// The curve is sampled from the exact model, so a replayed reading can be compared with
// DeviceImpedance at the same mass or box. What remains is the error of interpolation and of the
// written digits.
std::string WooferText(double grams = 0.0, double litres = 0.0) {
  const DeviceConfig d = Woofer(grams, litres);
  return zma_test::ZmaText([&d](double hz) { return DeviceImpedance(d, 2 * kPi * hz); });
}

TEST(ZmaText, ReadsPointsAndSaysWhatIsWrongWhere) {
  std::string problem;
  auto c = ReadZmaText(
      "* made by hand\nFreq Mag Phase\n\n10, 8.0, -5\n20\t9.0\t10\n  40 7.0 179\n80 6.5 -179\n",
      "a.zma", problem);
  ASSERT_TRUE(c) << problem;
  ASSERT_EQ(c->hz.size(), 4u);
  EXPECT_DOUBLE_EQ(c->hz[1], 20.0);
  EXPECT_NEAR(std::abs(c->At(20.0)), 9.0, 1e-12);
  // 179 then -179 degrees is a step of 2 degrees, not of 358.
  EXPECT_NEAR(c->phaseRad[3] - c->phaseRad[2], 2.0 * kPi / 180.0, 1e-12);

  const struct {
    const char* text;
    const char* problem;
  } bad[] = {
      {"10 8 0\n20 8\n", "b.zma:2: expected frequency, magnitude and phase"},
      {"10 8 0\n20 8 0 4\n", "b.zma:2: expected frequency, magnitude and phase"},
      {"10 8 0\n20 x8 0\n", "b.zma:2: expected frequency, magnitude and phase"},
      {"10 8 0\n10 8 0\n", "b.zma:2: frequencies must rise from line to line"},
      {"10 8 0\n20 0 0\n", "b.zma:2: frequency and magnitude must be above zero"},
      {"* header only\n10 8 0\n", "b.zma: fewer than two points"},
  };
  // All cases share one problem string that is not cleared between them, so each failed read must
  // replace the earlier message.
  for (const auto& b : bad) {
    EXPECT_FALSE(ReadZmaText(b.text, "b.zma", problem)) << b.text;
    EXPECT_EQ(problem, b.problem);
  }
}

TEST(ZmaText, BetweenPointsTheCurveIsStraightOnLogAxes) {
  std::string problem;
  auto c = ReadZmaText("100 4 -20\n400 16 40\n", "c.zma", problem);
  ASSERT_TRUE(c) << problem;
  // Half-way on a log-frequency axis: the geometric mean of the magnitudes, the mean phase.
  EXPECT_NEAR(std::abs(c->At(200.0)), 8.0, 1e-12);
  EXPECT_NEAR(std::arg(c->At(200.0)) * 180 / kPi, 10.0, 1e-12);
  // 400 / sqrt(2) is about 282.8 Hz, three quarters of the way from 100 to 400 on a log axis. The
  // magnitude there is 4 * 4^0.75 = 11.31, which equals 16 / sqrt(2).
  EXPECT_NEAR(std::abs(c->At(400.0 / std::sqrt(std::sqrt(4.0)))), 16.0 / std::sqrt(2.0), 1e-12);
  // Outside the curve its end values hold, down to DC.
  EXPECT_NEAR(std::abs(c->At(0.0)), 4.0, 1e-12);
  // This curve rises in proportion to frequency, so carrying its slope on to 30000 Hz would give
  // 1200 where holding the last point gives 16.
  EXPECT_NEAR(std::abs(c->At(30000.0)), 16.0, 1e-12);
}

TEST(ZmaText, TheTransientsEquivalentIsTheCurvesLoudspeaker) {
  std::string problem;
  auto c = ReadZmaText(WooferText(), "w.zma", problem);
  ASSERT_TRUE(c && c->equivalent) << problem;
  const DeviceConfig d = Woofer();
  EXPECT_NEAR(c->equivalent->Re, d.Re, 0.01 * d.Re);
  EXPECT_NEAR(c->equivalent->Fs, d.Fs, 0.01 * d.Fs);
  EXPECT_NEAR(c->equivalent->Qms, d.Qms, 0.03 * d.Qms);
  EXPECT_NEAR(c->equivalent->Qes, d.Qes, 0.03 * d.Qes);
  // A resistor has no resonance: no network, so no transient.
  auto flat = ReadZmaText("10 8 0\n1000 8 0\n20000 8 0\n", "r.zma", problem);
  ASSERT_TRUE(flat);
  EXPECT_FALSE(flat->equivalent);
}

class MeasuredBench : public ::testing::Test {
 protected:
  void SetUp() override {
    // The curves cover free air, two masses and one box. None has mass and box together, which the
    // error test relies on.
    zma_test::WriteText(dir_.File("FREE.zma"), WooferText());
    zma_test::WriteText(dir_.File("M10.zma"), WooferText(10.0));
    zma_test::WriteText(dir_.File("M25.zma"), WooferText(25.0));
    zma_test::WriteText(dir_.File("BOX20.zma"), WooferText(0.0, 20.0));
    // The curves are named without a directory while the tests load this file by its full path, so
    // the names must be found beside bench.ini. The mass_curve key may be repeated, each line
    // pairing grams with a file.
    zma_test::WriteText(
        dir_.File("bench.ini"),
        "[device]\nkind = measured\nfile = FREE.zma\nmass_curve = 10:M10.zma\n"
        "mass_curve = 25:M25.zma\nbox_curve = 20:BOX20.zma\n[board]\nideal = yes\n");
  }
  test_support::ScratchDir dir_;
};

TEST_F(MeasuredBench, AnswersWithTheCurveOfWhatTheOperatorAttached) {
  BenchConfig config;
  const auto problems = LoadBenchFile(dir_.File("bench.ini"), config);
  // GoogleTest evaluates the streamed message only when the assertion fails, so front() is never
  // called on an empty list.
  ASSERT_TRUE(problems.empty()) << problems.front();
  testing::Rig rig(config);
  Bench& bench = rig.bench;
  // The error is taken on the complex ratio, so a wrong phase shows as well as a wrong magnitude.
  // Impedance takes hertz, while DeviceImpedance and Response take radians per second.
  auto near = [&](double grams, double litres, double hz) {
    const Complex want = DeviceImpedance(Woofer(grams, litres), 2 * kPi * hz);
    return std::abs(bench.Impedance(hz) / want - 1.0);
  };
  // Between the file's points (48 an octave) a log-axis line stays within 0.2 % of the woofer.
  for (double hz : {10.0, 37.0, 38.5, 55.0, 1000.0, 19999.0}) EXPECT_LT(near(0, 0, hz), 2e-3) << hz;
  // Channel A in the internal wiring sees the curve behind the 100.1 ohm.
  const Complex z = bench.Impedance(38.0);
  // z comes from the bench itself, so this checks the wiring and not the curve. At resonance z is
  // near 66.7 ohm and the ratio about 0.40.
  EXPECT_NEAR(std::abs(bench.Response(0, 2 * kPi * 38.0) - z / (z + 100.1)), 0.0, 1e-12);

  machine::OperatorAction(machine::OperatorActionKind::AttachMass, 25.0);
  EXPECT_LT(near(25, 0, 30.0), 2e-3);
  machine::OperatorAction(machine::OperatorActionKind::RestoreDevice);
  machine::OperatorAction(machine::OperatorActionKind::AttachMass, double(10.0f));
  EXPECT_LT(near(10, 0, 30.0), 2e-3);
  // The mass has to come off before the box goes on, as no curve covers the two together.
  machine::OperatorAction(machine::OperatorActionKind::RestoreDevice);
  machine::OperatorAction(machine::OperatorActionKind::MountInBox, 20.0);
  EXPECT_LT(near(0, 20, 60.0), 2e-3);
  machine::OperatorAction(machine::OperatorActionKind::RestoreDevice);
  EXPECT_LT(near(0, 0, 38.0), 2e-3);
}

TEST_F(MeasuredBench, AnUnmeasuredMassOrBoxIsAnError) {
  BenchConfig config;
  ASSERT_TRUE(LoadBenchFile(dir_.File("bench.ini"), config).empty());
  testing::Rig rig(config);
  try {
    machine::OperatorAction(machine::OperatorActionKind::AttachMass, 12.5);
    FAIL() << "no curve for 12.5 g";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(),
                 "bench: FREE.zma has no curve with an added mass of 12.5 g (it has masses: 10 "
                 "g, 25 g)");
  }
  // The bench is back on the free-air curve after the error.
  EXPECT_LT(std::abs(rig.bench.Impedance(38.0) / DeviceImpedance(Woofer(), 2 * kPi * 38.0) - 1.0),
            2e-3);
  // 10 is a measured mass but not a measured box, so an amount must be looked up among curves of
  // its own sort.
  EXPECT_THROW(machine::OperatorAction(machine::OperatorActionKind::MountInBox, 10.0),
               std::runtime_error);
  // The box alone has a curve and must mount without error. 10 g has one too, so the failure that
  // follows comes from the combination.
  machine::OperatorAction(machine::OperatorActionKind::MountInBox, 20.0);
  EXPECT_THROW(machine::OperatorAction(machine::OperatorActionKind::AttachMass, 10.0),
               std::runtime_error)
      << "mass and box at once were never measured";
}

TEST_F(MeasuredBench, SettingsProblems) {
  const struct {
    const char* words;
    const char* problem;
  } cases[] = {
      {"kind=measured", "--bench: a measured device needs its free-air curve: file = NAME.zma"},
      {"kind=measured file=NONE.zma", "--bench, word 2: file: NONE.zma: cannot be read"},
      {"kind=measured file=FREE.zma mass_curve=10",
       "--bench, word 3: mass_curve: '10' is not "
       "GRAMS:FILE"},
      {"kind=measured file=FREE.zma box_curve=x:BOX20.zma",
       "--bench, word 3: box_curve: 'x:BOX20.zma' is not LITRES:FILE"},
      {"kind=measured file=FREE.zma mass_curve=10:M10.zma mass_curve=10:M25.zma",
       "--bench, word 4: mass_curve: a curve for 10 is given twice"},
      {"kind=measured file=FREE.zma Fs=40",
       "--bench, word 3: key 'Fs' does not apply to this kind of device"},
      {"kind=speaker file=FREE.zma",
       "--bench, word 2: key 'file' does not apply to this kind of device"},
  };
  const auto here = std::filesystem::current_path();
  // Settings given as words have no ini file to look beside, so the bare curve names are found
  // through the current directory.
  std::filesystem::current_path(dir_.Path());
  for (const auto& c : cases) {
    BenchConfig config;
    const auto problems = ParseBenchWords(c.words, config, "--bench");
    ASSERT_FALSE(problems.empty()) << c.words;
    EXPECT_EQ(problems.front(), c.problem) << c.words;
  }
  std::filesystem::current_path(here);
}

// Started from rest, the replayed woofer rings at its resonance as the real one would: the
// channel's network has the poles of the equivalent loudspeaker behind the internal 100.1 ohm.
TEST_F(MeasuredBench, TheStartTransientRingsAtTheCurvesResonance) {
  BenchConfig config;
  ASSERT_TRUE(LoadBenchFile(dir_.File("bench.ini"), config).empty());
  testing::Rig rig(config);
  const hardware::ChannelModel& replayed = rig.bench.Model(0);
  ASSERT_EQ(replayed.poles.size(), 2u);
  const DeviceConfig d = Woofer();
  // The 100.1 ohm in series weakens the electrical damping: Qes goes from 0.42 to 0.42 * 106.3 /
  // 6.2 = 7.20, and with Qms 4.1 the total Q is about 2.61.
  const double qes = d.Qes * (d.Re + 100.1) / d.Re;
  const double qts = d.Qms * qes / (d.Qms + qes);
  for (const Complex& p : replayed.poles) {
    // A pole pair of resonance w0 and quality Q has magnitude w0 and real part -w0 / (2Q), here
    // about 239 rad/s and -45.7 per second, a time constant near 22 ms. The damping gets the wider
    // tolerance because it rests on both fitted Q values.
    EXPECT_NEAR(std::abs(p), 2 * kPi * d.Fs, 0.02 * 2 * kPi * d.Fs);
    EXPECT_NEAR(-p.real(), 2 * kPi * d.Fs / (2 * qts), 0.05 * 2 * kPi * d.Fs / (2 * qts));
  }
}

}  // namespace
}  // namespace bench
