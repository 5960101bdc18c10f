// The impedance screen's frequency axis, drawn by the one axis piece, against the impedance
// graph's own curve arithmetic: on every scale each grid line stands on the column where a curve
// point of that frequency is drawn.
#include <gtest/gtest.h>

#include "board/curve_point.h"
#include "impedance/impedance_graph.h"
#include "impedance/impedance_settings.h"
#include "modules/log_axis.h"
#include "platform/graphics.h"
#include "platform/platform.h"

namespace {

constexpr int kAxisColour = 13;

TEST(ImpedanceAxis, EveryGridLineStandsWhereTheCurvesPutItsFrequency) {
  platform::ResetPlatform();
  gfx::InitGraph();
  for (int scale = 0; scale < kFrequencyScaleCount; ++scale) {
    SCOPED_TRACE(kFrequencyScales[scale].label);
    ImpSettings = kDefaultImpedanceSettings;
    ImpSettings.FrequencyScale = static_cast<uint8_t>(scale);
    ApplyImpedanceSettings();
    DrawImpedanceFrame();
    const LogFrequencyAxis axis{double(FrequencyGrid[LowIndex]), double(FrequencyGrid[HighIndex]),
                                0, kGraphWidth};
    for (int i = LowIndex; i <= HighIndex; ++i) {
      int16_t x = 0, y = 0;
      CurvePointPixel(CurvePoint{1.0f, 0.0f, float(FrequencyGrid[i])}, x, y);
      EXPECT_EQ(axis.X(FrequencyGrid[i]), x) << FrequencyGrid[i];
      // Between the magnitude axis's lines, the grid line is there in the axis colour.
      EXPECT_EQ(gfx::GetPixel(GraphX0 + x, GraphY0 + 5), kAxisColour) << FrequencyGrid[i];
    }
  }
}

}  // namespace
