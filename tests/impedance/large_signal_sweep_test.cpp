// The impedance sweep of a loudspeaker stepped through time: at the sweep's level its curve is
// the exact linear model's, point by point, in each impedance wiring.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <string>
#include <vector>

#include "bench/bench_config.h"
#include "bench_session.h"
#include "impedance/impedance_modes.h"

namespace {

std::vector<CurvePoint> SweepOn(const std::string& words, uint8_t mode, uint8_t speed) {
  impedance_test::BenchSession session;
  const std::string problem = session.Start(words);
  EXPECT_EQ(problem, "");
  if (!problem.empty()) return {};
  static ImpedanceCurve curve;
  SweepImpedance(curve, mode, 20.0f, 20000.0f, ResolutionStepRatio(0), speed,
                 static_cast<float>(bench::ReferenceOhms(session.Bench().Config().wiring)));
  std::vector<CurvePoint> points;
  for (int i = 0; i < kCurvePoints && curve[i].Frequency != 0.0f; ++i) points.push_back(curve[i]);
  return points;
}

TEST(LargeSignalSweep, AtTheSweepsLevelTheTimeDomainCurveIsTheExactOne) {
  // The current-fed woofer still rings when the normal speed captures (see the sweep tests); the
  // stepped driver must ring the same way, so the curves agree all the same.
  const struct {
    const char* words;
    uint8_t mode, speed;
  } wirings[] = {
      {"board.ideal=yes", kImpedanceInternal, 2},
      {"board.ideal=yes wiring.mode=constant-current", kImpedanceConstantCurrent, 2},
      {"board.ideal=yes wiring.mode=constant-voltage", kImpedanceConstantVoltage, 2},
  };
  for (const auto& w : wirings) {
    const std::vector<CurvePoint> exact = SweepOn(w.words, w.mode, w.speed);
    const std::vector<CurvePoint> stepped =
        SweepOn(std::string(w.words) + " Bl1=1e-6", w.mode, w.speed);
    ASSERT_EQ(stepped.size(), exact.size()) << w.words;
    EXPECT_GT(exact.size(), 30u) << w.words;
    double magnitude = 0.0, degrees = 0.0;
    for (size_t i = 0; i < exact.size(); ++i) {
      ASSERT_EQ(stepped[i].Frequency, exact[i].Frequency) << w.words;
      const std::complex<double> ratio = std::complex<double>(stepped[i].Re, stepped[i].Im) /
                                         std::complex<double>(exact[i].Re, exact[i].Im);
      magnitude = std::max(magnitude, std::abs(std::abs(ratio) - 1.0));
      degrees = std::max(degrees, std::abs(std::arg(ratio)) * 180 / std::numbers::pi);
    }
    EXPECT_LT(magnitude, 1e-3) << w.words;
    EXPECT_LT(degrees, 0.1) << w.words;
  }
}

}  // namespace
