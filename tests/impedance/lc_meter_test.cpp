// The LC meter window's pieces: the reading of the simulated part without a board as the
// window takes it, and the display area in each of its three states.
#include "impedance/lc_meter.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "board/board_registers.h"
#include "dialogs/dialogs_fixture.h"
#include "toolkit/window_drawing.h"

namespace {

using toolkit_test::Pixel;

class LcMeterTest : public dialogs_test::DialogTest {};

TEST_F(LcMeterTest, SimulatedPartWithoutABoard) {
  NoBoard = true;
  const struct {
    uint8_t mode;
    double shown;  // mH or uF
    float testHz, measuredHz;
  } cases[] = {
      // 0.0001 x 1000 = 0.1 is in the window at once: 50 ohm / (2 pi 1000 Hz).
      {kMeterInductance, 7.958, 1000.0f, 1000.0f},
      // 5000 / f stays above 0.2 up to 19952.6 Hz; the next step leaves the range, the display
      // says 20000 Hz and the value is computed with the last measured frequency.
      {kMeterCapacitance, 0.160, 20000.0f, 19952.6f},
  };
  for (const auto& c : cases) {
    const LcRanging r = RangeLcMeter(
        c.mode, [&](float hz) { return MeasureMeterRatio(c.mode, hz); }, [] { return false; },
        [] {});
    const LcMeterReading reading = TakeLcReading(c.mode, r);
    EXPECT_FALSE(reading.hasParts);
    EXPECT_EQ(reading.ohms, 50.0f);
    EXPECT_NEAR(r.testHz, c.testHz, 0.1) << +c.mode;
    EXPECT_NEAR(r.measuredHz, c.measuredHz, 0.1) << +c.mode;
    const double shown = c.mode == kMeterInductance ? reading.value * 1e3 : reading.value * 1e6;
    EXPECT_NEAR(shown, c.shown, 0.0005) << +c.mode;
    EXPECT_EQ(+reading.show, +kShowValue);
  }
}

// The meter reads on and on: a run after the first starts from the frequency the last one
// settled on, not from 1 kHz again, so a settled reading needs no ranging.
TEST_F(LcMeterTest, ContinuingRunsStartWhereTheLastSettled) {
  NoBoard = true;
  std::vector<float> measured;
  auto measure = [&](float hz) {
    measured.push_back(hz);
    return MeasureMeterRatio(kMeterCapacitance, hz);
  };
  const LcRanging first = RangeLcMeter(
      kMeterCapacitance, measure, [] { return false; }, [] {});
  EXPECT_EQ(measured.front(), 1000.0f);
  EXPECT_GT(measured.size(), 10u);
  measured.clear();
  const LcRanging next = RangeLcMeter(
      kMeterCapacitance, measure, [] { return false; }, [] {}, first.testHz);
  ASSERT_FALSE(measured.empty());
  EXPECT_EQ(measured.front(), 20000.0f);
  EXPECT_EQ(next.testHz, 20000.0f);
}

// Colours inside the display area (10, 25)-(265, 62) of the window.
std::set<int> AreaColours() {
  std::set<int> colours;
  const int left = LcMeterWindow.left, top = LcMeterWindow.top;
  for (int y = top + 25; y <= top + 62; ++y)
    for (int x = left + 10; x <= left + 265; ++x) colours.insert(Pixel(x, y));
  return colours;
}

TEST_F(LcMeterTest, DisplayAreaInItsThreeStates) {
  std::vector<std::vector<uint8_t>> screens;
  for (uint8_t show : {kShowAutorange, kShowValue, kShowOutrange}) {
    MeterShow = show;
    std::snprintf(ValueText, sizeof ValueText, "7.958");
    UnitText = "mH";
    MeterTestHz = 1000.0f;
    std::snprintf(LossText, sizeof LossText, "Rs 0.80\xEA  Q 23.3");
    ShowMeterReading();
    EXPECT_EQ(AreaColours(), (std::set<int>{toolkit::FrameBandColour, 14})) << +show;
    // Nothing outside the area is touched.
    EXPECT_EQ(Pixel(LcMeterWindow.left + 9, LcMeterWindow.top + 40), 0) << +show;
    EXPECT_EQ(Pixel(LcMeterWindow.left + 266, LcMeterWindow.top + 40), 0) << +show;
    screens.push_back(Screen());
  }
  EXPECT_NE(screens[0], screens[1]);
  EXPECT_NE(screens[1], screens[2]);
  EXPECT_NE(screens[0], screens[2]);
}

}  // namespace
