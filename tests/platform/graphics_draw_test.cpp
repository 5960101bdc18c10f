// The graphics kernel's drawing: lines and their styles, rectangles, bars and fill patterns,
// flood fill, circles and ellipses, each with its clipping.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "graphics_fixture.h"
#include "platform/graphics.h"

namespace {

using namespace gfx;
using graphics_test::GraphicsTest;
using graphics_test::Pixels;

TEST_F(GraphicsTest, StraightLinesCoverExactlyTheirPixels) {
  struct Case {
    int x1, y1, x2, y2;
    Pixels expected;
  };
  const Case cases[] = {
      {10, 5, 13, 5, {{10, 5}, {11, 5}, {12, 5}, {13, 5}}},
      {13, 5, 10, 5, {{10, 5}, {11, 5}, {12, 5}, {13, 5}}},
      {7, 9, 7, 6, {{7, 6}, {7, 7}, {7, 8}, {7, 9}}},
      {0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
      {3, 0, 0, 3, {{3, 0}, {2, 1}, {1, 2}, {0, 3}}},
      {50, 50, 50, 50, {{50, 50}}},
      {639, 479, 637, 479, {{637, 479}, {638, 479}, {639, 479}}},
  };
  for (const Case& c : cases) {
    InitGraph();
    SetColor(12);
    Line(c.x1, c.y1, c.x2, c.y2);
    EXPECT_EQ(Lit(), c.expected) << c.x1 << "," << c.y1 << " to " << c.x2 << "," << c.y2;
  }
}

// Any line: both end points, one pixel per step of the longer axis, 8-connected, and each
// pixel within half a pixel of the ideal line across the longer axis.
TEST_F(GraphicsTest, RandomLinesFollowTheIdealLine) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> X(0, kMaxX), Y(0, kMaxY);
  for (int n = 0; n < 200; ++n) {
    InitGraph();
    const int x1 = X(rng), y1 = Y(rng), x2 = X(rng), y2 = Y(rng);
    SetColor(1);
    Line(x1, y1, x2, y2);
    const Pixels lit = Lit();
    const int steps = std::max(std::abs(x2 - x1), std::abs(y2 - y1));
    ASSERT_EQ(int(lit.size()), steps + 1);
    EXPECT_TRUE(lit.count({x1, y1}) && lit.count({x2, y2}));
    const bool xMajor = std::abs(x2 - x1) >= std::abs(y2 - y1);
    for (const auto& [x, y] : lit) {
      if (steps == 0) break;
      const double t = xMajor ? double(x - x1) / (x2 - x1) : double(y - y1) / (y2 - y1);
      const double ideal = xMajor ? y1 + t * (y2 - y1) : x1 + t * (x2 - x1);
      EXPECT_LE(std::abs((xMajor ? y : x) - ideal), 0.5 + 1e-9);
    }
  }
}

TEST_F(GraphicsTest, LineStylesAndThickness) {
  // 0xAAAA draws every other pixel starting with the first.
  SetColor(3);
  SetLineStyle(UserBitLn, 0xAAAA, 1);
  Line(20, 10, 35, 10);
  for (int x = 20; x <= 35; ++x) EXPECT_EQ(At(x, 10), (x - 20) % 2 == 0 ? 3 : 0) << x;
  // The pattern runs along the line, so a vertical one is dotted the same way.
  Line(50, 40, 50, 25);
  for (int y = 25; y <= 40; ++y) EXPECT_EQ(At(50, y), (40 - y) % 2 == 0 ? 3 : 0) << y;
  // Dotted: two on, two off; the pattern repeats every 16 pixels.
  SetLineStyle(DottedLn, 0, 1);
  Line(0, 100, 31, 100);
  for (int x = 0; x <= 31; ++x) EXPECT_EQ(At(x, 100), (x % 4) < 2 ? 3 : 0) << x;
  EXPECT_EQ(GetLineSettings().pattern, 0xCCCC);
  // Thick lines are three pixels across the longer axis.
  SetLineStyle(SolidLn, 0, 3);
  Line(100, 200, 110, 200);
  Line(300, 200, 300, 210);
  for (int x = 100; x <= 110; ++x)
    for (int y = 198; y <= 202; ++y) EXPECT_EQ(At(x, y), std::abs(y - 200) <= 1 ? 3 : 0);
  for (int y = 200; y <= 210; ++y)
    for (int x = 298; x <= 302; ++x) EXPECT_EQ(At(x, y), std::abs(x - 300) <= 1 ? 3 : 0);
}

// A cut line shows exactly the pixels of the whole line that lie inside the viewport.
TEST_F(GraphicsTest, ClippedLineKeepsTheUnclippedPixels) {
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> C(-300, 900);
  const int l = 150, t = 120, r = 420, b = 330;
  for (int n = 0; n < 100; ++n) {
    const int x1 = C(rng), y1 = C(rng), x2 = C(rng), y2 = C(rng);
    // Reference: the whole line shifted so that it fits the screen, then cut by hand.
    InitGraph();
    SetColor(2);
    SetViewPort(l, t, r, b, true);
    Line(x1 - l, y1 - t, x2 - l, y2 - t);
    const Pixels clipped = Lit();
    Pixels reference;
    const int dx = std::abs(x2 - x1), dy = std::abs(y2 - y1), steps = std::max(dx, dy);
    for (int i = 0; i <= steps; ++i) {
      // The same line walked without any clip, long-hand.
      const bool xMajor = dx >= dy;
      const int sMajor = xMajor ? (x2 >= x1 ? 1 : -1) : (y2 >= y1 ? 1 : -1);
      const int sMinor = xMajor ? (y2 >= y1 ? 1 : -1) : (x2 >= x1 ? 1 : -1);
      const int64_t dMaj = steps, dMin = xMajor ? dy : dx;
      const int minor = steps ? int((2 * i * dMin + dMaj) / (2 * dMaj)) : 0;
      const int x = xMajor ? x1 + sMajor * i : x1 + sMinor * minor;
      const int y = xMajor ? y1 + sMinor * minor : y1 + sMajor * i;
      if (x >= l && x <= r && y >= t && y <= b) reference.insert({x, y});
    }
    EXPECT_EQ(clipped, reference) << x1 << "," << y1 << " to " << x2 << "," << y2;
  }
}

TEST_F(GraphicsTest, RectangleOutlineAndXorRestores) {
  SetColor(5);
  Rectangle(10, 20, 14, 23);
  Pixels expected;
  for (int x = 10; x <= 14; ++x) expected.insert({x, 20}), expected.insert({x, 23});
  for (int y = 21; y <= 22; ++y) expected.insert({10, y}), expected.insert({14, y});
  EXPECT_EQ(Lit(), expected);

  // XOR over a picture: the corners survive one pass, two passes give the picture back.
  InitGraph();
  SetFillStyle(SolidFill, 6);
  Bar(0, 0, 200, 200);
  SetColor(3);
  Line(0, 0, 200, 150);
  const auto before = Snapshot();
  SetWriteMode(XorPut);
  SetColor(15);
  Rectangle(30, 40, 90, 80);
  for (auto [x, y] : {std::pair{30, 40}, {90, 40}, {30, 80}, {90, 80}})
    EXPECT_EQ(At(x, y), 6 ^ 15) << x << "," << y;
  Rectangle(30, 40, 90, 80);
  Line(5, 190, 180, 7);
  Line(5, 190, 180, 7);
  SetLineStyle(SolidLn, 0, 3);
  Rectangle(60, 60, 62, 63);  // thick edges overlap on a tiny rectangle
  Rectangle(60, 60, 62, 63);
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(GraphicsTest, BarsAndFillPatternsAreAnchoredToTheScreen) {
  SetFillStyle(SolidFill, 7);
  Bar(12, 8, 3, 2);  // corners in either order, both inclusive
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 16; ++x)
      EXPECT_EQ(At(x, y), (x >= 3 && x <= 12 && y >= 2 && y <= 8) ? 7 : 0) << x << "," << y;

  // Pattern 9: set bits take the fill colour, clear bits index 0, whatever was there.
  SetFillStyle(SolidFill, 4);
  Bar(100, 100, 140, 140);
  SetFillStyle(InterleaveFill, 15);
  Bar(101, 103, 139, 139);
  const uint8_t rows[2] = {0xCC, 0x33};
  for (int y = 103; y <= 139; ++y)
    for (int x = 101; x <= 139; ++x)
      ASSERT_EQ(At(x, y), (rows[y & 1] & (0x80 >> (x & 7))) ? 15 : 0) << x << "," << y;
  EXPECT_EQ(At(100, 100), 4);

  const uint8_t user[8] = {0x80, 0, 0, 0, 0, 0, 0, 0x01};
  SetFillPattern(user, 2);
  EXPECT_EQ(GetFillSettings().pattern, UserFill);
  Bar(200, 200, 215, 215);
  Pixels twos;
  for (int y = 200; y <= 215; ++y)
    for (int x = 200; x <= 215; ++x)
      if (At(x, y) == 2) twos.insert({x, y});
  EXPECT_EQ(twos, (Pixels{{200, 200},
                          {208, 200},
                          {200, 208},
                          {208, 208},
                          {207, 207},
                          {215, 207},
                          {207, 215},
                          {215, 215}}));

  SetFillStyle(EmptyFill, 9);
  Bar(0, 0, 20, 20);
  EXPECT_EQ(At(5, 5), 0);
}

// Random bars in random clipping viewports cover exactly the intersection, edges included.
TEST_F(GraphicsTest, RandomBarsCoverExactlyTheirClippedArea) {
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> X(-50, 700), Y(-50, 530), VX(0, kMaxX), VY(0, kMaxY);
  for (int n = 0; n < 60; ++n) {
    InitGraph();
    int l = VX(rng), r = VX(rng), t = VY(rng), b = VY(rng);
    if (l > r) std::swap(l, r);
    if (t > b) std::swap(t, b);
    SetViewPort(l, t, r, b, true);
    const int x1 = X(rng), y1 = Y(rng), x2 = X(rng), y2 = Y(rng);
    SetFillStyle(SolidFill, 1);
    Bar(x1 - l, y1 - t, x2 - l, y2 - t);
    const int bx1 = std::max(std::min(x1, x2), l), bx2 = std::min(std::max(x1, x2), r);
    const int by1 = std::max(std::min(y1, y2), t), by2 = std::min(std::max(y1, y2), b);
    const size_t expected =
        (bx1 <= bx2 && by1 <= by2) ? size_t(bx2 - bx1 + 1) * size_t(by2 - by1 + 1) : 0;
    const Pixels lit = Lit();
    ASSERT_EQ(lit.size(), expected) << n;
    if (expected) {
      EXPECT_TRUE(lit.count({bx1, by1}) && lit.count({bx2, by2})) << n;
    }
  }
}

TEST_F(GraphicsTest, FloodFillStopsAtTheBorderColourOnly) {
  SetColor(0);
  SetFillStyle(SolidFill, 15);
  Bar(0, 0, kMaxX, kMaxY);
  Rectangle(20, 20, 60, 40);
  SetColor(4);  // another colour inside is filled over, not a wall
  Line(30, 25, 30, 35);
  SetFillStyle(SolidFill, 3);
  FloodFill(25, 30, 0);
  for (int y = 19; y <= 41; ++y) {
    for (int x = 19; x <= 61; ++x) {
      const bool inside = x > 20 && x < 60 && y > 20 && y < 40;
      const bool border = !inside && x >= 20 && x <= 60 && y >= 20 && y <= 40;
      EXPECT_EQ(At(x, y), inside ? 3 : border ? 0 : 15) << x << "," << y;
    }
  }
  // A seed on the border colour does nothing.
  const auto before = Snapshot();
  FloodFill(20, 30, 0);
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(GraphicsTest, FloodFillWithPatternInBorderColourTerminatesInsideItsArea) {
  SetFillStyle(SolidFill, 15);
  Bar(0, 0, kMaxX, kMaxY);
  SetColor(0);
  Rectangle(100, 100, 300, 200);
  // The pattern's clear bits paint index 0, the border colour itself.
  SetFillStyle(SlashFill, 0);
  FloodFill(150, 150, 0);
  EXPECT_EQ(At(99, 150), 15);
  EXPECT_EQ(At(301, 150), 15);
  for (int y = 101; y < 200; ++y)
    for (int x = 101; x < 300; ++x) ASSERT_EQ(At(x, y), 0) << x << "," << y;
}

TEST_F(GraphicsTest, FloodFillDoesNotLeakThroughACircleAndRespectsTheViewport) {
  SetFillStyle(SolidFill, 15);
  Bar(0, 0, kMaxX, kMaxY);
  // The radio button: ring of radius 6, inner dot, then the dot erased by a fill.
  SetColor(0);
  Circle(100, 100, 6);
  SetFillStyle(SolidFill, 0);
  FillEllipse(100, 100, 3, 3);
  SetFillStyle(SolidFill, 15);
  FloodFill(100, 100, 15);  // border 15: the dot's black area is filled back to the face
  EXPECT_EQ(At(100, 100), 15);
  EXPECT_EQ(At(106, 100), 0);  // the ring stays
  SetFillStyle(SolidFill, 9);
  FloodFill(100, 100, 0);
  for (int y = 90; y <= 110; ++y)
    for (int x = 90; x <= 110; ++x) {
      const double d = std::hypot(x - 100, y - 100);
      if (d > 7.5) {
        EXPECT_EQ(At(x, y), 15) << x << "," << y;
      }
      if (d < 4.5) {
        EXPECT_EQ(At(x, y), 9) << x << "," << y;
      }
    }

  // With clipping on, the viewport bounds the fill.
  InitGraph();
  SetViewPort(200, 200, 299, 249, true);
  SetFillStyle(SolidFill, 6);
  FloodFill(10, 10, 14);
  EXPECT_EQ(Lit().size(), 100u * 50u);
  EXPECT_EQ(At(200, 200), 6);
  EXPECT_EQ(At(299, 249), 6);
}

TEST_F(GraphicsTest, FloodFillCoversTheWholeScreen) {
  SetFillStyle(SolidFill, 1);
  FloodFill(320, 240, 15);
  EXPECT_EQ(Lit().size(), size_t(kScreenWidth) * kScreenHeight);
}

TEST_F(GraphicsTest, CirclesAndEllipses) {
  SetColor(2);
  Circle(50, 50, 6);
  const Pixels ring = Lit();
  for (const auto& [x, y] : ring) {
    EXPECT_NEAR(std::hypot(x - 50, y - 50), 6.0, 0.6) << x << "," << y;
    // Symmetric in both axes and the diagonal.
    EXPECT_TRUE(ring.count({100 - x, y}) && ring.count({x, 100 - y}) && ring.count({y, x}));
  }
  for (auto p : {std::pair{56, 50}, {44, 50}, {50, 56}, {50, 44}}) EXPECT_TRUE(ring.count(p));

  // Filled ellipse: outline in the colour, inside in the fill colour, nothing outside.
  InitGraph();
  SetColor(4);
  SetFillStyle(SolidFill, 14);
  FillEllipse(200, 100, 30, 12);
  EXPECT_EQ(At(200, 100), 14);
  EXPECT_EQ(At(230, 100), 4);
  EXPECT_EQ(At(200, 88), 4);
  EXPECT_EQ(At(231, 100), 0);
  EXPECT_EQ(At(200, 87), 0);
  for (const auto& [x, y] : Lit()) {
    const double e = std::pow((x - 200) / 30.0, 2) + std::pow((y - 100) / 12.0, 2);
    EXPECT_LT(e, 1.15) << x << "," << y;
  }
}

}  // namespace
