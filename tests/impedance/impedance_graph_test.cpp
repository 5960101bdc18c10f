/*
 * Checks the impedance graph by drawing it and reading pixels back. A test fills global settings
 * and the curve at CurvePtr, BuildCurvePolyline turns that curve into graph coordinates in
 * CurveSlots, and DrawImpedanceCurves paints the slots over what DrawImpedanceFrame left on the
 * screen. Settings therefore have to be in place before the frame is drawn or the polyline built,
 * because a slot keeps the coordinates it was built with. Expected positions are worked out
 * independently here, and expected texts are drawn alone with DrawAlone and looked for in a
 * snapshot. All of this state is global, so the tests depend on the fixture and their own clean-up
 * to start from known values.
 */
#include "impedance/impedance_graph.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <vector>

#include "graph_fixture.h"
#include "impedance/imp_file.h"
#include "impedance/speaker_record.h"
#include "platform/display.h"
#include "platform/dos.h"
#include "scratch_dir.h"
#include "shell/palette.h"
#include "toolkit/window_drawing.h"

namespace {

using namespace graph_test;

// Screen position of the graph's top left corner. Curve and label coordinates are relative to it,
// with x running from 0 to 540 and y from 0 at the top to 380 at the bottom.
constexpr int kX0 = 50, kY0 = 34;
constexpr int kAxis = 13, kPanel = 9;

// Changes the settings only. A frame already drawn and slots already built keep the old axis until
// they are made again.
void SetAxis(float min, float max, bool log) {
  ImpSettings.AmplitudeMin = min;
  ImpSettings.AmplitudeMax = max;
  ImpSettings.LogAmplitude = log;
}

// Column of a grid frequency on the logarithmic axis, relative to kX0. LowIndex lands on 0 and
// HighIndex on 540 whatever range is selected. From 10 to 20000 Hz the factor is 540 / ln(2000) =
// 71.04, so 1000 Hz gives 4.605 x 71.04, rounded to 327.
int GridX(int index) {
  const double k = 540.0 / std::log(double(FrequencyGrid[HighIndex]) / FrequencyGrid[LowIndex]);
  return static_cast<int>(
      std::nearbyint(std::log(double(FrequencyGrid[index]) / FrequencyGrid[LowIndex]) * k));
}

TEST_F(GraphTest, FrameDrawsThePanelBordersAndGrid) {
  DrawImpedanceFrame();
  EXPECT_EQ(GraphX0, 50);
  EXPECT_EQ(GraphY0, 34);
  EXPECT_EQ(GraphX1, 590);
  EXPECT_EQ(GraphY1, 414);
  // Two frame rectangles in the band colour around the panel fill.
  EXPECT_EQ(Pixel(18, 24), toolkit::FrameBandColour);
  EXPECT_EQ(Pixel(19, 100), toolkit::FrameBandColour);
  EXPECT_EQ(Pixel(623, 434), toolkit::FrameBandColour);
  EXPECT_EQ(Pixel(622, 300), toolkit::FrameBandColour);
  EXPECT_EQ(Pixel(20, 26), kPanel);
  EXPECT_EQ(Pixel(621, 432), kPanel);
  EXPECT_EQ(Pixel(17, 24), 0) << "nothing left of the panel";
  // The side lines stand one pixel outside the graph's columns 0 to 540, so a curve point on
  // either edge does not cover them.
  for (int y = kY0; y <= kY0 + 380; ++y) {
    EXPECT_EQ(Pixel(kX0 - 1, y), kAxis) << y;
    EXPECT_EQ(Pixel(kX0 + 541, y), kAxis) << y;
  }
  EXPECT_EQ(Pixel(kX0 + 541, kY0 + 381), kPanel);
  // Five divisions of a linear axis; every grid frequency has its line.
  for (int s = 0; s <= 5; ++s)
    for (int x = 1; x <= 540; ++x) ASSERT_EQ(Pixel(kX0 + x, kY0 + 76 * s), kAxis) << s << " " << x;
  // A set, so two frequencies rounded to the same column would count once; the size check proves
  // that all 32 lines are distinct.
  std::set<int> lines;
  for (int i = LowIndex; i <= HighIndex; ++i) lines.insert(GridX(i));
  EXPECT_EQ(lines.size(), 32u);
  // A column counts as a grid line only if all 381 rows have the axis colour. The six horizontal
  // lines alone cannot fill one, and the comparison works both ways: a missing line fails as well
  // as an extra one.
  for (int x = 0; x <= 540; ++x) {
    bool full = true;
    for (int y = 0; y <= 380; ++y) full = full && Pixel(kX0 + x, kY0 + y) == kAxis;
    EXPECT_EQ(full, lines.count(x) == 1) << "column " << x;
  }
}

struct AxisCase {
  float min, max;
  bool log;
  std::vector<std::pair<int, std::string>> magnitudes;  // y, label
  std::vector<std::pair<int, std::string>> phases;
};

class AxisLabels : public GraphTest, public ::testing::WithParamInterface<AxisCase> {};

// Draws one frame per axis and compares each label with the same text drawn alone at the expected
// place. The comparison runs on the snapshot, so whatever DrawAlone puts on the screen cannot
// affect it.
TEST_P(AxisLabels, StandAtTheirDivisions) {
  const AxisCase& c = GetParam();
  SetAxis(c.min, c.max, c.log);
  DrawImpedanceFrame();
  const Picture frame = Snapshot();
  for (const auto& [y, text] : c.magnitudes) {
    const TextPicture t =
        DrawAlone(kX0, kY0, gfx::SmallFont, 4, gfx::RightText, gfx::CenterText, -5, y, text);
    EXPECT_TRUE(ShowsText(frame, t, kAxis, kPanel, kX0 - 1)) << text << " at " << y;
    // Clear of the frame line at x0 - 1: the columns beside it stay the panel's.
    for (int x = kX0 - 4; x <= kX0 - 2; ++x)
      for (int dy = -4; dy <= 4; ++dy)
        EXPECT_EQ(At(frame, x, kY0 + y + dy), kPanel) << text << " touches the frame at " << x;
  }
  for (const auto& [y, text] : c.phases) {
    const TextPicture t =
        DrawAlone(kX0, kY0, gfx::SmallFont, 4, gfx::LeftText, gfx::CenterText, 545, y, text);
    EXPECT_TRUE(ShowsText(frame, t, kAxis, kPanel)) << text << " at " << y;
  }
  // The unit labels.
  EXPECT_TRUE(ShowsText(
      frame,
      DrawAlone(kX0, kY0, gfx::SmallFont, 4, gfx::RightText, gfx::CenterText, -10, 23, "\xEA"),
      kAxis, kPanel));
  EXPECT_TRUE(ShowsText(
      frame, DrawAlone(kX0, kY0, gfx::SmallFont, 4, gfx::LeftText, gfx::CenterText, 550, 23, "Deg"),
      kAxis, kPanel));
}

// Phase labels share the rows of the magnitude labels, so the number of divisions sets their step.
// Five linear divisions give 360 / 5 = 72 degrees and rows 76 apart. Three decades give 120
// degrees and rows at 126.67 and 253.33, rounded to 127 and 253. Four decades give 90 degrees and
// rows 95 apart.
INSTANTIATE_TEST_SUITE_P(
    Graph, AxisLabels,
    ::testing::Values(
        // 100 exceeds 99 and is written without decimals.
        AxisCase{
            0.0f,
            100.0f,
            false,
            {{0, "100"},
             {76, "80.00"},
             {152, "60.00"},
             {228, "40.00"},
             {304, "20.00"},
             {380, "0.00"}},
            {{0, "180"}, {76, "108"}, {152, "36"}, {228, "-36"}, {304, "-108"}, {380, "-180"}}},
        AxisCase{1.0f,
                 1000.0f,
                 true,
                 {{0, "1000"}, {127, "100"}, {253, "10.00"}, {380, "1.00"}},
                 {{0, "180"}, {127, "60"}, {253, "-60"}, {380, "-180"}}},
        // The settings dialog's logarithmic axis from 0.01 over four decades.
        AxisCase{0.01f,
                 100.00004f,
                 true,
                 {{0, "100"}, {95, "10.00"}, {190, "1.00"}, {285, "0.10"}, {380, "0.01"}},
                 {{0, "180"}, {95, "90"}, {190, "0"}, {285, "-90"}, {380, "-180"}}}));

struct FrequencyCase {
  uint8_t scale;
  std::vector<std::pair<uint16_t, std::string>> labels;
};

// Runs once per frequency scale; each case lists every grid frequency that is expected to carry a
// label, and its text.
class FrequencyLabels : public GraphTest, public ::testing::WithParamInterface<FrequencyCase> {};

TEST_P(FrequencyLabels, NameTheRoundFrequenciesOnly) {
  ImpSettings.FrequencyScale = GetParam().scale;
  // Has to come before the frame and the loop, which depend on the LowIndex and HighIndex of the
  // chosen scale.
  ApplyImpedanceSettings();
  DrawImpedanceFrame();
  const Picture frame = Snapshot();
  int labelled = 0;
  for (int i = LowIndex; i <= HighIndex; ++i) {
    const int x = GridX(i);
    const auto it = std::find_if(GetParam().labels.begin(), GetParam().labels.end(),
                                 [&](const auto& l) { return l.first == FrequencyGrid[i]; });
    const bool labelledHere = it != GetParam().labels.end();
    // The tick below the axis goes with the label.
    EXPECT_EQ(At(frame, kX0 + x, kY0 + 383) == kAxis, labelledHere) << FrequencyGrid[i];
    if (!labelledHere) continue;
    ++labelled;
    const TextPicture t =
        DrawAlone(kX0, kY0, gfx::SmallFont, 4, gfx::CenterText, gfx::TopText, x, 385, it->second);
    EXPECT_TRUE(ShowsText(frame, t, kAxis, kPanel)) << it->second;
  }
  // Catches a listed frequency that is not on the grid within this range: the loop would never
  // meet it and so never fail on it.
  EXPECT_EQ(labelled, static_cast<int>(GetParam().labels.size()));
  const TextPicture hz =
      DrawAlone(kX0, kY0, gfx::SmallFont, 4, gfx::CenterText, gfx::TopText, 30, 385, "Hz");
  EXPECT_TRUE(ShowsText(frame, hz, kAxis, kPanel));
}

INSTANTIATE_TEST_SUITE_P(
    Graph, FrequencyLabels,
    ::testing::Values(
        FrequencyCase{2,
                      {{1000, "1K"}, {2000, "2K"}, {5000, "5K"}, {10000, "10K"}, {20000, "20K"}}},
        FrequencyCase{4, {{10, "10"}, {50, "50"}, {100, "100"}, {200, "200"}}}));

// The rows of one column inside the graph that carry the axis colour.
std::set<int> MarkedRows(int x) {
  std::set<int> rows;
  for (int y = 0; y <= 380; ++y)
    if (Pixel(kX0 + x, kY0 + y) == kAxis) rows.insert(y);
  return rows;
}

// Columns 0 and 540 are grid lines themselves, so the ticks are looked for in the first free
// columns, 1 and 539. Fifty steps over 380 rows are 7.6 rows each: the ticks fall on 0, 8, 15, 23
// and so on, and every tenth one meets a grid line such as 76.
TEST_F(GraphTest, MinorTicksOfALinearAxisDivideEachStepInTen) {
  DrawImpedanceFrame();
  std::set<int> want;
  for (int p = 0; p <= 50; ++p) want.insert(static_cast<int>(std::nearbyint(p * 380.0 / 50)));
  EXPECT_EQ(MarkedRows(1), want);
  EXPECT_EQ(MarkedRows(539), want);
  EXPECT_TRUE(MarkedRows(2).size() == 6u) << "only the grid lines reach further in";
}

TEST_F(GraphTest, MinorTicksOfALogarithmicAxisMarkEveryWholeValue) {
  SetAxis(1.0f, 100.0f, true);
  DrawImpedanceFrame();
  std::set<int> want = {0, 190, 380};  // the grid lines
  // Two decades over 380 rows: the value 2 lies 57 rows above the bottom, on row 323, and 20 lies
  // 190 rows higher, on row 133.
  for (double v : {2, 3, 4, 5, 6, 7, 8, 9, 20, 30, 40, 50, 60, 70, 80, 90})
    want.insert(380 - static_cast<int>(std::nearbyint(std::log(v) * 380.0 / std::log(100.0))));
  // Makes sure no two expected values round to the same row, which would hide a missing tick.
  EXPECT_EQ(want.size(), 19u);
  EXPECT_EQ(MarkedRows(1), want);
  EXPECT_EQ(MarkedRows(539), want);
}

struct PolylineCase {
  const char* what;
  float min, max;
  bool log, phase;
  uint8_t scale;
  CurvePoint point;
  int x, y;
};

class PolylinePoints : public GraphTest, public ::testing::WithParamInterface<PolylineCase> {};

// Converts a single point under the given axes and checks its graph coordinates. The zero point
// written after it is the end mark, so the last index has to be 0.
TEST_P(PolylinePoints, LandWhereTheAxesPutThem) {
  const PolylineCase& c = GetParam();
  SetAxis(c.min, c.max, c.log);
  PhaseDisplay = c.phase;
  ImpSettings.FrequencyScale = c.scale;
  ApplyImpedanceSettings();
  CurvePtr[0] = c.point;
  CurvePtr[1] = {0.0f, 0.0f, 0.0f};
  BuildCurvePolyline();
  // The slots are packed, and gtest compares through references: slot fields are compared as
  // copies here and below.
  EXPECT_EQ(int16_t{CurveSlots[0].points[0][0]}, c.x) << c.what;
  EXPECT_EQ(int16_t{CurveSlots[0].points[0][1]}, c.y) << c.what;
  EXPECT_EQ(int16_t{CurveSlots[0].lastIndex}, 0) << c.what;
}

// Points are {Re, Im, Frequency}. 30 + 40i has magnitude 50, so on the 0..100 axis y = 380 - 3.8 x
// 50 = 190; 200 ohm gives -380, since values off the axis are not clamped here. Ten ohm is one of
// three decades, y = 253. A zero magnitude has no logarithm and is expected as INT16_MAX. Phase
// maps as 380 x (180 - phase) / 360, so +90 gives 95 and -45 gives 237.5, rounded to 238. A
// negative Re with Im exactly 0 counts as -180, where std::atan2 would give +180.
INSTANTIATE_TEST_SUITE_P(
    Graph, PolylinePoints,
    ::testing::Values(
        // x = round(ln(1000 / 10) x 540 / ln(2000)) = round(327.17)
        PolylineCase{"linear", 0, 100, false, false, 0, {30.0f, 40.0f, 1000.0f}, 327, 190},
        PolylineCase{"linear top", 0, 100, false, false, 0, {100.0f, 0.0f, 10.0f}, 0, 0},
        PolylineCase{"linear above", 0, 100, false, false, 0, {200.0f, 0.0f, 20000.0f}, 540, -380},
        PolylineCase{"logarithmic", 1, 1000, true, false, 0, {0.0f, -10.0f, 1000.0f}, 327, 253},
        PolylineCase{
            "log of nothing", 1, 1000, true, false, 0, {0.0f, 0.0f, 1000.0f}, 327, INT16_MAX},
        PolylineCase{"range 100-20000", 0, 100, false, false, 1, {50.0f, 0.0f, 100.0f}, 0, 190},
        PolylineCase{"below the range", 0, 100, false, false, 1, {50.0f, 0.0f, 10.0f}, -235, 190},
        // +180 degrees at the top, -180 at the bottom; the phase ignores the magnitude axis.
        PolylineCase{"phase +180", 0, 100, false, true, 0, {-1.0f, 1.0e-30f, 10.0f}, 0, 0},
        PolylineCase{"phase -180", 0, 100, false, true, 0, {-1.0f, 0.0f, 10.0f}, 0, 380},
        PolylineCase{"phase +90", 0, 100, false, true, 0, {0.0f, 5.0f, 10.0f}, 0, 95},
        PolylineCase{"phase -45", 0, 100, false, true, 0, {5.0f, -5.0f, 10.0f}, 0, 238}));

// lastIndex is an index, not a count: three points before the mark give 2. The third point has 30
// ohm, which is 114 rows above the bottom.
TEST_F(GraphTest, PolylineCoversThePointsUpToTheEndMark) {
  CurvePtr[0] = {10.0f, 0.0f, 100.0f};
  CurvePtr[1] = {20.0f, 0.0f, 200.0f};
  CurvePtr[2] = {30.0f, 0.0f, 400.0f};
  CurvePtr[3] = {0.0f, 0.0f, 0.0f};
  CurvePtr[4] = {40.0f, 0.0f, 800.0f};  // behind the end mark
  BuildCurvePolyline();
  EXPECT_EQ(int16_t{CurveSlots[0].lastIndex}, 2);
  EXPECT_EQ(int16_t{CurveSlots[0].points[2][1]}, 380 - 114);
  // A curve without points still converts its first point.
  std::memset(CurvePtr, 0, sizeof(ImpedanceCurve));
  // The result is the same last index as for a curve of one point, so lastIndex alone cannot tell
  // an empty curve from it.
  BuildCurvePolyline();
  EXPECT_EQ(int16_t{CurveSlots[0].lastIndex}, 0);
}

TEST_F(GraphTest, OverlaysFillTheRingAndTheTenthCurveTakesSlotZero) {
  FillSweep(CurvePtr, FrequencyStepRatios[4], [](double) { return 8.0; });
  OverlayOn = true;
  // The slot moves on before the curve is stored, so the first overlay goes to slot 1. After slot
  // 9 it wraps to 0 and the eleventh curve replaces the oldest in slot 1, while the count stops at
  // 9.
  const int wantSlot[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 1};
  const int wantCount[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 9, 9};
  for (int n = 0; n < 11; ++n) {
    BuildCurvePolyline();
    EXPECT_EQ(CurrentSlot, wantSlot[n]) << n;
    EXPECT_EQ(OverlayCount, wantCount[n]) << n;
  }
  // Without overlays the slot stays where it is.
  OverlayOn = false;
  BuildCurvePolyline();
  EXPECT_EQ(CurrentSlot, 1);
}

// Flat curves at 25, 50 and 75 ohms on the 0..100 axis lie on the rows 285, 190 and 95.
TEST_F(GraphTest, CurrentCurveInGreenOverlaysAndLimitsInRed) {
  DrawImpedanceFrame();
  const int x = 400;  // a column between grid lines
  // Row 200 lies between the grid rows 152 and 228, so a panel pixel here shows that column 400 is
  // not a vertical grid line.
  ASSERT_EQ(Pixel(kX0 + x, kY0 + 200), kPanel);
  OverlayOn = true;
  // Each build takes the next slot: 25 ohm goes to slot 1, 50 to slot 2, and 75 to slot 3, which
  // stays the current one and is the only one drawn in green.
  for (double ohms : {25.0, 50.0, 75.0}) {
    FillSweep(CurvePtr, FrequencyStepRatios[4], [&](double) { return ohms; });
    BuildCurvePolyline();
  }
  DrawImpedanceCurves();
  EXPECT_EQ(Pixel(kX0 + x, kY0 + 285), 4);
  EXPECT_EQ(Pixel(kX0 + x, kY0 + 190), 4);
  EXPECT_EQ(Pixel(kX0 + x, kY0 + 95), 2);
  EXPECT_EQ(Pixel(kX0 + x, kY0 + 284), kPanel);

  // Without overlays only the current curve is drawn.
  DrawImpedanceFrame();
  OverlayOn = false;
  DrawImpedanceCurves();
  EXPECT_EQ(Pixel(kX0 + x, kY0 + 285), kPanel);
  EXPECT_EQ(Pixel(kX0 + x, kY0 + 95), 2);

  // The current curve is drawn over its own overlay.
  OverlayOn = true;
  // With a count of 4 the current slot 3 lies among the overlays, yet row 95 must still be green,
  // so the current curve has to be painted after them.
  OverlayCount = 4;
  DrawImpedanceCurves();
  EXPECT_EQ(Pixel(kX0 + x, kY0 + 95), 2);
  EXPECT_EQ(Pixel(kX0 + x, kY0 + 285), 4);

  // Quality control adds both limit curves.
  LimitSlots[0] = LimitSlots[1] = CurveSlots[CurrentSlot];
  for (int i = 0; i < kSlotPointCount; ++i) {
    LimitSlots[0].points[i][1] = 40;
    LimitSlots[1].points[i][1] = 340;
  }
  // Neither row is a grid line or under a curve, so the red found later can only come from the
  // limits.
  EXPECT_EQ(Pixel(kX0 + x, kY0 + 40), kPanel);
  QcMode = true;
  DrawImpedanceCurves();
  EXPECT_EQ(Pixel(kX0 + x, kY0 + 40), 4);
  EXPECT_EQ(Pixel(kX0 + x, kY0 + 340), 4);
}

// The curve reaches 100 ohm, the top of the axis, at 1000 Hz and runs on to y = 380 - 3.8 x 2000 =
// -7220. Every pixel that changes must still lie inside the graph, edges included.
TEST_F(GraphTest, CurvesAreClippedToTheGraph) {
  DrawImpedanceFrame();
  const Picture before = Snapshot();
  FillSweep(CurvePtr, FrequencyStepRatios[2], [](double f) { return f / 10.0; });  // to 2000 ohm
  BuildCurvePolyline();
  DrawImpedanceCurves();
  const Picture after = Snapshot();
  int changed = 0;
  for (int y = 0; y < gfx::kScreenHeight; ++y)
    for (int x = 0; x < gfx::kScreenWidth; ++x) {
      if (At(before, x, y) == At(after, x, y)) continue;
      ++changed;
      ASSERT_TRUE(x >= kX0 && x <= kX0 + 540 && y >= kY0 && y <= kY0 + 380) << x << " " << y;
    }
  // Without this the test would pass even if nothing were drawn.
  EXPECT_GT(changed, 100);
}

// The marker is XORed with 15, which is its own inverse: panel colour 9 becomes 6 and returns to 9
// on the second call. Erasing works only if the same column is drawn again before anything else
// changes it.
TEST_F(GraphTest, MarkerDrawnTwiceLeavesTheGraphAsItWas) {
  DrawImpedanceFrame();
  FillSweep(CurvePtr, FrequencyStepRatios[2], [](double f) { return SpeakerImpedance(f); });
  BuildCurvePolyline();
  DrawImpedanceCurves();
  const Picture before = Snapshot();
  const int x = kX0 + 270;
  DrawMarker(x);
  const Picture marked = Snapshot();
  int flipped = 0;
  for (int y = 0; y < 480; ++y) {
    for (int px = 0; px < 640; ++px) {
      if (y >= 455) continue;  // the read-out strip is written, not XORed
      if (At(before, px, y) == At(marked, px, y)) continue;
      ASSERT_EQ(px, x) << "only the marker column changes, at row " << y;
      ASSERT_TRUE(y >= kY0 && y <= kY0 + 379) << y;
      EXPECT_EQ(At(marked, px, y), At(before, px, y) ^ 15);
      ++flipped;
    }
  }
  EXPECT_GT(flipped, 150) << "a dotted line over 380 rows";
  EXPECT_LT(flipped, 380) << "dotted, not solid";
  DrawMarker(x);
  const Picture erased = Snapshot();
  for (int y = 0; y < 455; ++y)
    for (int px = 0; px < 640; ++px)
      ASSERT_EQ(At(erased, px, y), At(before, px, y)) << px << " " << y;
}

// Points at 100, 200, 400, 800 and 1600 Hz lie at x = 164, 213, 262, 311 and 361.
class MarkerReadOut : public GraphTest {
 protected:
  void SetUp() override {
    GraphTest::SetUp();
    const CurvePoint points[] = {{5.0f, 0.0f, 100.0f},
                                 {6.0f, 8.0f, 200.0f},
                                 {0.0f, 20.0f, 400.0f},
                                 {-30.0f, 0.0f, 800.0f},
                                 {40.0f, 0.0f, 1600.0f}};
    // No end mark is written here, so the point after the fifth has to be zero already when
    // GraphTest::SetUp returns.
    std::memcpy(CurvePtr, points, sizeof points);
    DrawImpedanceFrame();
    BuildCurvePolyline();
    // The tests below choose marker columns from these positions, so a change in the conversion
    // stops them here rather than in a puzzling read-out.
    ASSERT_EQ(int16_t{CurveSlots[0].points[1][0]}, 213);
    ASSERT_EQ(int16_t{CurveSlots[0].points[2][0]}, 262);
    // Something under the strip, so that clearing it shows.
    gfx::SetViewPort(0, 0, gfx::kMaxX, gfx::kMaxY, true);
    gfx::SetFillStyle(gfx::SolidFill, 0);
    gfx::Bar(0, 455, 639, 479);
  }

  static std::string Format(const char* format, double v) {
    char text[64];
    std::snprintf(text, sizeof text, format, v);
    return text;
  }
};

TEST_F(MarkerReadOut, InterpolatesBetweenThePointsAroundTheMarker) {
  const int xr = 240;
  DrawMarker(kX0 + xr);
  const Picture picture = Snapshot();
  // The offset of 0.01 columns shows in the text: without it the frequency would read 293.17.
  const double fm = 10.0 * std::pow(std::pow(2000.0, 1.0 / 540.0), xr + 0.01);
  const double t = (fm - 200.0) / 200.0;
  const double magnitude = 10.0 + t * (20.0 - 10.0);
  const double phase = std::atan2(8.0, 6.0) * 180.0 / 3.14159265358979;
  const double shown = phase + t * (90.0 - phase);
  const std::string texts[][2] = {{"250", "FREQ: " + Format("%4.2f", fm) + "Hz"},
                                  {"380", "MOD: " + Format("%3.2f", magnitude) + "\xEA"},
                                  {"500", "PHASE: " + Format("%3.1f", shown) + "\xF8"}};
  // Ties the formula above to a fixed text, so an error in the test's own arithmetic is noticed.
  EXPECT_EQ(texts[0][1], "FREQ: 293.21Hz");
  for (const auto& text : texts) {
    const TextPicture want = DrawAlone(0, 455, gfx::DefaultFont, 1, gfx::LeftText, gfx::CenterText,
                                       std::stoi(text[0]), 10, text[1]);
    EXPECT_TRUE(ShowsText(picture, want, 1, 5)) << text[1];
  }
  // The read-out bar is cleared in its own colour; the strip around it is not touched.
  EXPECT_EQ(At(picture, 250, 457), 5);
  EXPECT_EQ(At(picture, 628, 472), 5);
  EXPECT_EQ(At(picture, 249, 457), 0);
  EXPECT_EQ(At(picture, 250, 473), 0);
}

// The first point is at column 164 and the second last at 311. The marker shows values from 165 to
// 311; at 320 it lies between the points at 311 and 361 and still shows none.
TEST_F(MarkerReadOut, StaysEmptyLeftOfTheFirstPointAndBeyondTheSecondLast) {
  const struct {
    int xr;
    bool shown;
  } cases[] = {{100, false}, {164, false}, {165, true}, {300, true},
               {311, true},  {320, false}, {530, false}};
  for (const auto& c : cases) {
    gfx::SetViewPort(0, 0, gfx::kMaxX, gfx::kMaxY, true);
    // Blanks the strip for each case, so text left by the previous marker cannot be counted.
    gfx::SetFillStyle(gfx::SolidFill, 0);
    gfx::Bar(0, 455, 639, 479);
    DrawMarker(kX0 + c.xr);
    int text = 0, cleared = 0;
    for (int y = 457; y <= 472; ++y)
      for (int x = 250; x <= 628; ++x) {
        text += Pixel(x, y) == 1;
        cleared += Pixel(x, y) == 5;
      }
    // The bar covers columns 250 to 628 and rows 457 to 472, 379 x 16 pixels. Each must be text or
    // bar colour, which proves that the bar is cleared even when no values are shown.
    EXPECT_EQ(cleared + text, 379 * 16) << c.xr;
    EXPECT_EQ(text > 0, c.shown) << c.xr;
    // The second call takes the marker line off again, so it does not remain in the graph for the
    // next case.
    DrawMarker(kX0 + c.xr);
  }
}

TEST_F(GraphTest, FsQtsBoxShowsTheSpeakerRecord) {
  Speaker.Fs = 40.0f;
  Speaker.Qts = 0.354f;
  DrawFsQtsBox();
  const Picture picture = Snapshot();
  EXPECT_EQ(At(picture, 220, 50), 2);
  EXPECT_EQ(At(picture, 440, 65), 2);
  EXPECT_EQ(At(picture, 441, 65), 0);
  const TextPicture want = DrawAlone(220, 50, gfx::DefaultFont, 1, gfx::CenterText, gfx::CenterText,
                                     110, 8, "Fs= 40.00Hz  Qts=  0.35");
  EXPECT_TRUE(ShowsText(picture, want, 0, 2)) << "black on the box's fill";
  // The speaker record is global, so it is put back to its default for the tests that follow.
  Speaker = SpeakerRecord{};
}

// Builds a real window with one latched button, because ResetOverlays must clear the overlay state
// and also show the button released on the screen.
TEST_F(GraphTest, ResetOverlaysReleasesTheOverButton) {
  char title[] = "VARO - IMPEDANCE ANALYSIS";
  char label[] = "&Over";
  toolkit::ButtonData over = {93, 12, label, 104, 1, 1};
  toolkit::ControlRecord controls[] = {
      {toolkit::LatchButton, 439, 326, toolkit::TabStop | toolkit::Enabled, &over, 'O'},
      {toolkit::EndOfTable, 0, 0, toolkit::kTerminatorFlags, nullptr, 0}};
  toolkit::WindowRecord window = {0, 0, 480, 640, title, 0, controls, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  toolkit::ShowWindow(window);
  std::vector<std::pair<int, int>> latched;
  for (int y = 439; y <= 451; ++y)
    for (int x = 326; x <= 419; ++x)
      if (Pixel(x, y) == toolkit::ButtonLatchedColour) latched.push_back({x, y});
  // Proves that the button really was drawn latched; with an empty list the later loop would check
  // nothing.
  ASSERT_GT(latched.size(), 100u);
  // ResetOverlays finds the button to release through these two pointers, so both must be set
  // before the call.
  OverlayButtonWindow = &window;
  OverlayButton = &over;
  OverlayOn = true;
  CurrentSlot = 5;
  OverlayCount = 5;
  ResetOverlays();
  EXPECT_FALSE(OverlayOn);
  EXPECT_EQ(over.state, 0);
  EXPECT_EQ(CurrentSlot, 0);
  EXPECT_EQ(OverlayCount, 0);
  // The face looks exactly as that of a released button drawn afresh.
  const Picture reset = Snapshot();
  for (auto [x, y] : latched) ASSERT_NE(Pixel(x, y), toolkit::ButtonLatchedColour) << x << " " << y;
  // over.state is 0 by now, so this draws a released button to compare with the snapshot taken
  // after the reset.
  toolkit::ShowWindow(window);
  for (int y = 438; y <= 452; ++y)  // the face with its bevel
    for (int x = 325; x <= 420; ++x) ASSERT_EQ(At(reset, x, y), Pixel(x, y)) << x << " " << y;
}

class LimitCurves : public GraphTest {
 protected:
  void SetUp() override {
    GraphTest::SetUp();
    // The program root must point to the scratch directory before REF.IMP is written, since the
    // file is named without a path.
    dos::SetProgramRoot(dir_.Path().string());
    dos::ResetDos();
    ImpedanceFileData reference;
    const float frequencies[] = {50.0f, 100.0f, 316.22777f, 1000.0f, 2000.0f};
    for (int i = 0; i < 5; ++i) reference.curve[i] = {6.0f, 8.0f, frequencies[i]};  // 10 ohm
    ASSERT_TRUE(WriteImpedanceFile("REF.IMP", reference));
    QcReferenceFile = "REF.IMP";
    QcTolerances = rows_;
    // Index of the last row, not the number of rows: the table has two.
    QcLastRow = 1;
    QcMode = true;
  }
  void TearDown() override {
    dos::ResetDos();
    GraphTest::TearDown();
  }
  test_support::ScratchDir dir_;
  const ToleranceRow rows_[2] = {{100.0f, 20.0f, 4.0f}, {1000.0f, 30.0f, 8.0f}};
};

// On the 0..100 ohm axis y = 380 - 3.8 x limit. Outside the table the upper limit is 1000 ohm
// (y = -3420) and the lower one practically 0 (y = 380); at 316 Hz, halfway in log frequency,
// the tolerances are 25 and 6 ohm.
TEST_F(LimitCurves, FollowTheToleranceTableInLogFrequency) {
  // Index 2 is the 316 Hz point. Absolute limits of 25 and 6 ohm give rows 285 and 357. Relative
  // ones are added to the 10 ohm reference, so 35 and 16 ohm give rows 247 and 319. The points at
  // exactly 100 and 1000 Hz already count as outside the table, and there the limits ignore the
  // reference in both modes.
  const struct {
    bool absolute;
    int upper[5], lower[5];
  } cases[] = {{true, {-3420, -3420, 285, -3420, -3420}, {380, 380, 357, 380, 380}},
               {false, {-3420, -3420, 247, -3420, -3420}, {380, 380, 319, 380, 380}}};
  for (const auto& c : cases) {
    QcAbsoluteLimits = c.absolute;
    ASSERT_TRUE(BuildLimitCurves());
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(int16_t{LimitSlots[0].points[i][1]}, c.upper[i]) << c.absolute << " " << i;
      EXPECT_EQ(int16_t{LimitSlots[1].points[i][1]}, c.lower[i]) << c.absolute << " " << i;
    }
    EXPECT_EQ(int16_t{LimitSlots[0].lastIndex}, 4);
    EXPECT_EQ(int16_t{LimitSlots[1].points[2][0]}, int16_t{CurveSlots[CurrentSlot].points[2][0]});
    // Afterwards the current curve is the reference itself.
    EXPECT_EQ(CurvePtr[2].Re, 6.0f);
    EXPECT_EQ(CurvePtr[2].Im, 8.0f);
    // The reference has five points, so the sixth is the end mark.
    EXPECT_EQ(CurvePtr[5].Frequency, 0.0f);
  }
}

// A reference the impedance screen's load refuses draws no limits: a missing file, one of the
// right size that is no impedance file, a short one.
TEST_F(LimitCurves, AReferenceTheLoadRefusesChangesNothing) {
  std::vector<uint8_t> foreign(kImpedanceFileSize, 0xFF);
  // Skips Re and Im of the first point, 4 bytes each, and sets its frequency alone. The size and
  // this frequency look plausible, so the load has to refuse the file for its other content.
  for (int i = 0; i < 4; ++i) foreign[342 + 8 + i] = 0x41;  // a first frequency of 12 Hz
  ASSERT_TRUE(dos::WriteFile("OTHER.IMP", foreign.data(), uint32_t(foreign.size())));
  ASSERT_TRUE(dos::WriteFile("SHORT.IMP", foreign.data(), kImpedanceFileSize - 1));
  for (const char* name : {"NONE.IMP", "OTHER.IMP", "SHORT.IMP"}) {
    SCOPED_TRACE(name);
    // Marker values that no build would leave by chance. They are set again for each file, so a
    // change made during one refusal cannot hide in the next.
    LimitSlots[0].lastIndex = 77;
    CurvePtr[0] = {1.0f, 2.0f, 3.0f};
    QcReferenceFile = name;
    EXPECT_FALSE(BuildLimitCurves());
    EXPECT_EQ(int16_t{LimitSlots[0].lastIndex}, 77);
    EXPECT_EQ(CurvePtr[0].Re, 1.0f);
  }
}

// Pictures to look at: VARO_SCREENSHOTS names a directory for them.
TEST_F(GraphTest, Screenshots) {
  const char* dir = std::getenv("VARO_SCREENSHOTS");
  ApplyPalette(4);
  gfx::SetViewPort(0, 0, gfx::kMaxX, gfx::kMaxY, true);
  gfx::SetFillStyle(gfx::SolidFill, toolkit::FaceColour);
  gfx::Bar(0, 0, gfx::kMaxX, gfx::kMaxY);
  DrawImpedanceFrame();
  OverlayOn = true;
  for (double fs : {30.0, 40.0, 55.0, 75.0}) {
    FillSweep(CurvePtr, FrequencyStepRatios[2],
              [&](double f) { return SpeakerImpedance(f, 6.0, 0.0005, fs); });
    BuildCurvePolyline();
  }
  DrawImpedanceCurves();
  DrawMarker(kX0 + 114);
  EXPECT_GT(std::count(gfx::Framebuffer(), gfx::Framebuffer() + 640 * 480, 2), 300);
  if (dir) platform::SaveScreenshot(std::string(dir) + "/impedance_overlays.png");

  PhaseDisplay = true;
  OverlayOn = false;
  SetAxis(1.0f, 1000.0f, true);
  DrawImpedanceFrame();
  // CurvePtr still holds the 75 Hz sweep. It has to be converted again because its slot contains
  // rows of the old magnitude axis, not phases.
  BuildCurvePolyline();
  DrawImpedanceCurves();
  DrawMarker(kX0 + 200);
  if (dir) platform::SaveScreenshot(std::string(dir) + "/impedance_phase_log.png");

  PhaseDisplay = false;
  SetAxis(0.0f, 50.0f, false);
  ImpSettings.FrequencyScale = 3;
  ApplyImpedanceSettings();
  DrawImpedanceFrame();
  BuildCurvePolyline();
  LimitSlots[0] = LimitSlots[1] = CurveSlots[CurrentSlot];
  for (int i = 0; i < kSlotPointCount; ++i) {
    // Rows count downwards, so subtracting 25 moves the upper limit up. On the 0..50 ohm axis 25
    // rows are about 3.3 ohm.
    LimitSlots[0].points[i][1] = static_cast<int16_t>(LimitSlots[0].points[i][1] - 25);
    LimitSlots[1].points[i][1] = static_cast<int16_t>(LimitSlots[1].points[i][1] + 25);
  }
  QcMode = QcShowFsQts = true;
  Speaker.Fs = 75.0f;
  Speaker.Qts = 0.41f;
  DrawImpedanceCurves();
  DrawMarker(kX0 + 300);
  if (dir) platform::SaveScreenshot(std::string(dir) + "/impedance_qc.png");
  Speaker = SpeakerRecord{};
}

}  // namespace
