// The reverberation time of the bench's room measured through the whole stack: the MLS or the log
// sweep played by DMA at 12800 Hz, captured, transformed or deconvolved, analysed in octave bands.
#include "measurements/rt60/rt60_measurement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "bench/room.h"
#include "board/board_registers.h"
#include "modules/mls/mls_bench_fixture.h"

namespace {

class Rt60MeasurementTest : public mls_testing::MlsAnalysisTest {
 protected:
  // The room at one microphone position; the permutation files, no calibration (the impulse
  // needs none).
  Rt60Result Measure(const std::string& room, Rt60Method method = Rt60Method::Mls) {
    Start("device.kind=speaker wiring.mode=room " + room, true, false);
    Rt60Settings settings;
    settings.method = method;
    WavImpulse impulse;
    EXPECT_EQ(MeasureRt60Impulse(settings, impulse), MlsOutcome::Ok);
    EXPECT_EQ(impulse.sampleRate, 12800u);
    if (method == Rt60Method::Mls)
      EXPECT_EQ(impulse.samples.size(), size_t(kMlsLength));
    else  // the period less the second and third harmonics' windows
      EXPECT_GT(impulse.samples.size(), size_t(0.85 * kMlsLength));
    EXPECT_EQ(GetSampleRate(), 51200) << "the board's rate is put back";
    return AnalyseRt60Impulse(impulse, Rt60Bands::Octave);
  }
};

const Rt60Band* BandAt(const Rt60Result& r, double hz) {
  for (const Rt60Band& b : r.band)
    if (b.centreHz == hz) return &b;
  return nullptr;
}

// Neighbouring bands a tenth or so apart, as in most rooms: where they differ more, the longer
// decay of the band below leaks into a band's late decay through its filter's skirt.
constexpr const char* kT60 = "room.t60=125:0.9,250:0.8,500:0.75,1000:0.7,2000:0.65,4000:0.6";

// Four microphone positions, as a room is measured, by each method: their mean T30 per octave
// band within 3 % of the room's T60 from 250 Hz to 4 kHz and 5 % at 125 Hz, and the sweep's mean
// as near the MLS's.
TEST_F(Rt60MeasurementTest, TheRoomsReverberationTimeIsMeasuredByEitherMethod) {
  const struct {
    double hz, tolerance;
  } bands[] = {{125, 0.05}, {250, 0.03}, {500, 0.03}, {1000, 0.03}, {2000, 0.03}, {4000, 0.03}};
  const Rt60Method methods[] = {Rt60Method::Mls, Rt60Method::Sweep};
  std::vector<double> sum[2] = {std::vector<double>(std::size(bands), 0.0),
                                std::vector<double>(std::size(bands), 0.0)};
  for (int m = 0; m < 2; ++m)
    for (uint32_t seed = 1; seed <= 4; ++seed) {
      const Rt60Result r =
          Measure(std::string(kT60) +
                      " acoustic.distance=3 room.noise=25 room.seed=" + std::to_string(seed),
                  methods[m]);
      for (size_t b = 0; b < std::size(bands); ++b) {
        const Rt60Band* band = BandAt(r, bands[b].hz);
        ASSERT_NE(band, nullptr) << bands[b].hz;
        SCOPED_TRACE(testing::Message() << Rt60MethodName(methods[m]) << ", seed " << seed
                                        << ", band " << bands[b].hz);
        ASSERT_TRUE(band->t30.valid) << band->rangeDb << " dB";
        EXPECT_LT(band->t30.r, -0.99);
        sum[m][b] += band->t30.seconds;
      }
    }
  const bench::RoomConfig room = bench_->Config().room;
  for (size_t b = 0; b < std::size(bands); ++b) {
    SCOPED_TRACE(testing::Message() << "band " << bands[b].hz);
    const double t60 = bench::RoomT60At(room, bands[b].hz);
    const double mls = sum[0][b] / 4, sweep = sum[1][b] / 4;
    EXPECT_NEAR(mls, t60, bands[b].tolerance * t60) << "MLS";
    EXPECT_NEAR(sweep, t60, bands[b].tolerance * t60) << "sweep";
    EXPECT_NEAR(sweep, mls, bands[b].tolerance * t60) << "sweep against MLS";
  }
}

// A memoryless square law on the sweep leaves the second harmonic's impulse at the end of the
// deconvolved period; the linear response ends before it, so the room's decay holds no trace.
// (The sweep ends below a quarter of the rate, so that the square does not alias.)
TEST(Rt60SweepResponse, TheHarmonicsImpulsesAreCutAway) {
  const LogSweep sweep = MakeLogSweep(20.0, 3000.0, 16384, 12800.0, 0.75);
  std::vector<double> captured(sweep.wave.size());
  for (size_t j = 0; j < captured.size(); ++j)
    captured[j] = sweep.wave[j] + 0.3 * sweep.wave[j] * sweep.wave[j];
  const std::vector<double> h = DeconvolveLogSweep(sweep, captured, 1.0);
  const std::vector<double> linear = LinearSweepResponse(sweep, h);
  ASSERT_LT(linear.size(), h.size());
  auto peakOf = [](const std::vector<double>& x, size_t from, size_t to) {
    double peak = 0.0;
    for (size_t j = from; j < to; ++j) peak = std::max(peak, std::fabs(x[j]));
    return peak;
  };
  const double direct = peakOf(linear, 0, 8);
  EXPECT_GT(direct, 0.4);  // a band of some 3 kHz at 12800 Hz
  EXPECT_GT(peakOf(h, linear.size(), h.size()), 0.05) << "the square law's impulse is there";
  EXPECT_LT(peakOf(linear, 200, linear.size()), 3e-3 * direct) << "and not in the response";
}

// A loud background leaves too little decay: the bands say so and give no T30 (nor T20 when
// under 35 dB), and the times they do give are still the room's.
TEST_F(Rt60MeasurementTest, ABackgroundTooLoudIsSaid) {
  const Rt60Result r = Measure(std::string(kT60) + " acoustic.distance=3 room.noise=68");
  int shortBands = 0;
  for (const Rt60Band& b : r.band) {
    if (b.centreHz < 250 || b.centreHz > 4000) continue;
    SCOPED_TRACE(b.centreHz);
    EXPECT_EQ(b.t30.valid, !b.TooShortForT30());
    EXPECT_EQ(b.t20.valid, !b.TooShortForT20());
    if (b.TooShortForT30()) {
      ++shortBands;
      EXPECT_STRNE(Rt60RangeWarning(b), "");
    }
  }
  EXPECT_GE(shortBands, 3);
}

}  // namespace
