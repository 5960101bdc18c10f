// The logarithmic frequency axis against values worked out by hand: where frequencies stand,
// what a column reads, which frequencies a range holds, the labels' texts, and the pixels the
// axis draws for a look.
#include "modules/log_axis.h"

#include <gtest/gtest.h>

#include "platform/graphics.h"
#include "platform/platform.h"

namespace {

TEST(LogFrequencyAxis, FrequenciesStandWhereTheirLogarithmPutsThem) {
  const LogFrequencyAxis axis{10.0, 10000.0, 100, 400};  // three decades over 300 pixels
  EXPECT_EQ(axis.X(10.0), 100);
  EXPECT_EQ(axis.X(100.0), 200);
  EXPECT_EQ(axis.X(1000.0), 300);
  EXPECT_EQ(axis.X(10000.0), 400);
  EXPECT_EQ(axis.X(20.0), 130);   // 100 log10(2) = 30.1
  EXPECT_EQ(axis.X(31.62), 150);  // half a decade
  EXPECT_LT(axis.X(0.0), 0) << "no frequency stands far left, off the graph";
  EXPECT_NEAR(axis.Hz(250.0), 316.23, 0.01);
  EXPECT_DOUBLE_EQ(axis.Hz(100.0), 10.0);
  for (int x = 100; x <= 400; x += 7) EXPECT_EQ(axis.X(axis.Hz(x)), x);
}

TEST(LogFrequencyAxis, TheEndsHoldFrequenciesAThousandthOutside) {
  const LogFrequencyAxis axis{20.0, 20000.0, 0, 540};
  const struct {
    double hz;
    bool held;
  } cases[] = {{20.0, true},    {19.99, true},    {19.97, false}, {20000.0, true},
               {20019.0, true}, {20030.0, false}, {1000.0, true}, {10.0, false}};
  for (const auto& c : cases) EXPECT_EQ(axis.Holds(c.hz), c.held) << c.hz;
}

TEST(LogFrequencyAxis, LabelsReadInHertzAndKilohertz) {
  EXPECT_EQ(FrequencyLabel(10, 'K'), "10");
  EXPECT_EQ(FrequencyLabel(500, 'K'), "500");
  EXPECT_EQ(FrequencyLabel(1000, 'K'), "1K");
  EXPECT_EQ(FrequencyLabel(20000, 'k'), "20k");
  ASSERT_EQ(kOneTwoFiveHz.size(), 11u);
  EXPECT_EQ(kOneTwoFiveHz[1], 20);
  EXPECT_EQ(kDecadeGridHz.size(), 30u);
}

// Lines from gridTop to gridBottom at the held grid frequencies, none on the end pixels without
// gridAtEnds, ticks above the labels, and the unit on the labels' line.
TEST(LogFrequencyAxis, TheLookDecidesLinesEndsAndTicks) {
  platform::ResetPlatform();
  gfx::InitGraph();
  const LogFrequencyAxis axis{100.0, 10000.0, 100, 500};  // 200 pixels a decade
  constexpr uint16_t kGrid[] = {100, 1000, 10000, 20000};
  constexpr uint16_t kLabels[] = {1000};
  for (bool ends : {false, true}) {
    gfx::ClearDevice();
    DrawLogFrequencyAxis(axis, {.gridHz = kGrid,
                                .labelHz = kLabels,
                                .gridTop = 50,
                                .gridBottom = 150,
                                .gridStyle = gfx::SolidLn,
                                .gridColour = 7,
                                .labelColour = 12,
                                .gridAtEnds = ends,
                                .labelTop = 160,
                                .tickLength = 3,
                                .kilo = 'K',
                                .unit = "Hz",
                                .unitOffset = 30});
    EXPECT_EQ(gfx::GetPixel(300, 50), 7);
    EXPECT_EQ(gfx::GetPixel(300, 150), 7);
    EXPECT_EQ(gfx::GetPixel(300, 49), 0);
    EXPECT_EQ(gfx::GetPixel(100, 100), ends ? 7 : 0) << ends;
    EXPECT_EQ(gfx::GetPixel(500, 100), ends ? 7 : 0) << ends;
    EXPECT_EQ(gfx::GetPixel(300, 156), 12) << "the tick";
    EXPECT_EQ(gfx::GetPixel(300, 158), 12);
    EXPECT_EQ(gfx::GetPixel(300, 155), 0);
    EXPECT_EQ(gfx::GetPixel(300, 159), 0) << "a blank row between the tick and the label";
    int labelPixels = 0, unitPixels = 0;
    for (int y = 160; y < 168; ++y)
      for (int x = 0; x < 16; ++x) {
        labelPixels += gfx::GetPixel(292 + x, y) == 12;
        unitPixels += gfx::GetPixel(122 + x, y) == 12;
      }
    EXPECT_GT(labelPixels, 10) << "\"1K\" centred on 1000 Hz";
    EXPECT_GT(unitPixels, 10) << "\"Hz\" centred 30 pixels right of the axis";
    for (int x = 501; x <= 640 - 1; ++x) EXPECT_EQ(gfx::GetPixel(x, 100), 0) << "20 kHz is off";
  }
}

}  // namespace
