// Impedance sweeps on the default (imperfect) board before and after the calibration sequence,
// each machine started as the program and varo-lab start in their directory: the level tables
// and the sine response read from the files there.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "bench_board_fixture.h"
#include "impedance/impedance_modes.h"

namespace {

struct Deviation {
  double magnitude = 0.0;  // worst relative error of |Z|
  double phaseDeg = 0.0;   // worst phase error
  double step = 0.0;       // worst change of the error from one point to the next
  int points = 0;
  std::vector<std::complex<double>> errors;  // measured over true impedance, per point
};

class CalibratedImpedance : public test_support::BenchBoardTest {
 protected:
  // A fresh machine on the bench the words describe, started in the scratch directory.
  void Start(const std::string& words) {
    InputRange = 0;
    OutputLevelDb = 0.0f;
    StartBench(words, {.levels = true, .sine = true});
  }

  void Calibrate() {
    Start("kind=resistor R=8");
    CalibrateSteps({CalibrationStep1, CalibrationStep2, CalibrationStep3, CalibrationStep4});
    ASSERT_FALSE(LastCalibration().aborted);
  }

  // One sweep of the 1/12-octave grid from 10 Hz to 20 kHz, compared with the device.
  Deviation Sweep(uint8_t mode) {
    SweepImpedance(curve_, mode, 10.0f, 20000.0f, ResolutionStepRatio(2), 2,
                   static_cast<float>(bench::ReferenceOhms(bench_->Config().wiring)));
    Deviation d;
    std::complex<double> previous;
    for (; d.points < kCurvePoints && curve_[d.points].Frequency != 0.0f; ++d.points) {
      const CurvePoint& p = curve_[d.points];
      const std::complex<double> error =
          std::complex<double>(p.Re, p.Im) / bench_->Impedance(p.Frequency);
      d.magnitude = std::max(d.magnitude, std::abs(std::abs(error) - 1.0));
      d.phaseDeg = std::max(d.phaseDeg, std::abs(std::arg(error)) * 180.0 / std::numbers::pi);
      if (d.points > 0) d.step = std::max(d.step, std::abs(error / previous - 1.0));
      previous = error;
      d.errors.push_back(error);
    }
    return d;
  }

  ImpedanceCurve curve_;
};

// Every wiring with an 8 and a 100 ohm resistor. The constant-voltage wiring takes a 1 ohm
// sense resistor: with the bench's 1000 ohm reference channel A and B differ by less than 1 % for
// 8 ohm, so the difference the formula takes leaves the converters' noise a hundred times larger
// (about 0.25 % at some points, calibrated or not). The 100 ohm case shows that wiring with
// 1000 ohm as well.
TEST_F(CalibratedImpedance, ResistorsReadTheirValueInEveryWiringAfterCalibration) {
  const struct {
    const char* wiring;
    uint8_t mode;
    const char* reference;
    const char* ohms;
  } cases[] = {
      {"internal", kImpedanceInternal, "1000", "8"},
      {"internal", kImpedanceInternal, "1000", "100"},
      {"constant-current", kImpedanceConstantCurrent, "1000", "8"},
      {"constant-current", kImpedanceConstantCurrent, "1000", "100"},
      {"constant-voltage", kImpedanceConstantVoltage, "1", "8"},
      {"constant-voltage", kImpedanceConstantVoltage, "1", "100"},
      {"constant-voltage", kImpedanceConstantVoltage, "1000", "100"},
  };
  auto words = [](const auto& c) {
    return std::string("kind=resistor R=") + c.ohms + " wiring.mode=" + c.wiring +
           " wiring.reference=" + c.reference;
  };
  std::vector<Deviation> before;
  for (const auto& c : cases) {
    Start(words(c));
    ASSERT_EQ(sineStatus_, CalibrationFileStatus::Missing);
    before.push_back(Sweep(c.mode));
  }
  Calibrate();
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(words(c));
    Start(words(c));
    ASSERT_EQ(sineStatus_, CalibrationFileStatus::Ok);
    const Deviation after = Sweep(c.mode);
    EXPECT_EQ(after.points, 133);
    EXPECT_LT(after.magnitude, 0.002);
    EXPECT_LT(after.phaseDeg, 0.2);
    // The board's own errors are what the calibration took away.
    EXPECT_TRUE(before[i].magnitude > 0.002 || before[i].phaseDeg > 0.2)
        << "the uncalibrated board was already right: " << before[i].magnitude;
    std::printf(
        "%-16s %3s ohm, reference %4s: before %7.3f %% %6.3f deg, after %6.4f %% %6.4f deg\n",
        c.wiring, c.ohms, c.reference, before[i].magnitude * 100, before[i].phaseDeg,
        after.magnitude * 100, after.phaseDeg);
  }
}

// A capacitor's impedance falls by four decades over the sweep, so the sweep moves through the
// input ranges; on the uncalibrated board each change of range is a step in the curve by the
// difference of the two ranges' errors. The calibration does not change where the ranges change
// (the captured levels are the same), and there the calibrated curve must go on as smoothly as
// between any two points: its steps are the converters' noise, largest where a small capacitor
// leaves channel A a few millivolts.
TEST_F(CalibratedImpedance, RangeChangesLeaveNoStepAfterCalibration) {
  for (const char* device :
       {"kind=capacitor C=0.0001", "kind=capacitor C=0.00001", "kind=inductor L=0.01 R=0.5"}) {
    SCOPED_TRACE(device);
    Start(device);
    for (const char* name : kCalibrationFileNames) dos::DeleteFile(name);
    Start(device);
    const Deviation before = Sweep(kImpedanceInternal);
    Calibrate();
    Start(device);
    const Deviation after = Sweep(kImpedanceInternal);
    ASSERT_EQ(after.points, before.points);
    int changes = 0;
    double smallestBefore = 1.0, worstAtChange = 0.0, worstElsewhere = 0.0;
    for (int i = 1; i < before.points; ++i) {
      const double stepBefore = std::abs(before.errors[i] / before.errors[i - 1] - 1.0);
      const double stepAfter = std::abs(after.errors[i] / after.errors[i - 1] - 1.0);
      if (stepBefore > 0.01) {
        ++changes;
        smallestBefore = std::min(smallestBefore, stepBefore);
        worstAtChange = std::max(worstAtChange, stepAfter);
      } else {
        worstElsewhere = std::max(worstElsewhere, stepAfter);
      }
    }
    EXPECT_GE(changes, 2) << "the sweep stayed on one range";
    EXPECT_LT(worstAtChange, 0.002);
    // With every point at the frequency played, neighbours agree to about 0.01 % away from a
    // change; a range change keeps a few hundredths of a percent of its step, some forty times
    // less than it had before calibration.
    EXPECT_LT(worstAtChange, 0.0005) << "a range change stands out";
    EXPECT_LT(worstAtChange, smallestBefore / 20) << "calibration took the steps away";
    EXPECT_LT(after.magnitude, 0.002);
    EXPECT_LT(after.phaseDeg, 0.2);
    std::printf(
        "%s: %d range changes, steps there before %.3f to %.3f %%, after at most %.4f %% "
        "(elsewhere %.4f %%); worst error after %.4f %% %.4f deg\n",
        device, changes, smallestBefore * 100, before.step * 100, worstAtChange * 100,
        worstElsewhere * 100, after.magnitude * 100, after.phaseDeg);
  }
}

}  // namespace
