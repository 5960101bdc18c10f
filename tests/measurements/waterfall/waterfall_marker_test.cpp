// The waterfall's marker: a slice read between its points, with its time.
#include "measurements/waterfall/waterfall_marker.h"

#include <gtest/gtest.h>

namespace {

TEST(WaterfallMarker, ASliceReadsItsTimeAndLevel) {
  WaterfallResult w;
  w.frequency = {1000.0f, 2000.0f};
  w.sliceDb = {{-10.0f, -20.0f}, {-30.0f, -50.0f}};
  w.firstMs = 2.5f;
  w.stepMs = 0.25f;
  // The level runs straight in hertz between two points, not in log frequency: 1250 Hz on slice 1
  // lies a quarter of the way, -30 + 0.25 * -20 = -35 dB, at 2.5 + 1 * 0.25 = 2.75 ms. Slices
  // outside the two and the last frequency itself give no reading.
  const struct {
    int slice;
    double hz;
    bool read;
    double ms, db;
  } cases[] = {
      {0, 1000, true, 2.5, -10.0}, {0, 1500, true, 2.5, -15.0}, {1, 1250, true, 2.75, -35.0},
      {2, 1500, false, 0, 0},      {-1, 1500, false, 0, 0},     {0, 2000, false, 0, 0},
  };
  for (const auto& c : cases) {
    DecayReading reading{};
    ASSERT_EQ(ReadDecay(w, c.slice, c.hz, reading), c.read) << c.slice << " " << c.hz;
    if (!c.read) continue;
    EXPECT_NEAR(reading.ms, c.ms, 1e-6);
    EXPECT_NEAR(reading.db, c.db, 1e-4);
  }
}

}  // namespace
