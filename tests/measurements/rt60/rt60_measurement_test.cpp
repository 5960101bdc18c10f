// The reverberation time of the bench's room measured through the whole stack: the MLS played by
// DMA at 12800 Hz, captured, transformed, analysed in octave bands.
#include "measurements/rt60/rt60_measurement.h"

#include <gtest/gtest.h>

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
  Rt60Result Measure(const std::string& room, Rt60Bands bands = Rt60Bands::Octave) {
    Start("device.kind=speaker wiring.mode=room " + room, true, false);
    Rt60Settings settings;
    settings.bands = bands;
    WavImpulse impulse;
    EXPECT_EQ(MeasureRt60Impulse(settings, impulse), MlsOutcome::Ok);
    EXPECT_EQ(impulse.sampleRate, 12800u);
    EXPECT_EQ(impulse.samples.size(), size_t(kMlsLength));
    EXPECT_EQ(GetSampleRate(), 51200) << "the board's rate is put back";
    return AnalyseRt60Impulse(impulse, bands);
  }
};

// Neighbouring bands a tenth or so apart, as in most rooms: where they differ more, the longer
// decay of the band below leaks into a band's late decay through its filter's skirt.
constexpr const char* kT60 = "room.t60=125:0.9,250:0.8,500:0.75,1000:0.7,2000:0.65,4000:0.6";

// Four microphone positions, as a room is measured: their mean T30 per octave band within 3 %
// of the room's T60 from 250 Hz to 4 kHz and 5 % at 125 Hz.
TEST_F(Rt60MeasurementTest, TheRoomsReverberationTimeIsMeasured) {
  const struct {
    double hz, tolerance;
  } bands[] = {{125, 0.05}, {250, 0.03}, {500, 0.03}, {1000, 0.03}, {2000, 0.03}, {4000, 0.03}};
  std::vector<double> sum(std::size(bands), 0.0);
  for (uint32_t seed = 1; seed <= 4; ++seed) {
    const Rt60Result r = Measure(
        std::string(kT60) + " acoustic.distance=3 room.noise=25 room.seed=" + std::to_string(seed));
    for (size_t b = 0; b < std::size(bands); ++b) {
      const Rt60Band* band = nullptr;
      for (const Rt60Band& x : r.band)
        if (x.centreHz == bands[b].hz) band = &x;
      ASSERT_NE(band, nullptr) << bands[b].hz;
      SCOPED_TRACE(testing::Message() << "seed " << seed << ", band " << bands[b].hz);
      ASSERT_TRUE(band->t30.valid) << band->rangeDb << " dB";
      EXPECT_LT(band->t30.r, -0.99);
      sum[b] += band->t30.seconds;
    }
  }
  const bench::RoomConfig room = bench_->Config().room;
  for (size_t b = 0; b < std::size(bands); ++b) {
    const double t60 = bench::RoomT60At(room, bands[b].hz);
    EXPECT_NEAR(sum[b] / 4, t60, bands[b].tolerance * t60) << "band " << bands[b].hz;
  }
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
