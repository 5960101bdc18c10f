// The parameter evaluation on curves made by hand or from an equivalent circuit: where it finds
// the resonance and the -3 dB points, when it gives up, what the fit and the inductance readings
// come to, and what the second-measurement methods keep and change.
#include "impedance/speaker_parameters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "board/board_registers.h"
#include "dsp/numeric.h"
#include "speaker_curves.h"

namespace {

using speaker_test::Driver;
using speaker_test::FillDriver;
using speaker_test::FillPoints;

class SpeakerParameters : public ::testing::Test {
 protected:
  void SetUp() override {
    InitNumeric();
    std::memset(&Speaker, 0, sizeof Speaker);
    Speaker.Re = 6.0f;
    NoBoard = true;
    ImportOn = false;
    ImportImpedanceCurveHook = nullptr;
    ParamCurvePtr = paramCurve_;
  }
  void TearDown() override {
    ImportImpedanceCurveHook = nullptr;
    ParamCurvePtr = nullptr;
  }

  bool Evaluate(const CurvePoint* curve) {
    bool failed = false;
    EvaluateQFactors(curve, failed);
    return !failed;
  }

  ImpedanceCurve curve_;
  ImpedanceCurve paramCurve_;
};

// The speaker record is packed and gtest compares through references, so its fields are
// compared as copies (float{...}).

TEST_F(SpeakerParameters, ResonanceFrequencyLimits) {
  const struct {
    float hz;
    bool found;
  } cases[] = {{11.0f, false},  {11.99f, false},  {12.0f, true},
               {3000.0f, true}, {3000.5f, false}, {3100.0f, false}};
  for (const auto& c : cases) {
    FillPoints(curve_, {{c.hz / 1.44f, 6.0f},
                        {c.hz / 1.2f, 10.0f},
                        {c.hz, 60.0f},
                        {c.hz * 1.2f, 10.0f},
                        {c.hz * 1.44f, 6.0f}});
    Speaker.Fs = 123.0f;
    EXPECT_EQ(Evaluate(curve_), c.found) << c.hz << " Hz";
    if (c.found) {
      EXPECT_FLOAT_EQ(Speaker.F2, c.hz * 1.2f) << c.hz << " Hz";
    } else {
      EXPECT_EQ(float{Speaker.Fs}, 123.0f) << "the limits are checked before Fs is written";
    }
  }
}

// The -3 dB point is the first grid point not above sqrt(Zm Re), taken as it is; F1 mirrors it.
TEST_F(SpeakerParameters, UpperThreeDbPointAndItsMirror) {
  const float z3dB = std::sqrt(60.0f * 6.0f);
  for (float atF2 : {18.9f, z3dB}) {
    FillPoints(curve_, {{20.0f, 8.0f},
                        {28.0f, 12.0f},
                        {34.0f, 30.0f},
                        {40.0f, 60.0f},
                        {45.0f, 40.0f},
                        {50.0f, 25.0f},
                        {56.6f, atF2},
                        {63.0f, 12.0f},
                        {80.0f, 8.0f},
                        {200.0f, 7.0f}});
    ASSERT_TRUE(Evaluate(curve_)) << atF2;
    EXPECT_NEAR(Speaker.Z3dB, 18.974, 0.001);
    EXPECT_FLOAT_EQ(Speaker.F2, 56.6f) << atF2;
    EXPECT_NEAR(Speaker.F1, 28.268, 0.001);
  }
}

TEST_F(SpeakerParameters, ResonanceIsTheInteriorPeakAndTheLaterOfEqualOnes) {
  // Two equal peaks with a dip below Z3dB between them: the later one's F2 (60 Hz) shows that
  // it won; the earlier would give 35 Hz.
  FillPoints(curve_, {{20.0f, 6.0f},
                      {25.0f, 15.0f},
                      {30.0f, 60.0f},
                      {35.0f, 10.0f},
                      {40.0f, 15.0f},
                      {50.0f, 60.0f},
                      {60.0f, 12.0f},
                      {70.0f, 6.0f}});
  ASSERT_TRUE(Evaluate(curve_));
  EXPECT_FLOAT_EQ(Speaker.F2, 60.0f);

  // A voice coil of 3 mH takes the magnitude far above the 60 ohm peak by 20 kHz: the curve's
  // maximum is its last point, and the resonance must still be the peak near 40 Hz.
  Driver d;
  d.Le = 0.003;
  FillDriver(curve_, d);
  const int last = speaker_test::PointCount(curve_) - 1;
  ASSERT_GT(std::hypot(curve_[last].Re, curve_[last].Im), 300.0);
  ASSERT_TRUE(Evaluate(curve_));
  EXPECT_NEAR(Speaker.Fs, 40.0, 0.4);
}

TEST_F(SpeakerParameters, CurvesWithoutAUsableResonanceFail) {
  const struct {
    const char* what;
    std::initializer_list<std::pair<float, float>> points;
    float re;
  } cases[] = {
      {"empty curve", {}, 6.0f},
      {"one point", {{40.0f, 60.0f}}, 6.0f},
      {"rising to the end", {{20.0f, 5.0f}, {30.0f, 6.0f}, {40.0f, 7.0f}}, 6.0f},
      {"peak above 3000 ohm", {{30.0f, 8.0f}, {40.0f, 3000.5f}, {50.0f, 8.0f}}, 6.0f},
      {"never falls to Z3dB inside the curve",
       {{20.0f, 8.0f}, {40.0f, 60.0f}, {60.0f, 30.0f}},
       6.0f},
      {"peak not above Re", {{20.0f, 4.0f}, {40.0f, 5.0f}, {60.0f, 4.5f}}, 6.0f},
  };
  for (const auto& c : cases) {
    FillPoints(curve_, c.points);
    Speaker.Re = c.re;
    EXPECT_FALSE(Evaluate(curve_)) << c.what;
  }
  // What was written before the failing step stays: Fs, Zm and Z3dB of the 3000.5 ohm peak.
  FillPoints(curve_, {{30.0f, 8.0f}, {40.0f, 3000.5f}, {50.0f, 8.0f}});
  Speaker.F2 = 7.0f;
  EXPECT_FALSE(Evaluate(curve_));
  EXPECT_EQ(float{Speaker.Fs}, 40.0f);
  EXPECT_EQ(float{Speaker.Zm}, 3000.5f);
  EXPECT_NEAR(Speaker.Z3dB, std::sqrt(3000.5 * 6.0), 0.01);
  EXPECT_EQ(float{Speaker.F2}, 7.0f);
}

// On a curve that is exactly the fitted circuit the grid fit lands within its own grid of the
// truth, as long as the truth lies inside the box it searches: +-8.5 % around the 3 dB
// estimates at 1/24 octave. The 3 dB estimates take F2 at a grid point, and at a narrow peak
// (Qms 8) one grid step of F2 makes them 10 % low; the fit then stops at the edge of its box.
TEST_F(SpeakerParameters, GridFitOnAnExactCircuit) {
  const struct {
    Driver d;
    double qTolerance;
  } cases[] = {{{6.0, 0.0, 40.0, 4.0, 0.4}, 0.02},
               {{3.2, 0.0002, 80.0, 8.0, 0.6}, 0.06},
               {{7.0, 0.00005, 800.0, 2.0, 1.5}, 0.02},
               {{16.0, 0.0, 25.0, 2.5, 0.9}, 0.02}};
  for (const auto& [d, qTolerance] : cases) {
    Speaker.Re = static_cast<float>(d.Re);
    FillDriver(curve_, d);
    ASSERT_TRUE(Evaluate(curve_)) << d.Fs;
    EXPECT_NEAR(Speaker.Fs / d.Fs, 1.0, 0.005) << d.Fs;
    EXPECT_NEAR(Speaker.Qts / d.Qts(), 1.0, qTolerance) << d.Fs;
    EXPECT_NEAR(Speaker.Qms / d.Qms, 1.0, qTolerance) << d.Fs;
    EXPECT_NEAR(Speaker.Qes / d.Qes, 1.0, qTolerance) << d.Fs;
    EXPECT_NEAR(Speaker.Zm, Speaker.Re * (1 + d.Qms / d.Qes), qTolerance * Speaker.Zm) << d.Fs;
    EXPECT_FLOAT_EQ(Speaker.Qts, 1.0f / (1.0f / Speaker.Qms + 1.0f / Speaker.Qes)) << d.Fs;
  }
}

// |Z| of the last point below 1 kHz and 10 kHz read as R and wL; a curve that ends below a limit
// leaves that inductance as it was, and so does one that starts above it.
TEST_F(SpeakerParameters, InductancesBelowOneAndTenKilohertz) {
  Driver d;
  d.Le = 0.0005;
  auto below = [this](float limitHz) {
    int i = 0;
    while (curve_[i + 1].Frequency < limitHz) ++i;
    const double z = std::hypot(curve_[i].Re, curve_[i].Im);
    return std::sqrt(z * z - 36.0) / (2 * std::numbers::pi * limitHz);
  };
  FillDriver(curve_, d);
  ASSERT_TRUE(Evaluate(curve_));
  EXPECT_NEAR(Speaker.L1K, below(1000.0f), 1e-8);
  EXPECT_NEAR(Speaker.L10K, below(10000.0f), 1e-8);
  EXPECT_NEAR(Speaker.L10K, d.Le, 0.05 * d.Le);

  Speaker.L1K = 0.111f;
  Speaker.L10K = 0.123f;
  FillDriver(curve_, d, 10.0, 5000.0);
  ASSERT_TRUE(Evaluate(curve_));
  EXPECT_NEAR(Speaker.L1K, below(1000.0f), 1e-8);
  EXPECT_EQ(float{Speaker.L10K}, 0.123f);

  d.Fs = 2000.0;
  Speaker.L1K = 0.111f;
  FillDriver(curve_, d, 1500.0, 20000.0);
  ASSERT_GT(curve_[0].Frequency, 1000.0f);
  ASSERT_TRUE(Evaluate(curve_));
  EXPECT_EQ(float{Speaker.L1K}, 0.111f);
  EXPECT_NEAR(Speaker.L10K, below(10000.0f), 1e-8);
}

TEST_F(SpeakerParameters, InternalConversionStopsAfterTheLastPoint) {
  FillPoints(curve_, {{100.0f, 0.5f}, {200.0f, 0.25f}});
  curve_[2] = {0.5f, 0.0f, 0.0f};  // behind the end
  ConvertInternalMode(curve_);
  EXPECT_NEAR(curve_[0].Re, 100.1, 1e-3);
  EXPECT_NEAR(curve_[1].Re, 100.1 / 3, 1e-4);
  EXPECT_EQ(curve_[2].Re, 0.5f);
  // The first point is converted even when it is already the end.
  FillPoints(curve_, {{0.0f, 0.5f}, {0.0f, 0.5f}});
  ConvertInternalMode(curve_);
  EXPECT_NEAR(curve_[0].Re, 100.1, 1e-3);
  EXPECT_EQ(curve_[1].Re, 0.5f);
}

// The second curves come through the import, as an operator with impedance files would take them.
class SecondMeasurement : public SpeakerParameters {
 protected:
  void SetUp() override {
    SpeakerParameters::SetUp();
    FillDriver(paramCurve_, Driver{});
    ASSERT_TRUE(Evaluate(paramCurve_));
    Speaker.AddedMass = 10.0f;
    Speaker.BoxVolume = 20.0f;
    Speaker.Diameter = 130.0f;
    std::memcpy(freeAir_, paramCurve_, sizeof freeAir_);
    freeRecord_ = Speaker;
    ImportOn = true;
    ImportImpedanceCurveHook = [](bool& cancelled) {
      cancelled = Second().cancel;
      if (!cancelled) FillDriver(ParamCurvePtr, Second().driver);
    };
  }
  struct Import {
    bool cancel = false;
    Driver driver;
  };
  static Import& Second() {
    static Import import;
    return import;
  }
  bool CurveIsFreeAir() { return std::memcmp(paramCurve_, freeAir_, sizeof freeAir_) == 0; }
  // Every byte but those of the listed fields is as the free-air evaluation left it.
  bool RecordKeptExcept(std::initializer_list<float SpeakerRecord::*> changed) {
    SpeakerRecord expected = freeRecord_;
    // The record is packed: its fields are copied as bytes, never loaded as misaligned floats.
    for (auto field : changed) std::memcpy(&(expected.*field), &(Speaker.*field), sizeof(float));
    return std::memcmp(&expected, &Speaker, sizeof Speaker) == 0;
  }

  ImpedanceCurve freeAir_;
  SpeakerRecord freeRecord_;
};

TEST_F(SecondMeasurement, AddedMassMustLowerTheResonanceToNinetyPercent) {
  const struct {
    double ratio;
    bool passes;
  } cases[] = {{0.925, false}, {0.875, true}, {0.7, true}};
  for (const auto& c : cases) {
    Speaker = freeRecord_;
    Second() = {false, Driver{}};
    Second().driver.Fs = 40.0 * c.ratio;
    bool failed = false;
    AddedMassMethod(failed);
    EXPECT_EQ(failed, !c.passes) << c.ratio;
    EXPECT_NEAR(Speaker.FsMa / Speaker.Fs, c.ratio, 0.01) << c.ratio;
    EXPECT_TRUE(CurveIsFreeAir()) << c.ratio;
    if (!c.passes) {
      EXPECT_TRUE(RecordKeptExcept({&SpeakerRecord::FsMa})) << c.ratio;
      continue;
    }
    EXPECT_TRUE(RecordKeptExcept({&SpeakerRecord::FsMa, &SpeakerRecord::Cms, &SpeakerRecord::Mms,
                                  &SpeakerRecord::Sd, &SpeakerRecord::Cas, &SpeakerRecord::Vas,
                                  &SpeakerRecord::Bl, &SpeakerRecord::Rms, &SpeakerRecord::dBSpl}))
        << c.ratio;
    // The mass that moves the resonance by this ratio is M x r^2 / (1 - r^2) of the cone's.
    const double r = Speaker.FsMa / Speaker.Fs;
    EXPECT_NEAR(Speaker.Mms, 10.0 * r * r / (1 - r * r), 1e-3 * Speaker.Mms) << c.ratio;
    EXPECT_NEAR(Speaker.Sd, 0.0132732, 1e-6);
    EXPECT_GT(float{Speaker.dBSpl}, 60.0f);
  }
}

TEST_F(SecondMeasurement, KnownBoxNeverImports) {
  // The box never imports: without a board the method leaves everything as it was.
  bool called = false;
  static bool* seen = &called;
  ImportImpedanceCurveHook = [](bool& cancelled) {
    *seen = true;
    cancelled = false;
  };
  bool failed = true;
  KnownVolumeMethod(failed);
  EXPECT_FALSE(failed);
  EXPECT_FALSE(called);
  EXPECT_TRUE(RecordKeptExcept({}));
}

TEST_F(SecondMeasurement, FailuresLeaveTheFreeAirStateAndNoBoardChangesNothing) {
  bool failed = false;
  Second() = {true, Driver{}};
  AddedMassMethod(failed);
  EXPECT_TRUE(failed) << "a cancelled import is a failure";
  EXPECT_TRUE(RecordKeptExcept({}));

  // A second curve with its peak at 11 Hz: the evaluation fails and takes nothing with it.
  Second() = {false, Driver{}};
  Second().driver.Fs = 11.0;
  AddedMassMethod(failed);
  EXPECT_TRUE(failed);
  EXPECT_TRUE(RecordKeptExcept({}));
  EXPECT_TRUE(CurveIsFreeAir());

  ImportOn = false;
  AddedMassMethod(failed);
  EXPECT_FALSE(failed);
  EXPECT_TRUE(RecordKeptExcept({}));
}

}  // namespace
