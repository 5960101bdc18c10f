// The complex fit on curves of known circuits: the plain loudspeaker, one with a lossy voice
// coil and a creeping suspension, and the mechanics from a second curve with a mass or a box.
#include "impedance/speaker_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>

#include "bench/devices.h"
#include "impedance/speaker_parameters.h"
#include "speaker_curves.h"

namespace {

using speaker_test::Driver;
using speaker_test::FillDriver;
using speaker_test::FillOnGrid;
constexpr double kPi = std::numbers::pi;

class SpeakerFitTest : public ::testing::Test {
 protected:
  void SetUp() override { InitNumeric(); }
  ImpedanceCurve curve_;
};

TEST_F(SpeakerFitTest, PlainCircuitComesBackExactly) {
  const Driver drivers[] = {{6.0, 0.0005, 40.0, 4.0, 0.4},
                            {3.2, 0.0002, 80.0, 8.0, 0.6},
                            {7.0, 0.00005, 800.0, 2.0, 1.5},
                            {5.4, 0.0015, 20.0, 5.0, 0.25},
                            {16.0, 0.0003, 150.0, 2.0, 3.0}};
  for (const Driver& d : drivers) {
    FillDriver(curve_, d);
    const SpeakerFit fit = FitSpeakerCurve(curve_);
    ASSERT_TRUE(fit.ok) << d.Fs;
    EXPECT_NEAR(fit.Re / d.Re, 1.0, 1e-4) << d.Fs;
    EXPECT_NEAR(fit.Le, d.Le, 1e-3 * d.Le) << d.Fs;
    EXPECT_NEAR(fit.Fs / d.Fs, 1.0, 1e-4) << d.Fs;
    EXPECT_NEAR(fit.Qms / d.Qms, 1.0, 1e-4) << d.Fs;
    EXPECT_NEAR(fit.Qes / d.Qes, 1.0, 1e-4) << d.Fs;
    EXPECT_EQ(fit.L2, 0.0) << "no losses to explain, so no lossy branch";
    EXPECT_LT(fit.rmsError, 1e-5) << d.Fs;
  }
}

// A voice coil whose inductance falls into resistance above a few hundred hertz and a suspension
// that is softer below its resonance: the fit takes both into its circuit and still finds the
// loudspeaker, where the 3 dB evaluation is pulled away by them.
TEST_F(SpeakerFitTest, LossyCoilAndCreep) {
  SpeakerFit truth;
  truth.Re = 5.8;
  truth.Le = 0.0002;
  truth.coil = kCoilLossy;
  truth.L2 = 0.0008;
  truth.R2 = 6.0;
  truth.Fs = 32.0;
  truth.Qms = 3.5;
  truth.Qes = 0.45;
  truth.creep = 0.08;
  const double ws = 2 * kPi * truth.Fs;
  truth.Res = truth.Re * truth.Qms / truth.Qes;
  truth.Cmes = truth.Qes / (ws * truth.Re);
  truth.Lces = 1.0 / (ws * ws * truth.Cmes);
  FillOnGrid(curve_, 10.0, 20000.0, [&](double hz) {
    const FitImpedance z = SpeakerFitImpedance(truth, hz);
    return std::complex<double>(z.re, z.im);
  });
  SpeakerFitOptions options;
  options.creep = true;
  const SpeakerFit fit = FitSpeakerCurve(curve_, options);
  ASSERT_TRUE(fit.ok);
  EXPECT_LT(fit.rmsError, 1e-5);
  for (auto [got, want, what] : {std::tuple{fit.Re, truth.Re, "Re"},
                                 {fit.Le, truth.Le, "Le"},
                                 {fit.L2, truth.L2, "L2"},
                                 {fit.R2, truth.R2, "R2"},
                                 {fit.Fs, truth.Fs, "Fs"},
                                 {fit.Qms, truth.Qms, "Qms"},
                                 {fit.Qes, truth.Qes, "Qes"},
                                 {fit.creep, truth.creep, "creep"}})
    EXPECT_NEAR(got / want, 1.0, 1e-3) << what;

  // Without the creep term the circuit cannot follow the softer suspension: it fits worse.
  options.creep = false;
  const SpeakerFit noCreep = FitSpeakerCurve(curve_, options);
  EXPECT_GT(noCreep.rmsError, 100 * fit.rmsError);

  std::memset(&Speaker, 0, sizeof Speaker);
  Speaker.Re = static_cast<float>(truth.Re);
  bool failed = true;
  EvaluateQFactors(curve_, failed);
  ASSERT_FALSE(failed);
  std::printf(
      "lossy coil and creep, Qts %.4f: 3 dB + grid fit Fs %.2f Qts %.4f (%+.1f %%); "
      "complex fit Fs %.3f Qts %.4f (%+.3f %%)\n",
      truth.Qms * truth.Qes / (truth.Qms + truth.Qes), Speaker.Fs, Speaker.Qts,
      100 * (Speaker.Qts / (truth.Qms * truth.Qes / (truth.Qms + truth.Qes)) - 1), fit.Fs, fit.Qts,
      100 * (fit.Qts / (truth.Qms * truth.Qes / (truth.Qms + truth.Qes)) - 1));
}

TEST_F(SpeakerFitTest, MassAndBoxGiveTheMechanics) {
  bench::DeviceConfig d;  // the bench's woofer: Fs 38, Vas 30 L, Sd 133 cm^2
  const bench::SpeakerElements e = bench::DeriveSpeaker(d);
  const double diameterMm = std::sqrt(4 * d.Sd / kPi) * 1000.0;
  auto fitOf = [&](double grams, double litres) {
    bench::DeviceConfig mounted = d;
    mounted.addedMass = grams / 1000.0;
    mounted.boxVolume = litres / 1000.0;
    FillOnGrid(curve_, 10.0, 20000.0,
               [&](double hz) { return bench::DeviceImpedance(mounted, 2 * kPi * hz); });
    return FitSpeakerCurve(curve_);
  };
  const SpeakerFit freeAir = fitOf(0, 0);
  for (const SpeakerMechanics& m : {MechanicsFromAddedMass(freeAir, fitOf(20, 0), 20, diameterMm),
                                    MechanicsFromKnownBox(freeAir, fitOf(0, 25), 25, diameterMm)}) {
    ASSERT_TRUE(m.ok);
    EXPECT_NEAR(m.Bl / std::sqrt(e.BlSquared), 1.0, 1e-3);
    EXPECT_NEAR(m.Mms / (e.Mms * 1000), 1.0, 1e-3);
    EXPECT_NEAR(m.Cms / (e.Cms * 1000), 1.0, 1e-3);
    EXPECT_NEAR(m.Vas / (*d.Vas * 1000), 1.0, 1e-3);
  }
}

// The bench's own drivers with the coils of real drivers and creeping suspensions (the bench's
// formulas, not the fit's): the fit picks the coil model by its misfit and comes back to the
// driver's figures.
struct CoilCase {
  const char* what;
  bench::CoilModel model;
  bench::VoiceCoil coil;
  double Le, creep;
  uint8_t fitted;  // the model the fit must choose
};

bench::DeviceConfig CaseDriver(const CoilCase& c) {
  bench::DeviceConfig d;
  d.Re = 5.7;
  d.Fs = 30.0;
  d.Qms = 5.0;
  d.Qes = 0.4;
  d.Le = c.Le;
  d.coil = c.coil;
  d.coil.model = c.model;
  d.creep = c.creep;
  return d;
}

const CoilCase kCoilCases[] = {
    {"semi-inductance", bench::CoilModel::Semi, {.K = 0.021, .n = 0.6}, 0.0001, 0.0, kCoilSemi},
    {"semi-inductance and creep",
     bench::CoilModel::Semi,
     {.K = 0.03, .n = 0.45},
     0.00005,
     0.06,
     kCoilSemi},
    {"eddy-current coil",
     bench::CoilModel::Eddy,
     {.Kr = 0.0035, .Xr = 0.75, .Ki = 0.017, .Xi = 0.68},
     0.0,
     0.0,
     kCoilEddy},
    {"two branches",
     bench::CoilModel::TwoBranch,
     {.L2 = 0.0006, .R2 = 12.0, .L3 = 0.0003, .R3 = 3.0},
     0.0001,
     0.0,
     kCoilTwoBranch},
    {"one branch and creep",
     bench::CoilModel::Lossy,
     {.L2 = 0.0008, .R2 = 6.0},
     0.0002,
     0.08,
     kCoilLossy},
};

TEST_F(SpeakerFitTest, CoilModelsOfRealDriversAreChosenByTheirMisfit) {
  for (const CoilCase& c : kCoilCases) {
    const bench::DeviceConfig d = CaseDriver(c);
    FillOnGrid(curve_, 10.0, 20000.0,
               [&](double hz) { return bench::DeviceImpedance(d, 2 * kPi * hz); });
    const SpeakerFit fit = FitSpeakerCurve(curve_);
    ASSERT_TRUE(fit.ok) << c.what;
    EXPECT_EQ(+fit.coil, +c.fitted) << c.what << ": " << CoilModelName(fit.coil);
    EXPECT_LT(fit.rmsError, 1e-4) << c.what;
    EXPECT_NEAR(fit.Re / d.Re, 1.0, 1e-3) << c.what;
    EXPECT_NEAR(fit.Fs / d.Fs, 1.0, 1e-4) << c.what;
    EXPECT_NEAR(fit.Qms / d.Qms, 1.0, 1e-3) << c.what;
    EXPECT_NEAR(fit.Qes / d.Qes, 1.0, 1e-3) << c.what;
    EXPECT_NEAR(fit.creep, d.creep, 1e-3) << c.what;
    // The plain circuit of the old fit is several percent off on these coils.
    SpeakerFitOptions plain;
    plain.lossyCoil = false;
    plain.creep = false;
    EXPECT_GT(FitSpeakerCurve(curve_, plain).rmsError, 10 * std::max(fit.rmsError, 1e-4)) << c.what;
  }
}

// Told the DC resistance, the fit keeps Re at or below it (within 10 %); a DC resistance a
// little low of the truth holds Re there and the rest follows.
TEST_F(SpeakerFitTest, AGivenDcResistanceBoundsRe) {
  const bench::DeviceConfig d = CaseDriver(kCoilCases[0]);
  FillOnGrid(curve_, 10.0, 20000.0,
             [&](double hz) { return bench::DeviceImpedance(d, 2 * kPi * hz); });
  for (const double dc : {5.7, 5.6}) {
    SpeakerFitOptions options;
    options.dcOhms = dc;
    const SpeakerFit fit = FitSpeakerCurve(curve_, options);
    ASSERT_TRUE(fit.ok) << dc;
    EXPECT_LE(fit.Re, dc * (1 + 1e-9)) << dc;
    EXPECT_GE(fit.Re, 0.9 * dc) << dc;
    EXPECT_NEAR(fit.Re / dc, 1.0, 2e-3) << dc;
    EXPECT_NEAR(fit.Fs / d.Fs, 1.0, 0.01) << dc;
  }
}

// One or two masses fitted together with the free-air curve give Bl, Mms and Cms; with noise on
// the curves the true values lie inside the 95 % confidence, and a second mass narrows it.
TEST_F(SpeakerFitTest, MassesFittedTogetherGiveTheMechanicsAndTheirConfidence) {
  const bench::DeviceConfig d = CaseDriver(kCoilCases[1]);
  const bench::SpeakerElements e = bench::DeriveSpeaker(d);
  const double diameterMm = std::sqrt(4 * d.Sd / kPi) * 1000.0;
  uint64_t seed = 12345;
  auto noise = [&seed] {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    return (static_cast<double>(seed >> 11) / double(1ull << 53) - 0.5) * 2e-3;  // +-0.1 %
  };
  auto curveWith = [&](double grams, ImpedanceCurve& curve) {
    bench::DeviceConfig mounted = d;
    mounted.addedMass = grams / 1000.0;
    FillOnGrid(curve, 10.0, 20000.0, [&](double hz) {
      return bench::DeviceImpedance(mounted, 2 * kPi * hz) * (1.0 + noise());
    });
  };
  static ImpedanceCurve free, first, second;
  curveWith(0, free);
  curveWith(15, first);
  curveWith(30, second);
  const SpeakerFit freeAir = FitSpeakerCurve(free);
  ASSERT_TRUE(freeAir.ok);
  const SpeakerFit one = FitWithMasses(free, {{first, 15}}, freeAir);
  const SpeakerFit two = FitWithMasses(free, {{first, 15}, {second, 30}}, freeAir);
  for (const SpeakerFit* fit : {&one, &two}) {
    ASSERT_TRUE(fit->ok);
    const SpeakerMechanics m = MechanicsOfMassFit(*fit, diameterMm);
    ASSERT_TRUE(m.ok);
    const struct {
      double got, want, confidence;
      const char* what;
    } values[] = {{m.Bl, std::sqrt(e.BlSquared), fit->confidence.Bl, "Bl"},
                  {m.Mms, e.Mms * 1000, fit->confidence.Mms, "Mms"},
                  {m.Cms, e.Cms * 1000, fit->confidence.Cms, "Cms"},
                  {fit->Fs, d.Fs, fit->confidence.Fs, "Fs"},
                  {fit->Qes, d.Qes, fit->confidence.Qes, "Qes"}};
    for (const auto& v : values) {
      EXPECT_GT(v.confidence, 0.0) << v.what;
      EXPECT_LT(v.confidence, 1.0) << v.what << " within a percent on 0.1 % noise";
      // The truth inside the interval, with room for the one case in twenty outside it.
      EXPECT_LT(std::abs(v.got / v.want - 1.0) * 100, 2.0 * v.confidence) << v.what;
    }
  }
  EXPECT_LT(two.confidence.Mms, one.confidence.Mms) << "two masses narrow Mms down";
  EXPECT_LT(two.confidence.Bl, one.confidence.Bl);
  // A curve whose resonance did not fall is no mass.
  EXPECT_FALSE(FitWithMasses(free, {{free, 15}}, freeAir).ok);
}

TEST_F(SpeakerFitTest, NoResonanceNoFit) {
  FillOnGrid(curve_, 10.0, 20000.0, [](double) { return std::complex<double>(8.0, 0.0); });
  EXPECT_FALSE(FitSpeakerCurve(curve_).ok);
  std::memset(curve_, 0, sizeof curve_);
  EXPECT_FALSE(FitSpeakerCurve(curve_).ok);
}

}  // namespace
