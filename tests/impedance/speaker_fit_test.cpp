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
  const SpeakerFit noCreep = FitSpeakerCurve(curve_);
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

TEST_F(SpeakerFitTest, NoResonanceNoFit) {
  FillOnGrid(curve_, 10.0, 20000.0, [](double) { return std::complex<double>(8.0, 0.0); });
  EXPECT_FALSE(FitSpeakerCurve(curve_).ok);
  std::memset(curve_, 0, sizeof curve_);
  EXPECT_FALSE(FitSpeakerCurve(curve_).ok);
}

}  // namespace
