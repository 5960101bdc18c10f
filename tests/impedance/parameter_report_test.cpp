// The parameter window's picture at the pixels its geometry gives: the graph area, where a
// magnitude and a phase land, clipping at the area's edge, and the results panel's two pages.
#include "impedance/parameter_report.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "dialogs/dialogs_fixture.h"
#include "impedance/impedance_graph.h"
#include "impedance/parameter_module.h"
#include "impedance/speaker_parameters.h"
#include "toolkit/window_drawing.h"

namespace {

using toolkit_test::Pixel;

class ParameterReportTest : public dialogs_test::DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    ResetParameterState();
    std::memset(curve_, 0, sizeof curve_);
    ParamCurvePtr = curve_;
  }
  ImpedanceCurve curve_;
};

TEST_F(ParameterReportTest, FrameSetsTheGraphArea) {
  DrawParameterFrame();
  EXPECT_EQ(GraphX0, 50);
  EXPECT_EQ(GraphY0, 32);
  EXPECT_EQ(GraphX1, 590);
  EXPECT_EQ(GraphY1, 352);
  EXPECT_EQ(Pixel(18, 24), toolkit::FrameBandColour);
  EXPECT_EQ(Pixel(19, 25), toolkit::FrameBandColour);
  EXPECT_EQ(Pixel(21, 200), 9);
  // Decade lines at y = 0, 107, 213, 320 of the area, in the axis colour.
  for (int y : {0, 107, 213, 320}) EXPECT_EQ(Pixel(GraphX0 + 400, GraphY0 + y), 13) << y;
  EXPECT_EQ(Pixel(GraphX0 + 400, GraphY0 + 160), 9);
  // The 1 kHz line: round(ln(100) x 540 / ln(2000)) = 327.
  EXPECT_EQ(Pixel(GraphX0 + 327, GraphY0 + 50), 13);
  EXPECT_EQ(Pixel(GraphX0 + 326, GraphY0 + 50), 9);
}

TEST_F(ParameterReportTest, MagnitudeAndPhaseLandWhereTheAxesSay) {
  DrawParameterFrame();
  // j 1000 ohm from 100 Hz to 1 kHz: the magnitude on the top line, the phase of +90 degrees
  // at y = 80; then -j 1 ohm: the bottom line and -90 degrees at y = 240.
  curve_[0] = {0.0f, 1000.0f, 100.0f};
  curve_[1] = {0.0f, 1000.0f, 1000.0f};
  DrawParameterCurve();
  EXPECT_EQ(Pixel(GraphX0 + 250, GraphY0 + 0), 2);
  EXPECT_EQ(Pixel(GraphX0 + 250, GraphY0 + 80), 4);
  EXPECT_EQ(Pixel(GraphX0 + 250, GraphY0 + 81), 9);
  curve_[0] = {0.0f, -1.0f, 100.0f};
  curve_[1] = {0.0f, -1.0f, 1000.0f};
  DrawParameterCurve();
  EXPECT_EQ(Pixel(GraphX0 + 250, GraphY0 + 320), 2);
  EXPECT_EQ(Pixel(GraphX0 + 250, GraphY0 + 240), 4);
}

TEST_F(ParameterReportTest, CurveIsClippedToTheGraphArea) {
  DrawParameterFrame();
  const std::vector<uint8_t> before = Screen();
  // 0 ohm lies far below the area and 1e6 ohm far above: nothing of either leaves the area.
  curve_[0] = {0.0f, 0.0f, 20.0f};
  curve_[1] = {1.0e6f, 0.0f, 5000.0f};
  curve_[2] = {0.0f, 0.0f, 20000.0f};
  DrawParameterCurve();
  const std::vector<uint8_t> after = Screen();
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      const bool inside = x >= GraphX0 && x <= GraphX1 && y >= GraphY0 && y <= GraphY1;
      if (!inside) {
        ASSERT_EQ(after[y * 640 + x], before[y * 640 + x]) << x << "," << y;
      }
    }
  EXPECT_NE(after, before);
}

TEST_F(ParameterReportTest, ResultsPagesShareThePanelOnly) {
  DrawParameterFrame();
  DrawDesignResults();
  const std::vector<uint8_t> design = Screen();
  // The panel's frame and fill.
  EXPECT_EQ(Pixel(kResultsLeft, kResultsTop), toolkit::FrameBandColour);
  EXPECT_EQ(Pixel(kResultsLeft + 2, kResultsTop + 2), 9);
  Speaker.Fs = 38.0f;
  DrawDesignResults();
  EXPECT_NE(Screen(), design);  // the value is written

  ExtraFit.valid = true;
  ExtraFit.freeAir.ok = true;
  ExtraFit.freeAir.Fs = 38.0;
  DrawExtraFitResults();
  const std::vector<uint8_t> fit = Screen();
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      const bool panel = x >= kResultsLeft && x <= kResultsLeft + kResultsWidth &&
                         y >= kResultsTop && y <= kResultsTop + kResultsHeight;
      if (!panel) {
        ASSERT_EQ(fit[y * 640 + x], design[y * 640 + x]) << x << "," << y;
      }
    }
  EXPECT_NE(fit, design);
}

// A long value pushes its unit right: the columns just past the value's text stay blank.
TEST_F(ParameterReportTest, ALongValueLeavesRoomBeforeItsUnit) {
  DrawParameterFrame();
  Speaker.Vas = 15790.0f;  // "Vas : 15790.00", wider than the room before "[ l ]"
  Speaker.L10K = 1.5790f;  // "L10K : 1579.00"
  DrawDesignResults();
  gfx::SetTextStyle(gfx::SmallFont, gfx::HorizDir, 4);
  const struct {
    int x, y;
    const char* field;
  } cases[] = {{310, 49, "Vas : 15790.00"}, {460, 49, "L10K : 1579.00"}};
  for (const auto& c : cases) {
    const int end = kResultsLeft + c.x + gfx::TextWidth(c.field);
    for (int x = end; x < end + 3; ++x)
      for (int dy = -4; dy <= 4; ++dy)
        EXPECT_EQ(Pixel(x, kResultsTop + c.y + dy), 9) << c.field << " at " << x;
  }
}

TEST(ExtraFitText, LinesOfTheFitAndItsMechanics) {
  ExtraFitReport e;
  EXPECT_EQ(ExtraFitText(e), "LEAST-SQUARES FIT\r\n\r\nno fit\r\n");
  e.valid = true;
  e.freeAir.ok = true;
  e.freeAir.Re = 6.2;
  e.freeAir.Le = 0.00045;
  e.freeAir.Fs = 38.0;
  e.method = kExtraFitAddedMass;
  e.second.ok = true;
  e.second.Fs = 29.2;
  e.mechanics.ok = true;
  e.mechanics.Vas = 29.9;
  const std::string t = ExtraFitText(e);
  EXPECT_NE(t.find("Re   \t6.20\t[\xEA]\r\n"), std::string::npos) << t;
  EXPECT_NE(t.find("Le   \t0.450\t[mH]\r\n"), std::string::npos) << t;
  EXPECT_NE(t.find("Qms  \t0.00\r\n"), std::string::npos) << t;
  EXPECT_NE(t.find("FsMa \t29.20\t[Hz]\r\n"), std::string::npos) << t;
  EXPECT_NE(t.find("Vas  \t29.90\t[l]\r\n"), std::string::npos) << t;
  EXPECT_NE(t.find("Coil \tplain\r\n"), std::string::npos) << t;
  // The confidence of the free-air fit; Bl, Ms and Cms only from a fit with masses.
  e.freeAir.confidence.Fs = 0.0125;
  EXPECT_NE(ExtraFitText(e).find("CONFIDENCE 95 %\r\n\r\nRe   \t0.000\t[%]\r\n"),
            std::string::npos);
  EXPECT_NE(ExtraFitText(e).find("Fs   \t0.013\t[%]\r\n"), std::string::npos);
  EXPECT_EQ(ExtraFitText(e).find("Bl   \t0.000"), std::string::npos);
  e.joint.ok = true;
  e.joint.coil = kCoilSemi;
  e.joint.confidence.Mms = 0.25;
  EXPECT_NE(ExtraFitText(e).find("Ms   \t0.250\t[%]\r\n"), std::string::npos);
  e.method = kExtraFitBox;
  EXPECT_NE(ExtraFitText(e).find("FsBox\t29.20"), std::string::npos);
  e.mechanics.ok = false;
  EXPECT_EQ(ExtraFitText(e).find("Vas"), std::string::npos);
}

}  // namespace
