// Loudspeakers of known parameters on the bench, measured through the whole stack (driver, DMA,
// capture, engine, sine analysis, the internal wiring's formula) on an ideal board, and
// evaluated two ways: the parameter window's own evaluation (3 dB estimates, grid fit, the
// added-mass and known-box methods with their own sweeps and the operator's actions) and the
// complex fit over the whole band. Each case prints one row of the comparison with the bench.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <string>

#include "bench_session.h"
#include "impedance/impedance_modes.h"
#include "impedance/speaker_fit.h"
#include "impedance/speaker_parameters.h"
#include "machine/operator_action.h"

namespace {

constexpr double kPi = std::numbers::pi;

struct Loudspeaker {
  const char* name;
  double Re, Le, Fs, Qms, Qes, Sd, VasLitres;
  double grams;   // the added mass of the second measurement
  double litres;  // the test box; 0 where no box of 0.1 L or more moves the resonance enough
  // The known-box method finds Vas as Vb ((FsBox / Fs)^2 - 1), which multiplies the error of the
  // ratio of the two resonances by 2 r^2 / (r^2 - 1). The window takes no box below 0.1 L, so a
  // driver of Vas 0.05 L gets r^2 = 1.5 at best, a factor of 6 on the grid fit's Fs errors of
  // about half a percent: there the method cannot hold 5 % (it gives 5.4 %).
  double windowBoxTolerance = 0.05;
};

// Small tweeter to 15-inch woofer.
const Loudspeaker kLoudspeakers[] = {
    {"15in_woofer", 5.4, 0.0015, 20.0, 5.0, 0.25, 0.0855, 350.0, 200.0, 350.0},
    {"12in_woofer", 3.1, 0.0010, 28.0, 8.0, 0.21, 0.0531, 140.0, 80.0, 140.0},
    {"8in_woofer", 5.6, 0.0006, 38.0, 4.0, 0.45, 0.0220, 40.0, 25.0, 40.0},
    {"6in_midwoofer", 6.2, 0.00045, 45.0, 3.0, 0.60, 0.0133, 20.0, 12.0, 20.0},
    {"4in_fullrange", 3.2, 0.0001, 90.0, 2.5, 1.50, 0.0050, 3.0, 3.0, 3.0},
    {"3in_16ohm", 16.0, 0.0003, 150.0, 2.0, 3.00, 0.0033, 0.8, 1.5, 0.8},
    {"2in_midrange", 7.0, 0.00008, 400.0, 2.0, 1.20, 0.0012, 0.05, 0.5, 0.1, 0.07},
    {"1in_tweeter", 4.2, 0.00005, 1500.0, 1.5, 1.00, 0.00049, 0.002, 0.2, 0.0},
};

struct Truth {
  double Qts, Mms, Cms, Bl, Vas;  // g, mm/N, N/A, L
};

// What a second result gets wrong, per quantity, in parts (not percent).
struct Errors {
  double Vas, Mms, Cms, Bl;
};

double Err(double got, double want) {
  return got / want - 1.0;
}

class LoudspeakerParameters : public ::testing::TestWithParam<Loudspeaker> {
 protected:
  void SetUp() override {
    const Loudspeaker& s = GetParam();
    char words[256];
    std::snprintf(words, sizeof words,
                  "kind=speaker Re=%g Le=%g Fs=%g Qms=%g Qes=%g Sd=%g Vas=%g board.ideal=yes", s.Re,
                  s.Le, s.Fs, s.Qms, s.Qes, s.Sd, s.VasLitres / 1000.0);
    ASSERT_EQ(session_.Start(words), "");
    const bench::SpeakerElements e = bench::DeriveSpeaker(session_.Bench().Device());
    truth_ = {s.Qms * s.Qes / (s.Qms + s.Qes), e.Mms * 1000.0, e.Cms * 1000.0,
              std::sqrt(e.BlSquared), s.VasLitres};
    diameterMm_ = std::sqrt(4.0 * s.Sd / kPi) * 1000.0;
    ParamCurvePtr = curve_;
    ImportOn = false;
  }
  void TearDown() override { ParamCurvePtr = nullptr; }

  void SweepWith(machine::OperatorActionKind action, double amount, CurvePoint* curve) {
    machine::OperatorAction(action, amount);
    SweepImpedance(curve, kImpedanceInternal, 10.0f, 20000.0f, ResolutionStepRatio(3), 2, 1000.0f);
    machine::OperatorAction(machine::OperatorActionKind::RestoreDevice);
  }

  Errors ErrorsOf(double vas, double mms, double cms, double bl) const {
    return {Err(vas, truth_.Vas), Err(mms, truth_.Mms), Err(cms, truth_.Cms), Err(bl, truth_.Bl)};
  }

  // The window's methods on the record the free-air evaluation left.
  bool WindowSecond(bool mass, const SpeakerRecord& freeAir, Errors& errors) {
    Speaker = freeAir;
    Speaker.AddedMass = static_cast<float>(GetParam().grams);
    Speaker.BoxVolume = static_cast<float>(GetParam().litres);
    Speaker.Diameter = static_cast<float>(diameterMm_);
    bool failed = true;
    if (mass)
      AddedMassMethod(failed);
    else
      KnownVolumeMethod(failed);
    errors = ErrorsOf(Speaker.Vas, Speaker.Mms, Speaker.Cms, Speaker.Bl);
    return !failed;
  }

  impedance_test::BenchSession session_;
  Truth truth_{};
  double diameterMm_ = 0;
  ImpedanceCurve curve_;
  ImpedanceCurve second_;
};

std::string Percent(double e) {
  char text[16];
  std::snprintf(text, sizeof text, "%+6.2f", 100.0 * e);
  return text;
}

std::string Row(const Errors& e) {
  return Percent(e.Vas) + " " + Percent(e.Mms) + " " + Percent(e.Cms) + " " + Percent(e.Bl);
}

void ExpectWithin(const Errors& e, double tolerance, const std::string& what) {
  EXPECT_LT(std::fabs(e.Vas), tolerance) << what << " Vas";
  EXPECT_LT(std::fabs(e.Mms), tolerance) << what << " Mms";
  EXPECT_LT(std::fabs(e.Cms), tolerance) << what << " Cms";
  EXPECT_LT(std::fabs(e.Bl), tolerance) << what << " Bl";
}

TEST_P(LoudspeakerParameters, RecoveredFromTheirMeasuredCurves) {
  const Loudspeaker& s = GetParam();
  SweepImpedance(curve_, kImpedanceInternal, 10.0f, 20000.0f, ResolutionStepRatio(3), 2, 1000.0f);

  // The window's evaluation, with the operator's Re.
  std::memset(&Speaker, 0, sizeof Speaker);
  Speaker.Re = static_cast<float>(s.Re);
  bool failed = true;
  EvaluateQFactors(curve_, failed);
  ASSERT_FALSE(failed);
  const SpeakerRecord freeAir = Speaker;
  const double windowFs = Err(freeAir.Fs, s.Fs), windowQts = Err(freeAir.Qts, truth_.Qts);
  Errors windowMass{}, windowBox{};
  ASSERT_TRUE(WindowSecond(true, freeAir, windowMass)) << "added mass " << s.grams << " g";
  const bool box = s.litres > 0;
  if (box) {
    ASSERT_TRUE(WindowSecond(false, freeAir, windowBox)) << "box " << s.litres << " L";
  }

  // The complex fit, with second curves over the whole band.
  const SpeakerFit fit = FitSpeakerCurve(curve_);
  ASSERT_TRUE(fit.ok);
  SweepWith(machine::OperatorActionKind::AttachMass, s.grams, second_);
  const SpeakerMechanics fitMass =
      MechanicsFromAddedMass(fit, FitSpeakerCurve(second_), s.grams, diameterMm_);
  ASSERT_TRUE(fitMass.ok);
  const Errors fitMassErrors = ErrorsOf(fitMass.Vas, fitMass.Mms, fitMass.Cms, fitMass.Bl);
  Errors fitBoxErrors{};
  if (box) {
    SweepWith(machine::OperatorActionKind::MountInBox, s.litres, second_);
    const SpeakerMechanics m =
        MechanicsFromKnownBox(fit, FitSpeakerCurve(second_), s.litres, diameterMm_);
    ASSERT_TRUE(m.ok);
    fitBoxErrors = ErrorsOf(m.Vas, m.Mms, m.Cms, m.Bl);
  }

  // One row: errors in percent. Second results as Vas Mms Cms Bl.
  std::printf(
      "%-14s Fs %6.1f Qts %.3f | window Fs %s Qts %s mass %s box %s | fit Fs %s Qts %s "
      "mass %s box %s\n",
      s.name, s.Fs, truth_.Qts, Percent(windowFs).c_str(), Percent(windowQts).c_str(),
      Row(windowMass).c_str(), box ? Row(windowBox).c_str() : "   (no box)",
      Percent(Err(fit.Fs, s.Fs)).c_str(), Percent(Err(fit.Qts, truth_.Qts)).c_str(),
      Row(fitMassErrors).c_str(), box ? Row(fitBoxErrors).c_str() : "   (no box)");

  EXPECT_LT(std::fabs(windowFs), 0.01) << "window Fs";
  EXPECT_LT(std::fabs(windowQts), 0.03) << "window Qts";
  ExpectWithin(windowMass, 0.05, "window, added mass");
  if (box) ExpectWithin(windowBox, s.windowBoxTolerance, "window, known box");

  EXPECT_LT(std::fabs(Err(fit.Fs, s.Fs)), 0.002) << "fit Fs";
  EXPECT_LT(std::fabs(Err(fit.Qts, truth_.Qts)), 0.01) << "fit Qts";
  ExpectWithin(fitMassErrors, 0.02, "fit, added mass");
  if (box) ExpectWithin(fitBoxErrors, 0.02, "fit, known box");
}

INSTANTIATE_TEST_SUITE_P(Bench, LoudspeakerParameters, ::testing::ValuesIn(kLoudspeakers),
                         [](const ::testing::TestParamInfo<Loudspeaker>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
