// Text through the graphics kernel: the measured box of a text, justification, the stroked
// sizes, the pen's advance, vertical text, clipping and the fall-back font.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/font.h"
#include "platform/graphics.h"

namespace {

using namespace gfx;

int At(int x, int y) {
  return Framebuffer()[y * kScreenWidth + x];
}

struct Box {
  int x1 = 10000, y1 = 10000, x2 = -1, y2 = -1;
  bool operator==(const Box&) const = default;
};

Box LitBox() {
  Box b;
  for (int y = 0; y < kScreenHeight; ++y)
    for (int x = 0; x < kScreenWidth; ++x)
      if (At(x, y))
        b.x1 = std::min(b.x1, x), b.y1 = std::min(b.y1, y), b.x2 = std::max(b.x2, x),
        b.y2 = std::max(b.y2, y);
  return b;
}

class TextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitGraph();
    SetColor(15);
  }
};

TEST_F(TextTest, DefaultFontMeasuresEightPixelsPerCharacterAndSize) {
  SetTextStyle(DefaultFont, HorizDir, 1);
  EXPECT_EQ(TextWidth("VARO"), 32);
  EXPECT_EQ(TextHeight("VARO"), 8);
  SetTextStyle(DefaultFont, HorizDir, 3);
  EXPECT_EQ(TextWidth("VARO"), 96);
  EXPECT_EQ(TextHeight("VARO"), 24);
  // Scaled glyphs are the 8 x 8 ones blown up.
  OutTextXY(100, 100, "\xDB");  // full block
  EXPECT_EQ(LitBox(), (Box{100, 100, 123, 123}));
}

// The drawn pixels of a capital-only text fill its justified TextWidth x TextHeight box:
// for the default font the box is the cells, for stroked fonts capitals reach from the
// box's top to its bottom row (the base line).
TEST_F(TextTest, JustificationPlacesTheMeasuredBox) {
  struct FontCase {
    int font, size;
  };
  const FontCase fonts[] = {{DefaultFont, 1}, {DefaultFont, 2},  {SmallFont, 4},
                            {SmallFont, 10},  {EuropeanFont, 1}, {TriplexFont, 2}};
  const char* text = "HIH";
  for (const FontCase& f : fonts) {
    for (int h : {LeftText, CenterText, RightText}) {
      for (int v : {int(BottomText), int(CenterText), int(TopText)}) {
        InitGraph();
        SetColor(15);
        SetTextStyle(f.font, HorizDir, f.size);
        SetTextJustify(h, v);
        const int w = TextWidth(text), ht = TextHeight(text);
        const int left = h == LeftText ? 300 : h == CenterText ? 300 - w / 2 : 300 - w + 1;
        const int top = v == TopText ? 200 : v == CenterText ? 200 - ht / 2 : 200 - ht + 1;
        OutTextXY(300, 200, text);
        const Box b = LitBox();
        const std::string where = "font " + std::to_string(f.font) + " size " +
                                  std::to_string(f.size) + " h " + std::to_string(h) + " v " +
                                  std::to_string(v);
        EXPECT_GE(b.x1, left) << where;
        EXPECT_LE(b.x2, left + w - 1) << where;
        EXPECT_EQ(b.y2, top + ht - 1 - (f.font == DefaultFont ? f.size : 0))
            << where;  // row 7 of H is blank
        if (f.font == DefaultFont) {
          EXPECT_EQ(b.y1, top) << where;
          EXPECT_LE(b.x1 - left, f.size * 2) << where;
        } else {
          EXPECT_EQ(b.y1, top) << where;
          EXPECT_LE(b.x1 - left, w / 4) << where;
          EXPECT_GE(b.x2 - left, w * 3 / 4) << where;
        }
      }
    }
  }
}

TEST_F(TextTest, StrokedSizesScaleFromSizeFour) {
  SetTextStyle(SmallFont, HorizDir, 4);
  const int w4 = TextWidth("Frequency"), h4 = TextHeight("Frequency");
  EXPECT_EQ(h4, 7);
  SetTextStyle(SmallFont, HorizDir, 8);
  EXPECT_NEAR(TextWidth("Frequency"), 2 * w4, 1);
  EXPECT_NEAR(TextHeight("Frequency"), 2 * h4 - 1, 1);
  SetTextStyle(EuropeanFont, HorizDir, 1);
  EXPECT_EQ(TextHeight("1"), 21);
  // Width adds up character by character, as OutText relies on.
  SetTextStyle(TriplexFont, HorizDir, 4);
  EXPECT_NEAR(TextWidth("AB"), TextWidth("A") + TextWidth("B"), 1);
}

// A stroked glyph has the same pixels wherever the text before it ends: drawing a prefix and
// then the glyph alone at the prefix's width gives the picture of the whole text. Rounding
// across the running advance instead bends a small "0" into a "D" in some places.
TEST_F(TextTest, SmallGlyphsKeepTheirShapeWhereverTheyStand) {
  SetTextStyle(SmallFont, HorizDir, 4);
  SetTextJustify(LeftText, TopText);
  for (const char* prefix : {"1", "10", "W1", "W16", "Rs 6.", "157.9", "0.0"}) {
    for (const char* glyph : {"0", "8", "6", "s"}) {
      const std::string whole = std::string(prefix) + glyph;
      ClearDevice();
      OutTextXY(100, 100, whole.c_str());
      const std::vector<uint8_t> together(Framebuffer(),
                                          Framebuffer() + kScreenWidth * kScreenHeight);
      ClearDevice();
      OutTextXY(100, 100, prefix);
      OutTextXY(100 + TextWidth(prefix), 100, glyph);
      EXPECT_TRUE(std::equal(together.begin(), together.end(), Framebuffer())) << whole;
    }
  }
}

// The lit pixels of a text drawn at (10, 10), one string a row, from its top row to its last
// row, cut to the columns that hold anything.
std::vector<std::string> Picture(const char* text) {
  ClearDevice();
  OutTextXY(10, 10, text);
  const Box b = LitBox();
  std::vector<std::string> rows;
  for (int y = b.y1; y <= b.y2; ++y) {
    std::string row;
    for (int x = b.x1; x <= b.x2; ++x) row += At(x, y) ? '#' : '.';
    rows.push_back(row);
  }
  return rows;
}

// At size 4, the size of the impedance graph's labels, the parameter report and the LC meter,
// caps are 7 pixels high: the "8" has a waist that tells it from "B", the "6" is open at its
// upper right, the "s" bends twice and the "e" is open to the right below its bar, as a reader
// takes them at that size.
TEST_F(TextTest, SmallDigitsAndLettersReadAtSizeFour) {
  SetTextStyle(SmallFont, HorizDir, 4);
  SetTextJustify(LeftText, TopText);
  const struct {
    const char* text;
    std::vector<std::string> picture;
  } cases[] = {
      {"8", {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."}},
      {"6", {"..##.", ".#...", "#....", "####.", "#...#", "#...#", ".###."}},
      {"s", {".###", "#...", ".##.", "...#", "###."}},
      {"e", {".##.", "#..#", "####", "#...", ".###"}},
  };
  for (const auto& c : cases) EXPECT_EQ(Picture(c.text), c.picture) << c.text << " reads otherwise";
  EXPECT_NE(Picture("8"), Picture("B"));
  EXPECT_NE(Picture("e"), Picture("a"));
}

TEST_F(TextTest, OutTextAdvancesOnlyWhenLeftJustifiedAndHorizontal) {
  SetTextStyle(SmallFont, HorizDir, 6);
  MoveTo(10, 20);
  OutText("Hz");
  EXPECT_EQ(GetX(), 10 + TextWidth("Hz"));
  EXPECT_EQ(GetY(), 20);
  SetTextJustify(CenterText, TopText);
  OutText("Hz");
  EXPECT_EQ(GetX(), 10 + TextWidth("Hz"));
}

TEST_F(TextTest, VerticalTextTurnsAnticlockwiseAndRunsUp) {
  SetTextStyle(DefaultFont, VertDir, 1);
  SetTextJustify(LeftText, BottomText);
  OutTextXY(100, 200, "\xDB\x18");  // a full block, then an up arrow above it
  const Box b = LitBox();
  EXPECT_EQ(b.x1, 100);
  EXPECT_EQ(b.y2, 200);
  EXPECT_GE(b.y1, 185);  // two cells upward
  for (int y = 193; y <= 200; ++y)
    for (int x = 100; x <= 107; ++x) EXPECT_EQ(At(x, y), 15);
  // Turned anticlockwise, the up arrow points left: its narrow head is the leftmost column
  // and its widest row lies in the left half.
  int headColumn = 0, tailColumn = 0;
  for (int y = 185; y <= 192; ++y) headColumn += At(100, y) != 0, tailColumn += At(106, y) != 0;
  EXPECT_GT(tailColumn, 0);
  EXPECT_GT(headColumn, 0);
  EXPECT_LT(headColumn, 3);
  int widest = 0, widestX = 0;
  for (int x = 100; x <= 107; ++x) {
    int n = 0;
    for (int y = 185; y <= 192; ++y) n += At(x, y) != 0;
    if (n > widest) widest = n, widestX = x;
  }
  EXPECT_LE(widestX, 103);

  // Stroked vertical text fills the turned box too.
  InitGraph();
  SetColor(15);
  SetTextStyle(SmallFont, VertDir, 6);
  SetTextJustify(LeftText, TopText);
  OutTextXY(300, 100, "HH");
  const Box s = LitBox();
  EXPECT_EQ(s.x1, 300);
  EXPECT_EQ(s.x2, 300 + TextHeight("HH") - 1);
  EXPECT_GE(s.y1, 100);
  EXPECT_LE(s.y2, 100 + TextWidth("HH") - 1);
}

TEST_F(TextTest, ClippingDropsWholeBitmapCharactersButCutsStrokes) {
  SetViewPort(100, 100, 139, 139, true);
  SetTextStyle(DefaultFont, HorizDir, 1);
  SetTextJustify(LeftText, TopText);
  OutTextXY(4, 10, "\xDB\xDB\xDB\xDB\xDB");  // the fifth cell would end at x = 143
  EXPECT_EQ(LitBox(), (Box{104, 110, 135, 117}));

  InitGraph();
  SetColor(15);
  SetViewPort(100, 100, 139, 139, true);
  SetTextStyle(SmallFont, HorizDir, 10);
  OutTextXY(0, 0, "HHHHHH");
  const Box b = LitBox();
  EXPECT_EQ(b.x2, 139);  // cut at the edge, not dropped
  EXPECT_GE(b.x1, 100);
}

TEST_F(TextTest, UnknownFontsFallBackToTheDefaultFont) {
  SetTextStyle(SansSerifFont, HorizDir, 2);
  EXPECT_EQ(GetTextSettings().font, DefaultFont);
  EXPECT_EQ(TextHeight("x"), 16);
  SetTextStyle(SmallFont, HorizDir, 0);
  EXPECT_EQ(GetTextSettings().charSize, 1);
}

}  // namespace
