// Impedance sweeps through the whole stack: driver, DMA, capture, engine, sine analysis and the
// mode formulas, on the emulated board with a known device on the bench.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>
#include <string>

#include "bench/bench.h"
#include "bench/bench_config.h"
#include "board/board_registers.h"
#include "board/board_startup.h"
#include "board/sample_buffers.h"
#include "board/sine_engine.h"
#include "dsp/numeric.h"
#include "impedance/impedance_modes.h"
#include "impedance/impedance_settings.h"
#include "machine/clock.h"
#include "modules/calibration/sine_analysis.h"
#include "modules/generator/sine_table.h"
#include "platform/platform.h"

namespace {

// The instrument time and curve of the check-off sweeps, from a build without the check.
constexpr uint64_t kOffInternalUs = 44798436, kOffInternalHash = 579790716027440240ull;
constexpr uint64_t kOffCurrentUs = 101101354, kOffCurrentHash = 755584266131120283ull;

uint64_t CurveHash(const ImpedanceCurve& curve) {
  // FNV-1a over the curve's bytes.
  uint64_t h = 1469598103934665603ull;
  const auto* bytes = reinterpret_cast<const uint8_t*>(curve);
  for (size_t i = 0; i < sizeof(ImpedanceCurve); ++i) h = (h ^ bytes[i]) * 1099511628211ull;
  return h;
}

struct Deviation {
  double magnitude = 0.0;  // worst relative error of |Z|
  double phaseDeg = 0.0;   // worst phase error
  int points = 0;
};

class ImpedanceSweep : public ::testing::Test {
 protected:
  // Builds the machine and bench from key=value text and runs the board's start-up.
  void Start(const std::string& words) {
    platform::ResetPlatform();
    InitNumeric();
    bench::BenchConfig config;
    const auto problems = bench::ParseBenchWords(words, config);
    ASSERT_TRUE(problems.empty()) << problems.front();
    bench_ = std::make_unique<bench::Bench>(config);
    ASSERT_TRUE(AllocateSampleBuffers());
    InstallSineServices();
    FillSineWaveTable();
    StartBoard(0);
    ASSERT_FALSE(NoBoard);
    SetSampleRate(51200);
  }

  void Sweep(uint8_t mode, uint8_t resolution = 2, uint8_t speed = 2) {
    SweepImpedance(curve_, mode, 10.0f, 20000.0f, ResolutionStepRatio(resolution), speed,
                   static_cast<float>(bench::ReferenceOhms(bench_->Config().wiring)));
  }

  // Worst deviation of the curve from an expected impedance per point.
  template <typename Expected>
  Deviation Compare(Expected expected) {
    Deviation d;
    for (; d.points < kCurvePoints && curve_[d.points].Frequency != 0.0f; ++d.points) {
      const CurvePoint& p = curve_[d.points];
      const std::complex<double> z(p.Re, p.Im);
      const std::complex<double> want = expected(p.Frequency);
      d.magnitude = std::max(d.magnitude, std::abs(std::abs(z) / std::abs(want) - 1.0));
      d.phaseDeg = std::max(d.phaseDeg, std::abs(std::arg(z / want)) * 180.0 / std::numbers::pi);
    }
    return d;
  }

  Deviation CompareWithDevice() {
    return Compare([this](double hz) { return bench_->Impedance(hz); });
  }

  std::unique_ptr<bench::Bench> bench_;
  ImpedanceCurve curve_;
};

TEST_F(ImpedanceSweep, ResistorsReadTheirValueInEveryWiring) {
  const struct {
    const char* wiring;
    uint8_t mode;
    const char* reference;
  } wirings[] = {{"internal", kImpedanceInternal, "1000"},
                 {"constant-current", kImpedanceConstantCurrent, "1000"},
                 {"constant-voltage", kImpedanceConstantVoltage, "1"}};
  for (const auto& w : wirings) {
    for (const char* ohms : {"8", "47"}) {
      Start(std::string("kind=resistor R=") + ohms + " board.ideal=yes wiring.mode=" + w.wiring +
            " wiring.reference=" + w.reference);
      Sweep(w.mode);
      const Deviation d = CompareWithDevice();
      EXPECT_EQ(d.points, 133) << w.wiring;
      EXPECT_LT(d.magnitude, 0.002) << w.wiring << " " << ohms << " ohm";
      EXPECT_LT(d.phaseDeg, 0.2) << w.wiring << " " << ohms << " ohm";
    }
  }
}

TEST_F(ImpedanceSweep, InductorAndCapacitorFollowTheirReactance) {
  for (const char* device : {"kind=inductor L=0.001 R=0.5", "kind=inductor L=0.01",
                             "kind=capacitor C=0.00001", "kind=capacitor C=0.0000001"}) {
    Start(std::string(device) + " board.ideal=yes");
    Sweep(kImpedanceInternal);
    const Deviation d = CompareWithDevice();
    EXPECT_EQ(d.points, 133) << device;
    EXPECT_LT(d.magnitude, 0.005) << device;
    EXPECT_LT(d.phaseDeg, 0.5) << device;
  }
}

TEST_F(ImpedanceSweep, LoudspeakerCurveMatchesItsModel) {
  const struct {
    const char* words;
    uint8_t mode;
  } cases[] = {{"board.ideal=yes", kImpedanceInternal},
               {"board.ideal=yes wiring.mode=constant-voltage wiring.reference=1",
                kImpedanceConstantVoltage}};
  for (const auto& c : cases) {
    Start(c.words);
    Sweep(c.mode);
    const Deviation d = CompareWithDevice();
    EXPECT_EQ(d.points, 133) << c.words;
    EXPECT_LT(d.magnitude, 0.01) << c.words;
    EXPECT_LT(d.phaseDeg, 1.0) << c.words;
  }
}

// Fed through 1000 ohm the woofer is barely damped (total Q near 3.9 against 2.6 behind the
// internal 100.1 ohm): its resonance still rings when the Slow setting starts capturing at
// 50-200 Hz, and a longer settling count makes it go away. The curve is right to within that.
TEST_F(ImpedanceSweep, CurrentDrivenLoudspeakerNeedsLongerSettling) {
  Start("board.ideal=yes wiring.mode=constant-current");
  Sweep(kImpedanceConstantCurrent, 2, 2);
  const Deviation slow = CompareWithDevice();
  EXPECT_LT(slow.magnitude, 0.025);
  EXPECT_LT(slow.phaseDeg, 1.5);
  Sweep(kImpedanceConstantCurrent, 2, 6);
  const Deviation settled = CompareWithDevice();
  EXPECT_LT(settled.magnitude, 0.005);
  EXPECT_LT(settled.magnitude, slow.magnitude / 4) << "the residue is the ringing, not the formula";
}

// Lightly damped drivers ring on at the fixed settling passes (2 to 6 % off on the flank above
// resonance); with the settling check every point lands on the model in every wiring.
TEST_F(ImpedanceSweep, LightlyDampedDriversSettleWithTheCheck) {
  const struct {
    const char* wiring;
    uint8_t mode;
    double offWithout;  // the worst |Z| error without the check is at least this
  } wirings[] = {{"internal", kImpedanceInternal, 0.01},
                 {"constant-current wiring.reference=1000", kImpedanceConstantCurrent, 0.03},
                 {"constant-voltage wiring.reference=1", kImpedanceConstantVoltage, 0.0}};
  for (const char* driver : {"Fs=19 Qms=8", "Fs=28 Qms=5"}) {
    for (const auto& w : wirings) {
      const std::string words =
          std::string("kind=speaker ") + driver + " board.ideal=yes wiring.mode=" + w.wiring;
      Start(words);
      ImpSettle = kSettleOff;
      Sweep(w.mode);
      const Deviation without = CompareWithDevice();
      EXPECT_GE(without.magnitude, w.offWithout) << words;
      ImpSettle = kNewSetupSettle;
      Sweep(w.mode);
      ImpSettle = kSettleOff;
      const Deviation with = CompareWithDevice();
      EXPECT_EQ(with.points, 133) << words;
      EXPECT_LT(with.magnitude, 0.005) << words;
      EXPECT_LT(with.phaseDeg, 0.5) << words;
      EXPECT_EQ(SweepUnsettledCount(), 0) << words;
    }
  }
}

// With the check off a sweep is the fixed passes alone: the same instrument time to the
// microsecond and the same curve to the bit as a sweep that has no check at all.
TEST_F(ImpedanceSweep, WithoutTheCheckASweepTakesItsFixedPasses) {
  const struct {
    uint8_t mode;
    const char* words;
    uint64_t micros;
    uint64_t curveHash;
  } cases[] = {
      {kImpedanceInternal, "", kOffInternalUs, kOffInternalHash},
      {kImpedanceConstantCurrent, "wiring.mode=constant-current", kOffCurrentUs, kOffCurrentHash},
  };
  for (const auto& c : cases) {
    Start(std::string("kind=speaker Fs=19 Qms=8 ") + c.words);
    ImpSettle = kSettleOff;
    const uint64_t start = machine::TheClock().NowUs();
    Sweep(c.mode);
    EXPECT_EQ(machine::TheClock().NowUs() - start, c.micros) << c.words;
    EXPECT_EQ(CurveHash(curve_), c.curveHash) << c.words;
    EXPECT_EQ(SweepUnsettledCount(), 0);
  }
}

// A check that cannot be met in its limit marks the points it gave up on, and only those; the
// points are still stored.
TEST_F(ImpedanceSweep, PointsThatNeverAgreeAreMarked) {
  Start("kind=speaker Fs=19 Qms=8");
  // The board's noise keeps two readings from agreeing to 1e-7; 24 periods end the check after
  // its first two gaps.
  ImpSettle = {1, 0, 24, 1e-7f};
  Sweep(kImpedanceInternal);
  ImpSettle = kSettleOff;
  float firstHz = 0.0f;
  const int unsettled = SweepUnsettledCount(&firstHz);
  EXPECT_GT(unsettled, 100);
  int marked = 0, first = -1;
  for (int i = 0; i < 133; ++i) {
    if (!SweepPointUnsettled(i)) continue;
    if (first < 0) first = i;
    ++marked;
    EXPECT_GT(std::hypot(curve_[i].Re, curve_[i].Im), 5.0) << curve_[i].Frequency;
  }
  EXPECT_EQ(marked, unsettled);
  ASSERT_GE(first, 0);
  EXPECT_EQ(firstHz, curve_[first].Frequency);
  EXPECT_FALSE(SweepPointUnsettled(133));
  // The default check settles them all.
  ImpSettle = kNewSetupSettle;
  Sweep(kImpedanceInternal);
  ImpSettle = kSettleOff;
  EXPECT_EQ(SweepUnsettledCount(), 0);
}

// A capacitor's impedance falls by four decades over the sweep, so the channel-A level does too
// and the engine has to move to more sensitive ranges on the way. The curve must not show the
// switches.
TEST_F(ImpedanceSweep, AutoRangingMidSweepKeepsTheCurveContinuous) {
  Start("kind=capacitor C=0.0001 board.ideal=yes");
  InputRange = 0;
  Sweep(kImpedanceInternal);
  EXPECT_LE(InputRange, -3) << "the sweep ended on a sensitive range";
  const Deviation d = CompareWithDevice();
  EXPECT_LT(d.magnitude, 0.005);
  EXPECT_LT(d.phaseDeg, 0.5);
  // Neighbouring points step by the reactance's own ratio, range switches included.
  for (int i = 1; i < d.points; ++i) {
    const double measured =
        std::hypot(curve_[i].Re, curve_[i].Im) / std::hypot(curve_[i - 1].Re, curve_[i - 1].Im);
    const double model = std::abs(bench_->Impedance(curve_[i].Frequency)) /
                         std::abs(bench_->Impedance(curve_[i - 1].Frequency));
    ASSERT_NEAR(measured / model, 1.0, 0.004)
        << "between " << curve_[i - 1].Frequency << " and " << curve_[i].Frequency << " Hz";
  }
}

// On the default board the nominal scale does not know the board's gain errors. In the internal
// wiring they scale the measured ratio by the error of the output step and of the input range,
// so once those two are put into the expectation the rest must be as good as on an ideal board.
TEST_F(ImpedanceSweep, DefaultBoardErrorsAreTheBoardsOwnTolerances) {
  for (const char* ohms : {"8", "47"}) {
    Start(std::string("kind=resistor R=") + ohms);
    Sweep(kImpedanceInternal);
    const hardware::FrontEnd& front = bench_->Machine().Board()->Front();
    // A resistor keeps one range for the whole sweep; 0 dB plays on step 7.
    struct Setting {
      bool padIn;
      int gainCode;
      bool boost;
    };
    const Setting ladder[8] = {{false, 15, true}, {false, 7, true},  {false, 0, true},
                               {false, 7, false}, {false, 0, false}, {true, 0, true},
                               {true, 7, false},  {true, 0, false}};
    const Setting& range = ladder[InputRange + 4];
    const double errorDb =
        front.OutputErrorDb(7) + front.InputErrorDb(0, range.padIn, range.gainCode, range.boost);
    const double scale = std::pow(10.0, errorDb / 20.0);
    const Deviation raw = CompareWithDevice();
    const Deviation explained = Compare([&](double hz) {
      const std::complex<double> z = bench_->Impedance(hz);
      const std::complex<double> h = scale * z / (z + 100.1);
      return 100.1 * h / (1.0 - h);
    });
    EXPECT_LT(explained.magnitude, 0.003) << ohms << " ohm";
    EXPECT_LT(explained.phaseDeg, 0.3) << ohms << " ohm";
    // The raw error is the tolerance itself, and so no larger than a few tenths of a dB allow.
    EXPECT_LT(raw.magnitude, 0.08) << ohms << " ohm";
    RecordProperty(std::string("raw_error_") + ohms, std::to_string(raw.magnitude));
    std::printf("default board, %s ohm: |Z| off by %.2f %% (board error %.3f dB), %.3f deg\n", ohms,
                raw.magnitude * 100.0, errorDb, raw.phaseDeg);
  }
}

// A two-channel sweep runs channel B on the padded ladder when channel A ended above range 0,
// and B may settle on a padded range of 0 or below, where that ladder is about 30 dB less
// sensitive than the normal one under the same InputRange. The next sweep must start on the
// ladder InputRange names: an "Internal" sweep whose signal fits the padded setting would not
// re-range and would read its curve some 32 times low.
TEST_F(ImpedanceSweep, EverySweepStartsOnTheSettingInputRangeNames) {
  const char* bench = "kind=resistor R=8 board.ideal=yes";
  Start(bench);
  Sweep(kImpedanceInternal);
  ImpedanceCurve fresh;
  std::memcpy(fresh, curve_, sizeof curve_);
  for (int16_t range = -4; range <= 0; ++range) {
    Start(bench);
    InputRange = range;
    SetInputRangePadded(InputRange);  // as channel B's sweep leaves the board
    Sweep(kImpedanceInternal);
    int points = 0;
    for (; points < kCurvePoints && curve_[points].Frequency != 0.0f; ++points) {
      const double after = std::hypot(curve_[points].Re, curve_[points].Im);
      const double first = std::hypot(fresh[points].Re, fresh[points].Im);
      ASSERT_NEAR(after / first, 1.0, 0.002)
          << "padded range " << range << ", at " << curve_[points].Frequency << " Hz";
    }
    EXPECT_EQ(points, 133);
  }
}

// The generator plays k whole periods in N samples, so a point's frequency is k x rate / N, up
// to 0.1 % below or above the grid. An inductor's reactance taken at the stored frequency must
// give its inductance to 0.01 %, which it only does when the stored frequency is the played one.
TEST_F(ImpedanceSweep, ReactancesReadTheirValueAtTheStoredFrequency) {
  const struct {
    const char* words;
    bool inductor;
    double value;
  } devices[] = {{"kind=inductor L=0.001", true, 0.001},
                 {"kind=inductor L=0.01", true, 0.01},
                 {"kind=capacitor C=0.00001", false, 0.00001}};
  for (const auto& d : devices) {
    Start(std::string(d.words) + " board.ideal=yes");
    Sweep(kImpedanceInternal, 4);
    int checked = 0;
    double worst = 0.0, worstHz = 0.0;
    for (int i = 0; i < kCurvePoints && curve_[i].Frequency != 0.0f; ++i) {
      const double f = curve_[i].Frequency;
      // Where the reactance is within a few times the internal resistor, below the top octave,
      // the ratio is measured well enough to show 0.01 %.
      const double x = std::abs(bench_->Impedance(f));
      if (x < 10.0 || x > 400.0 || f > 10000.0) continue;
      const double w = 2.0 * std::numbers::pi * f;
      const double read = d.inductor ? curve_[i].Im / w : -1.0 / (w * curve_[i].Im);
      if (std::abs(read / d.value - 1.0) > worst) {
        worst = std::abs(read / d.value - 1.0);
        worstHz = f;
      }
      ++checked;
    }
    EXPECT_GT(checked, 40) << d.words;
    EXPECT_LT(worst, 1.0e-4) << d.words;
    std::printf("%s: worst %.4f %% at %.1f Hz over %d points\n", d.words, worst * 100.0, worstHz,
                checked);
  }
}

// A user fits a sense resistor of about an ohm for constant-voltage wiring; the bench does the
// same when the wiring names none, and the mode reads the woofer's resonance right with it.
TEST_F(ImpedanceSweep, ConstantVoltageWiringDefaultsToASenseResistor) {
  Start("board.ideal=yes wiring.mode=constant-voltage");
  EXPECT_DOUBLE_EQ(bench::ReferenceOhms(bench_->Config().wiring), 1.0);
  Sweep(kImpedanceConstantVoltage);
  const Deviation d = CompareWithDevice();
  EXPECT_EQ(d.points, 133);
  EXPECT_LT(d.magnitude, 0.01);
  EXPECT_LT(d.phaseDeg, 1.0);
}

}  // namespace
