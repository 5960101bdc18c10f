// The statistics screen's pictures at their coordinates: the histogram's bars stand in the bins
// the units' Fs fall into, between the window's marks, and the run chart has a mark per unit in
// its verdict's colour.
#include "measurements/qc/qc_stats_screen.h"

#include <gtest/gtest.h>

#include "dialogs/dialogs_fixture.h"
#include "platform/graphics.h"
#include "platform/key_words.h"
#include "qc_fixture.h"

namespace {

// Pixels of `colour` in the rectangle.
int Count(int colour, int left, int top, int right, int bottom) {
  int n = 0;
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x) n += gfx::GetPixel(x, y) == colour;
  return n;
}

TEST(QcStatsScreen, BarsStandInTheirBinsAndEachUnitHasItsMark) {
  platform::ResetPlatform();
  gfx::InitGraph();
  toolkit_test::Script().clear();
  toolkit_test::Hook() = toolkit_test::HookState{};
  toolkit_test::ResetToolkitState();
  toolkit::MouseReset();
  toolkit::SetIdleHook(&toolkit_test::ScriptHook);
  toolkit_test::Script().push_back(toolkit_test::KeyAction(platform::kKeyEsc));
  QcJob job;
  job.fsLimits = true, job.fsLower = 35, job.fsUpper = 41;
  // Fs 36.0 three times and 40.0 once: two bars, the first three times as tall; three passes
  // and a failure.
  std::vector<QcUnitRecord> units(4);
  const double fs[] = {36, 36, 36, 40};
  for (int i = 0; i < 4; ++i) {
    units[i].counter = uint32_t(i + 1);
    units[i].fs = fs[i];
    units[i].verdict = i == 3 ? "FAIL" : "PASS";
    units[i].worstMargin = i == 3 ? -2.0 : 1.0 + i;
  }
  ShowQcStatistics(job, units);
  EXPECT_TRUE(toolkit_test::Script().empty()) << "Esc came back";
  // The histogram's plot: 24..312 x 196..440, 20 bins of 14 pixels across 34.4 to 41.6 Hz.
  std::vector<int> heights;
  for (int b = 0; b < 20; ++b) {
    const int x = 24 + 2 + b * 14 + 7;
    heights.push_back(Count(2, x, 197, x, 439));
  }
  const int first = int((36 - 34.4) / 7.2 * 20), second = int((40 - 34.4) / 7.2 * 20);
  for (int b = 0; b < 20; ++b) {
    if (b == first || b == second) continue;
    EXPECT_EQ(heights[b], 0) << "bin " << b;
  }
  EXPECT_GT(heights[second], 10);
  EXPECT_NEAR(heights[first], 3 * heights[second], 3);
  // The window's two marks, in the colour of a failure, from top to bottom of the plot.
  EXPECT_GE(Count(10, 25, 300, 311, 300), 2);
  // The run chart: three passing marks and one failing one (the zero line is the same colour,
  // one row high).
  const int passMarks = Count(2, 341, 197, 615, 439);
  EXPECT_EQ(passMarks, 3 * 8) << "a 3 x 3 ring a mark";
  EXPECT_GE(Count(10, 341, 197, 615, 439), 8);
}

}  // namespace
