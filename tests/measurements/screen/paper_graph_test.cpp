// The paper graph of the MLS analysis and the waterfall in the look of the other measurement
// screens: the graph panel's colours and their "K" after the thousands.
#include "measurements/screen/paper_graph.h"

#include <gtest/gtest.h>

#include <vector>

#include "measurements/screen/panel_screen.h"
#include "platform/graphics.h"
#include "platform/platform.h"

namespace {

std::vector<uint8_t> Rows(int x0, int x1, int y0, int y1) {
  std::vector<uint8_t> pixels;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) pixels.push_back(gfx::GetPixel(x, y));
  return pixels;
}

TEST(PaperGraph, WearsThePanelsColoursAndTheirKilohertzLabels) {
  platform::ResetPlatform();
  gfx::InitGraph();
  ClearPaperGraph();
  EXPECT_EQ(gfx::GetPixel((kPaperX0 + kPaperX1) / 2, (kPaperY0 + kPaperY1) / 2), kPanelColour);
  EXPECT_EQ(gfx::GetPixel(kPaperX0 - 40, kPaperY1 + 10), kPanelColour) << "beside the frame";

  const LogFrequencyAxis axis{10.0, 20000.0, kPaperX0, kPaperX1};
  DrawPaperFrequencyAxis(axis, kPaperY0, kPaperY1);
  const int x = axis.X(1000.0), top = kPaperY1 + 6;
  const std::vector<uint8_t> drawn = Rows(x - 12, x + 12, top, top + 8);
  // Grid lines in the panels' grid colour; the label as "1K" in their text colour.
  EXPECT_EQ(gfx::GetPixel(x, (kPaperY0 + kPaperY1) / 2), kGridColour);
  gfx::SetFillStyle(gfx::SolidFill, kPanelColour);
  gfx::Bar(x - 12, top, x + 12, top + 8);
  gfx::SetTextStyle(gfx::DefaultFont, gfx::HorizDir, 1);
  gfx::SetTextJustify(gfx::CenterText, gfx::TopText);
  gfx::SetColor(kTextColour);
  gfx::OutTextXY(x, top, "1K");
  EXPECT_EQ(drawn, Rows(x - 12, x + 12, top, top + 8)) << "the 1 kHz label is not \"1K\"";
}

}  // namespace
