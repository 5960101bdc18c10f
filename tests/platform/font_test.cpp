#include "platform/font.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>

#include "platform/graphics.h"

namespace {

using namespace gfx;

int RowWidth(uint8_t row) {
  return __builtin_popcount(row);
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
    EXPECT_GT(sf->glyphs[size_t(' ')].right - sf->glyphs[size_t(' ')].left, 0);
    EXPECT_LT(sf->capTop, sf->baseline);
    EXPECT_GT(sf->descender, sf->baseline);
  }
}

}  // namespace
