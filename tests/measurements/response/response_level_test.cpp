// The sinusoidal response of a network on the bench against the bench's own transfer function,
// at generator levels on both sides of 0 dB: a loud generator sends channel B through the padded
// ladder, and the curve must not move with it.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <string>

#include "bench_board_fixture.h"
#include "board/board_registers.h"
#include "measurements/response/frequency_response.h"
#include "state/mic_calibration.h"

namespace {

class ResponseOnTheBench : public test_support::BenchBoardTest {
 protected:
  // The network on a board, with the level tables and "sin.cal" measured through the loopback
  // when calibrate is set.
  void Start(const std::string& words, bool calibrate) {
    MicCalCount = 0;
    StartBench(words);
    if (!calibrate) return;
    CalibrateSteps({CalibrationStep1, CalibrationStep2});
    ASSERT_EQ(LoadSineCalibration(), CalibrationFileStatus::Ok);
  }

  // Channel A over the generator on B, as the bench computes it.
  std::complex<double> Exact(double hz) const {
    const double omega = 2.0 * std::numbers::pi * hz;
    return bench_->Response(0, omega) / bench_->Response(1, omega);
  }
};

double Db(std::complex<double> v) {
  return 20.0 * std::log10(std::abs(v));
}

// Two sweeps at each level from range 0, one after the other as the screen repeats them: the
// second starts on the range and ladder the first left, so channel A follows a padded channel B.
TEST_F(ResponseOnTheBench, TheCurveIsTheNetworksAtEveryGeneratorLevel) {
  const struct {
    const char* bench;
    bool calibrate;
  } benches[] = {{"network.type=highpass2 board.ideal=yes", false},
                 {"network.type=highpass2 board.ideal=no", true},
                 {"network.type=bandpass2 board.ideal=no", true}};
  for (const auto& b : benches) {
    Start(std::string("wiring.mode=network ") + b.bench, b.calibrate);
    for (float level : {-6.0f, 0.0f, 3.0f, 6.0f, 0.0f}) {
      OutputLevelDb = level;
      SetOutputLevel(level);
      InputRange = 0;  // where the screen's level keys leave it
      SetInputRange(0);
      ResponseSettings settings;
      settings.startHz = 100.0f;
      settings.stopHz = 5000.0f;
      settings.resolution = 0;
      settings.speed = 0;
      settings.levelDb = level;
      for (int sweep = 0; sweep < 2; ++sweep) {
        ImpedanceCurve curve{};
        SweepFrequencyResponse(curve, settings);
        int points = 0;
        for (; points < kCurvePoints && curve[points].Frequency != 0.0f; ++points) {
          const CurvePoint& p = curve[points];
          const std::complex<double> exact = Exact(p.Frequency);
          EXPECT_NEAR(ResponseDb(p, settings), Db(exact), 0.02)
              << b.bench << ", " << level << " dB, sweep " << sweep << ", " << p.Frequency << " Hz";
          EXPECT_NEAR(ResponseDegrees(p), std::arg(exact) * 180.0 / std::numbers::pi, 0.2)
              << b.bench << ", " << level << " dB, sweep " << sweep << ", " << p.Frequency << " Hz";
        }
        EXPECT_GT(points, 15);
      }
    }
  }
}

}  // namespace
