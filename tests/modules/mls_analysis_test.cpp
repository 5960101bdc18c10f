// The MLS measurement through the whole stack: the sequence played by DMA, captured, transformed,
// divided by the loopback of "mls1.cal", against the bench's exact response; the refusals when a
// file it needs is missing; the files and exports read back.
#include "modules/mls_analysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench.h"
#include "bench/bench_config.h"
#include "board/board_registers.h"
#include "board/board_startup.h"
#include "board/level_calibration.h"
#include "board/sample_buffers.h"
#include "board/sine_engine.h"
#include "dsp/mls_sequence.h"
#include "dsp/numeric.h"
#include "machine/operator_action.h"
#include "modules/calibration.h"
#include "modules/calibration_files.h"
#include "modules/sine_services.h"
#include "platform/dos.h"
#include "platform/platform.h"
#include "scratch_dir.h"
#include "shell/mic_calibration.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

class MlsAnalysisTest : public ::testing::Test {
 protected:
  void Start(const std::string& words, bool permutations = true, bool calibrate = true) {
    platform::ResetPlatform();
    dos::SetProgramRoot(scratch_.Path().string());
    InitNumeric();
    ResetLevelTables();
    ForgetSineCalibration();
    MicCalCount = 0;
    bench::BenchConfig config;
    const auto problems = bench::ParseBenchWords(words, config);
    ASSERT_TRUE(problems.empty()) << problems.front();
    bench_ = std::make_unique<bench::Bench>(config);
    ASSERT_TRUE(AllocateSampleBuffers());
    InstallSineServices();
    FillSineWaveTable();
    NoBoard = false;
    SetBoardBase(kPrimaryBoardBase);
    StartBoard(0);
    ASSERT_FALSE(NoBoard);
    SineSampleRate = 51200;
    SetSampleRate(51200);
    if (permutations) {
      std::string error;
      ASSERT_TRUE(WriteMlsPermutationFiles(scratch_.Path().string().c_str(), error)) << error;
    }
    if (calibrate) {
      // The level tables, so that other levels and ranges than the loopback's are known, and the
      // loopback's impulse response into "mls1.cal".
      CalibrationUnattended = true;
      bool abort = true;
      CalibrationPrepare(abort);
      ASSERT_FALSE(abort);
      CalibrationStep1();
      CalibrationStep3();
      ASSERT_TRUE(LastCalibration().written[2]);
      machine::OperatorAction(machine::OperatorActionKind::RestoreDevice);
    }
  }

  // The bench's own ratio of channel A to the open generator over that of the loopback, which
  // "mls1.cal" divides out.
  std::complex<double> Exact(double hz) {
    const double omega = 2 * kPi * hz;
    const std::complex<double> device = bench_->Response(0, omega);
    bench_->Perform(machine::OperatorActionKind::ConnectLoopback, 0.0);
    const std::complex<double> loop = bench_->Response(0, omega);
    bench_->Perform(machine::OperatorActionKind::RestoreDevice, 0.0);
    return device / loop;
  }

  test_support::ScratchDir scratch_;
  std::unique_ptr<bench::Bench> bench_;
};

double Db(std::complex<double> v) {
  return 20.0 * std::log10(std::abs(v));
}
double Degrees(std::complex<double> v) {
  return std::arg(v) * 180.0 / kPi;
}
double PhaseDifference(double a, double b) {
  double d = a - b;
  while (d > 180.0) d -= 360.0;
  while (d < -180.0) d += 360.0;
  return d;
}

// 100.1 ohms of the generator and a capacitor across channel A: a first-order low-pass at
// 1 / (2 pi 100.1 C), exact in the bench. Gate over the whole period, as for electronics.
TEST_F(MlsAnalysisTest, ACapacitorAfterTheSourceResistanceIsItsLowPass) {
  Start("kind=capacitor C=10e-6");
  MlsSettings settings;
  settings.gateEndMs = 300.0f;
  MlsResult result;
  ASSERT_EQ(MeasureMls(settings, result), MlsOutcome::Ok);
  ASSERT_FALSE(result.frequency.empty());
  const std::complex<double> dc = Exact(10.0);
  int checked = 0;
  for (size_t i = 0; i < result.frequency.size(); ++i) {
    const double hz = result.frequency[i];
    const std::complex<double> exact = Exact(hz);
    if (Db(exact) - Db(dc) < -40.0) break;
    if (hz < 20.0) continue;
    const std::complex<double> measured(result.response[i].re, result.response[i].im);
    EXPECT_NEAR(Db(measured), Db(exact), 0.1) << hz << " Hz";
    EXPECT_NEAR(PhaseDifference(Degrees(measured), Degrees(exact)), 0.0, 1.0) << hz << " Hz";
    ++checked;
  }
  EXPECT_GT(checked, 200);
}

// A resistor divides by R / (R + 100.1) at every frequency; its impulse is one tap at time 0
// once the loopback's latency is taken off.
TEST_F(MlsAnalysisTest, AResistorIsADividerAndItsImpulseStandsAtTimeZero) {
  Start("kind=resistor R=100");
  MlsSettings settings;
  MlsResult result;
  ASSERT_EQ(MeasureMls(settings, result), MlsOutcome::Ok);
  int peak = 0;
  for (int t = 1; t < kImpulseLength; ++t)
    if (std::abs(result.impulse[t]) > std::abs(result.impulse[peak])) peak = t;
  EXPECT_EQ(peak, 0);
  const double exact = Db(Exact(1000.0));
  for (size_t i = 0; i < result.frequency.size(); ++i)
    if (result.frequency[i] > 20.0 && result.frequency[i] < 20000.0) {
      EXPECT_NEAR(ResponseDb(result.response[i]), exact, 0.1) << result.frequency[i];
    }
}

struct Refusal {
  const char* name;
  bool permutations;
  bool calibrate;
  MlsOutcome outcome;
};
class MlsRefusalTest : public MlsAnalysisTest, public ::testing::WithParamInterface<Refusal> {};

// A missing permutation file or calibration is said, and nothing is measured.
TEST_P(MlsRefusalTest, AMissingFileIsRefusedWithItsNotice) {
  const Refusal& r = GetParam();
  Start("kind=resistor R=8", r.permutations, r.calibrate);
  MlsResult result;
  EXPECT_EQ(MeasureMls(MlsSettings{}, result), r.outcome);
  EXPECT_TRUE(result.impulse.empty());
  const char* line1 = nullptr;
  const char* line2 = nullptr;
  MlsOutcomeText(r.outcome, line1, line2);
  EXPECT_STRNE(line1, "");
}
INSTANTIATE_TEST_SUITE_P(
    Files, MlsRefusalTest,
    ::testing::Values(Refusal{"NoPermutations", false, true, MlsOutcome::NoPermutationFiles},
                      Refusal{"NoCalibration", true, false, MlsOutcome::NoCalibration}),
    [](const auto& info) { return std::string(info.param.name); });

// The response file round-trips; a wrong magic, version or length is refused with its reason;
// the .frd holds one line per point with the response's dB and degrees.
TEST_F(MlsAnalysisTest, FilesRoundTripAndDamageIsRefused) {
  Start("kind=capacitor C=4.7e-6");
  MlsSettings settings;
  MlsResult result;
  ASSERT_EQ(MeasureMls(settings, result), MlsOutcome::Ok);
  const std::vector<uint8_t> bytes = EncodeMlsResult(result, "low-pass");
  MlsResult back;
  std::string comment, why;
  ASSERT_TRUE(DecodeMlsResult(bytes, back, comment, why)) << why;
  EXPECT_EQ(comment, "low-pass");
  EXPECT_EQ(back.impulse, result.impulse);
  EXPECT_EQ(EncodeMlsResult(back, "low-pass"), bytes);

  std::vector<uint8_t> bad = bytes;
  bad[0] = 'X';
  EXPECT_FALSE(DecodeMlsResult(bad, back, comment, why));
  EXPECT_EQ(why, "not an MLS response file");
  bad = bytes;
  bad[4] = 9;
  EXPECT_FALSE(DecodeMlsResult(bad, back, comment, why));
  EXPECT_EQ(why, "another version of the MLS file");
  bad = bytes;
  bad.pop_back();
  EXPECT_FALSE(DecodeMlsResult(bad, back, comment, why));
  EXPECT_EQ(why, "the MLS file is short");

  const std::string frd = MlsFrdText(result, "LP", "low-pass");
  size_t lines = 0, stars = 0;
  for (size_t at = 0; at < frd.size();) {
    const size_t end = frd.find("\r\n", at);
    ASSERT_NE(end, std::string::npos);
    if (frd[at] == '*') {
      ++stars;
    } else {
      float hz, db, deg;
      ASSERT_EQ(std::sscanf(frd.c_str() + at, "%f %f %f", &hz, &db, &deg), 3);
      EXPECT_NEAR(hz, result.frequency[lines], 0.01f * hz);
      EXPECT_NEAR(db, ResponseDb(result.response[lines]), 0.001f);
      ++lines;
    }
    at = end + 2;
  }
  EXPECT_EQ(lines, result.frequency.size());
  EXPECT_GE(stars, 1u);

  WaterfallResult w;
  ComputeWaterfall(result, WaterfallSettings{}, w);
  ASSERT_FALSE(w.sliceDb.empty());
  WaterfallResult w2;
  ASSERT_TRUE(DecodeWaterfall(EncodeWaterfall(w), w2, why)) << why;
  EXPECT_EQ(w2.sliceDb, w.sliceDb);
}

// The decay of a low-pass: later slices hold less energy than the first, most at high
// frequencies, where the impulse has died soonest.
TEST_F(MlsAnalysisTest, TheWaterfallDecays) {
  Start("kind=capacitor C=10e-6");
  MlsSettings settings;
  settings.gateEndMs = 10.0f;
  MlsResult result;
  ASSERT_EQ(MeasureMls(settings, result), MlsOutcome::Ok);
  WaterfallResult w;
  WaterfallSettings ws;
  ws.stepMs = 0.5f;
  ws.sliceCount = 10;
  ComputeWaterfall(result, ws, w);
  ASSERT_EQ(w.sliceDb.size(), 10u);
  for (size_t i = 0; i < w.frequency.size(); ++i)
    if (w.frequency[i] > 200.0f) {
      EXPECT_LT(w.sliceDb[9][i], w.sliceDb[0][i] - 6.0f) << w.frequency[i];
    }
}

}  // namespace
