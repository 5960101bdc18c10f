#include "platform/font.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <string>

#include "platform/graphics.h"

namespace {

using namespace gfx;

int RowWidth(uint8_t row) {
  return __builtin_popcount(row);
}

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

// The console fonts' tables once named other characters' pictures for the Greek block; a
// scrambled table shows up as two codes sharing one picture.
TEST(DefaultFont, EveryCodePageCharacterHasItsOwnGlyph) {
  std::map<std::array<uint8_t, 8>, int> seen;
  for (int c = 1; c < 255; ++c) {
    if (c == 32) continue;  // blank, like 0 and 255
    std::array<uint8_t, 8> g;
    std::memcpy(g.data(), font::kDefault8x8[c], 8);
    EXPECT_TRUE(std::any_of(g.begin(), g.end(), [](uint8_t r) { return r != 0; })) << c;
    auto [it, fresh] = seen.emplace(g, c);
    EXPECT_TRUE(fresh) << c << " looks like " << it->second;
  }
}

TEST(DefaultFont, SignsTheProgramShowsLookRight) {
  const auto& f = font::kDefault8x8;
  // Degree 248: a ring in the upper half, nothing below.
  for (int r = 4; r < 8; ++r) EXPECT_EQ(f[248][r], 0) << r;
  EXPECT_EQ(f[248][0] & f[248][3], f[248][0]);  // closed top and bottom
  EXPECT_NE(f[248][1] & ~f[248][0], 0);         // with a hole: sides wider than the top
  // Micro 230: a u with a descender on the left.
  EXPECT_NE(f[230][7], 0);
  EXPECT_EQ(f[230][0], 0);
  EXPECT_NE(f[230][7] & 0xC0, 0);
  // Ohm 234: open at the bottom between two feet, round on top.
  EXPECT_EQ(RowWidth(f[234][0]), 3);
  EXPECT_GE(RowWidth(f[234][6]), 4);
  EXPECT_EQ(f[234][6] & 0x10, 0);  // the gap between the feet
  EXPECT_EQ(f[234][7], 0);
  // Check mark 251: its long stroke reaches the top right, the short one starts lower left.
  EXPECT_NE(f[251][0] & 0x03, 0);
  EXPECT_EQ(f[251][0] & 0xE0, 0);
  EXPECT_NE(f[251][3] & 0x80, 0);
  // Arrows: 24 up and 25 down are mirror images; 30 and 31 are solid triangles.
  for (int r = 0; r < 7; ++r) EXPECT_EQ(f[24][r], f[25][6 - r]) << r;
  EXPECT_LT(RowWidth(f[24][0]), RowWidth(f[24][2]));
  EXPECT_GT(RowWidth(f[24][2]), RowWidth(f[24][5]));  // head, then stem
  auto widths = [&](int c) {
    std::array<int, 8> w;
    for (int r = 0; r < 8; ++r) w[r] = RowWidth(f[c][r]);
    return w;
  };
  const auto up = widths(30), down = widths(31);
  const int upWidest = int(std::max_element(up.begin(), up.end()) - up.begin());
  for (int r = 1; r <= upWidest; ++r) EXPECT_GE(up[r], up[r - 1]) << r;
  EXPECT_GE(up[upWidest], 6);
  const int downWidest = int(std::max_element(down.begin(), down.end()) - down.begin());
  for (int r = downWidest + 1; r < 8; ++r) EXPECT_LE(down[r], down[r - 1]) << r;
  EXPECT_LT(downWidest, upWidest);
}

TEST(StrokeFonts, CarryTheAsciiSetAndTheProgramsSigns) {
  for (const font::StrokeFont* sf :
       {&font::kSmallFont, &font::kEuropeanFont, &font::kTriplexFont}) {
    for (int c = 33; c < 127; ++c) EXPECT_GT(sf->glyphs[c].count, 0u) << c;
    for (int c : {230, 234, 248}) EXPECT_GT(sf->glyphs[c].count, 0u) << c;
    EXPECT_GT(sf->glyphs[' '].right - sf->glyphs[' '].left, 0);
    EXPECT_LT(sf->capTop, sf->baseline);
    EXPECT_GT(sf->descender, sf->baseline);
  }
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
