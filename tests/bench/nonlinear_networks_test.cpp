// The two-ports that distort: played a sine through DMA and captured by programmed I/O, the
// polynomial's harmonics are those of the cos^n expansions and the clipper's those of the curve
// worked out here from the played codes; input B keeps the generator; the keys are read and
// checked as every bench key is.
#include "bench/nonlinear_networks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <numbers>
#include <vector>

#include "bench/bench.h"
#include "bench_rig.h"
#include "platform/platform.h"

namespace bench {
namespace {

using Complex = std::complex<double>;
using bench::testing::Rig;
constexpr double kPi = std::numbers::pi;
constexpr size_t kBlock = 512;  // 10 periods: 1 kHz
constexpr int kPeriods = 10;
constexpr double kAmplitudeCodes = 16000;

struct Captured {
  std::vector<double> a, b;  // volts at the inputs
  double drive;              // peak volts of the generator
};

Captured PlaySine(Rig& rig) {
  hardware::testing::PortDriver& d = rig.driver;
  d.Init(0x0B);
  d.Range(false, 0, false);
  d.Play(hardware::testing::BoardBench::Sine(kBlock, kPeriods, kAmplitudeCodes));
  machine::TheClock().DelayUs(200000);
  const auto frames = d.Capture(16 * kBlock);
  d.StopPlay();
  const hardware::FrontEnd& front = rig.Board().Front();
  Captured c;
  c.drive = kAmplitudeCodes * front.OutputVoltsPerCode(8);
  for (const auto& f : frames) {
    c.a.push_back(f.a / front.InputCodesPerVolt(0, false, 0, false));
    c.b.push_back(f.b / front.InputCodesPerVolt(1, false, 0, false));
  }
  return c;
}

// Peak volts of harmonic h (1 the fundamental) of a capture.
double Harmonic(const std::vector<double>& volts, int h) {
  Complex sum = 0;
  for (size_t j = 0; j < volts.size(); ++j)
    sum += volts[j] * std::polar(1.0, -2 * kPi * h * kPeriods * double(j) / double(kBlock));
  return 2 * std::abs(sum) / double(volts.size());
}

double Db(double ratio) {
  return 20 * std::log10(ratio);
}

BenchConfig Curved(NetworkConfig network) {
  BenchConfig config;
  config.wiring.mode = WiringMode::Network;
  config.network = network;
  config.machine.board.ideal = true;
  return config;
}

TEST(NonlinearNetworks, PolynomialHarmonicsAreTheCosinePowerExpansions) {
  NetworkConfig n;
  n.kind = NetworkKind::Polynomial;
  n.coefficients = {0.8, 0.12, -0.2, 0.06, 0.1};
  Rig rig(Curved(n));
  const Captured c = PlaySine(rig);
  const auto& a = n.coefficients;
  const double x = c.drive;
  const double expected[6] = {
      0,
      a[0] * x + 0.75 * a[2] * std::pow(x, 3) + 0.625 * a[4] * std::pow(x, 5),
      0.5 * a[1] * x * x + 0.5 * a[3] * std::pow(x, 4),
      0.25 * a[2] * std::pow(x, 3) + 5.0 / 16 * a[4] * std::pow(x, 5),
      0.125 * a[3] * std::pow(x, 4),
      a[4] * std::pow(x, 5) / 16};
  // The codes of the played sine and of the capture round to a step each, which a whole number
  // of periods repeats exactly: H4, some 60 dB down, moves by a few hundredths of a dB.
  for (int h = 1; h <= 5; ++h)
    EXPECT_NEAR(Db(Harmonic(c.a, h) / std::fabs(expected[h])), 0.0, 0.05) << "H" << h;
  // A memoryless curve adds nothing above its degree, and input B stays the generator.
  EXPECT_LT(Harmonic(c.a, 7), 1e-5 * expected[1]);
  EXPECT_NEAR(Harmonic(c.b, 1) / x, 1.0, 1e-4);
  EXPECT_LT(Harmonic(c.b, 2), 1e-6 * x);
}

struct ClipCase {
  const char* name;
  double softness, gain;
  double (*curve)(double volts, double rail);
};

TEST(NonlinearNetworks, ClipperHarmonicsAreThoseOfItsCurve) {
  const ClipCase cases[] = {
      {"hard", 0.0, 3.0, [](double v, double rail) { return std::clamp(v, -rail, rail); }},
      {"tanh", 1.0, 2.0, [](double v, double rail) { return rail * std::tanh(v / rail); }},
  };
  for (const ClipCase& k : cases) {
    NetworkConfig n;
    n.kind = NetworkKind::Clipper;
    n.softness = k.softness;
    n.gain = k.gain;
    Rig rig(Curved(n));
    const Captured c = PlaySine(rig);
    n.rail = 0.6 * c.drive * k.gain;  // clips a good part of every period
    Rig clipped(Curved(n));
    const Captured got = PlaySine(clipped);
    // The curve of the codes as played, over the same number of periods.
    const double voltsPerCode = c.drive / kAmplitudeCodes;
    const auto codes = hardware::testing::BoardBench::Sine(kBlock, kPeriods, kAmplitudeCodes);
    std::vector<double> reference;
    for (size_t j = 0; j < got.a.size(); ++j)
      reference.push_back(k.curve(k.gain * codes[j % kBlock] * voltsPerCode, n.rail));
    for (int h : {1, 3, 5, 7, 9})
      EXPECT_NEAR(Db(Harmonic(got.a, h) / Harmonic(reference, h)), 0.0, 0.02)
          << k.name << " H" << h;
    EXPECT_LT(Harmonic(got.a, 2), 1e-5 * Harmonic(reference, 1)) << k.name;
  }
}

// The stage's peak bound lets the board pass frames nobody reads (the settling before a capture)
// without computing them; a stage without a bound sees every frame. Both capture the same codes,
// noise included, and latch the same overrange bits.
struct Unbounded : hardware::NonlinearStage {
  explicit Unbounded(hardware::NonlinearStage* inner) : inner(inner) {}
  std::array<double, 2> Process(const std::array<double, 2>& linear, double atSec) override {
    return inner->Process(linear, atSec);
  }
  hardware::NonlinearStage* inner;
};
struct UnboundedBench : Bench {
  explicit UnboundedBench(const BenchConfig& config) : Bench(config), stage(Bench::Nonlinear()) {
    Machine().Board()->LoadChanged();
  }
  hardware::NonlinearStage* Nonlinear() const override { return &stage; }
  mutable Unbounded stage;
};

TEST(NonlinearNetworks, FramesPassedUnseenChangeNoCapturedCode) {
  NetworkConfig n;
  n.kind = NetworkKind::Polynomial;
  n.coefficients = {5.0, 0.3, -0.2, 0.0, 0.1};  // peaks past full scale: overrange codes
  BenchConfig config;
  config.wiring.mode = WiringMode::Network;
  config.network = n;
  std::vector<hardware::testing::PortDriver::Frame> captured[2];
  uint8_t overrange[2];
  for (int unbounded = 0; unbounded < 2; ++unbounded) {
    platform::ResetPlatform();
    std::unique_ptr<Bench> bench =
        unbounded ? std::make_unique<UnboundedBench>(config) : std::make_unique<Bench>(config);
    hardware::testing::PortDriver d;
    d.Init(0x0B);
    d.Range(false, 0, false);
    d.Play(hardware::testing::BoardBench::Sine(kBlock, kPeriods, kAmplitudeCodes));
    machine::TheClock().DelayUs(100000);
    // What the settling left in I11, before any frame was read.
    overrange[unbounded] = d.Get(0x0B);
    captured[unbounded] = d.Capture(4 * kBlock);
    d.StopPlay();
  }
  ASSERT_EQ(captured[0].size(), captured[1].size());
  for (size_t j = 0; j < captured[0].size(); ++j) {
    ASSERT_EQ(captured[0][j].a, captured[1][j].a) << j;
    ASSERT_EQ(captured[0][j].b, captured[1][j].b) << j;
  }
  EXPECT_EQ(overrange[0], overrange[1]);
  EXPECT_NE(overrange[0] & 0x03, 0) << "input A went over range";
}

TEST(NonlinearNetworks, KeysAreReadAndChecked) {
  BenchConfig config;
  EXPECT_TRUE(ParseBenchFile("[network]\ntype = polynomial\ncoefficients = 1 0.1 -0.02\n"
                             "rail = 2.5\nsoftness = 0.3\n",
                             "b.ini", config)
                  .empty());
  EXPECT_EQ(config.network.kind, NetworkKind::Polynomial);
  const std::array<double, 5> expected{1, 0.1, -0.02, 0, 0};
  EXPECT_EQ(config.network.coefficients, expected);
  EXPECT_EQ(config.network.rail, 2.5);
  EXPECT_EQ(config.network.softness, 0.3);
  EXPECT_TRUE(ParseBenchWords("network.type=clipper coefficients=1,2,3,4,5", config).empty());
  EXPECT_EQ(config.network.kind, NetworkKind::Clipper);
  EXPECT_EQ(config.network.coefficients[4], 5.0);
  const struct {
    const char* text;
    const char* problem;
  } bad[] = {{"coefficients = 1 2 3 4 5 6", "b.ini:2: "},
             {"coefficients = 1 x", "b.ini:2: "},
             {"coefficients =", "b.ini:2: "},
             {"softness = 1.5", "b.ini:2: "},
             {"rail = 0", "b.ini:2: "}};
  for (const auto& b : bad) {
    BenchConfig kept;
    const auto problems = ParseBenchFile(std::string("[network]\n") + b.text + "\n", "b.ini", kept);
    ASSERT_EQ(problems.size(), 1u) << b.text;
    EXPECT_EQ(problems[0].rfind(b.problem, 0), 0u) << problems[0];
    EXPECT_EQ(kept.network.coefficients[0], 1.0) << b.text;
  }
}

}  // namespace
}  // namespace bench
