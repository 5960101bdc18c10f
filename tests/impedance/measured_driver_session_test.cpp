// The parameter methods on a loudspeaker the bench replays from .zma curves: the program's own
// sweeps and operator actions fetch the curve of the mass or box, and the known-box method's
// 10 % rule decides on the replayed resonances.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <stdexcept>
#include <string>

#include "../bench/zma_files.h"
#include "bench/devices.h"
#include "bench_session.h"
#include "board/sine_engine.h"
#include "impedance/impedance_modes.h"
#include "impedance/speaker_parameters.h"
#include "scratch_dir.h"

namespace {

constexpr double kPi = std::numbers::pi;

// Each curve is computed from the same woofer_ model, so every expected value is known exactly.
// The tests work on the globals Speaker and ParamCurvePtr, which SetUp fills before each test.
class ReplayedDriver : public ::testing::Test {
 protected:
  void SetUp() override {
    Write("FREE.zma", 0, 0);
    Write("M20.zma", 20, 0);
    Write("B190.zma", 0, 190);
    Write("B95.zma", 0, 95);
    const std::string words = "kind=measured file=" + dir_.File("FREE.zma") +
                              " mass_curve=20:" + dir_.File("M20.zma") +
                              " box_curve=190:" + dir_.File("B190.zma") +
                              " box_curve=95:" + dir_.File("B95.zma") + " board.ideal=yes";
    ASSERT_EQ(session_.Start(words), "");
    ParamCurvePtr = curve_;
    ImportOn = false;
    // The free-air evaluation, as the window's Q-factor step does it.
    SweepSine(10.0f, 20000.0f, Power(10.0f, 0.0125f), curve_, 0, 1, 0, 2);
    // Converts the swept curve in place, so it has to come between the sweep and the evaluation
    // that reads impedances from it.
    ConvertInternalMode(curve_);
    std::memset(&Speaker, 0, sizeof Speaker);
    Speaker.Re = static_cast<float>(woofer_.Re);
    // Diameter of a circle of area Sd, in mm: 0.0133 m2 gives about 130.
    Speaker.Diameter = static_cast<float>(std::sqrt(4 * woofer_.Sd / kPi) * 1000.0);
    // Starts as true so that the assertion passes only if the evaluation clears it.
    bool failed = true;
    EvaluateQFactors(curve_, failed);
    ASSERT_FALSE(failed);
    freeAir_ = Speaker;
  }
  // The global points into this fixture's curve_, which is gone after the test.
  void TearDown() override { ParamCurvePtr = nullptr; }

  // Zero grams and zero litres give the free-air curve; the model takes kg and m3.
  void Write(const char* name, double grams, double litres) {
    bench::DeviceConfig d = woofer_;
    d.addedMass = grams / 1000.0;
    d.boxVolume = litres / 1000.0;
    zma_test::WriteText(dir_.File(name), zma_test::ZmaText([&d](double hz) {
                          return bench::DeviceImpedance(d, 2 * kPi * hz);
                        }));
  }

  // Declared before session_, hence destroyed after it.
  test_support::ScratchDir dir_;
  bench::DeviceConfig woofer_;  // the bench's default woofer, Vas 30 L
  impedance_test::BenchSession session_;
  ImpedanceCurve curve_;
  SpeakerRecord freeAir_;
};

TEST_F(ReplayedDriver, FreeAirEvaluationReadsTheReplayedWoofer) {
  EXPECT_NEAR(Speaker.Fs, woofer_.Fs, 0.01 * woofer_.Fs);
  const double qts = woofer_.Qms * woofer_.Qes / (woofer_.Qms + woofer_.Qes);
  EXPECT_NEAR(Speaker.Qts, qts, 0.03 * qts);
}

// A closed box raises the resonance by sqrt(1 + Vas / volume). With Vas 30 L, 190 L gives 1.076,
// below the 1.10 limit, and 95 L gives 1.147, above it.
TEST_F(ReplayedDriver, KnownBoxMustRaiseTheResonanceByTenPercent) {
  const struct {
    float litres;
    bool passes;
  } boxes[] = {{190.0f, false}, {95.0f, true}};
  for (const auto& b : boxes) {
    Speaker = freeAir_;
    Speaker.BoxVolume = b.litres;
    bool failed = false;
    KnownVolumeMethod(failed);
    const double ratio = Speaker.FsBox / Speaker.Fs;
    EXPECT_EQ(failed, !b.passes) << b.litres << " L, ratio " << ratio;
    EXPECT_NEAR(ratio, std::sqrt(1.0 + 30.0 / b.litres), 0.01) << b.litres << " L";
    if (b.passes) {
      // Vas follows from the ratio squared minus one, so a 1 % error in the ratio already shifts
      // it by about 8 %.
      EXPECT_NEAR(Speaker.Vas, 30.0, 0.1 * 30.0) << "through a ratio of only 1.15";
    }
  }
}

TEST_F(ReplayedDriver, AddedMassFetchesItsCurveAndAnUnmeasuredMassStopsTheRun) {
  Speaker.AddedMass = 20.0f;
  bool failed = true;
  AddedMassMethod(failed);
  ASSERT_FALSE(failed);
  EXPECT_NEAR(Speaker.Vas, 30.0, 0.05 * 30.0);
  const bench::SpeakerElements e = bench::DeriveSpeaker(woofer_);
  EXPECT_NEAR(Speaker.Mms, e.Mms * 1000.0, 0.05 * e.Mms * 1000.0);

  // Only 20 g has a mass curve on the bench, so 12 g must throw instead of reusing another curve.
  Speaker = freeAir_;
  Speaker.AddedMass = 12.0f;
  EXPECT_THROW(AddedMassMethod(failed), std::runtime_error);
}

}  // namespace
