// Graphics kernel: line styles, lines, rectangles, fills, flood fill, circles and ellipses.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/graphics_state.h"

namespace gfx {

using namespace detail;

namespace {

constexpr uint16_t kLinePatterns[4] = {0xFFFF, 0xCCCC, 0xFC78, 0xF8F8};

constexpr uint8_t kFillPatterns[12][8] = {
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},  // empty
    {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},  // solid
    {0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00},  // lines
    {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80},  // light slashes
    {0xE0, 0xC1, 0x83, 0x07, 0x0E, 0x1C, 0x38, 0x70},  // slashes
    {0xF0, 0x78, 0x3C, 0x1E, 0x0F, 0x87, 0xC3, 0xE1},  // backslashes
    {0xA5, 0xD2, 0x69, 0xB4, 0x5A, 0x2D, 0x96, 0x4B},  // light backslashes
    {0xFF, 0x88, 0x88, 0x88, 0xFF, 0x88, 0x88, 0x88},  // hatch
    {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81},  // cross hatch
    {0xCC, 0x33, 0xCC, 0x33, 0xCC, 0x33, 0xCC, 0x33},  // interleaved lines
    {0x80, 0x00, 0x08, 0x00, 0x80, 0x00, 0x08, 0x00},  // wide dots
    {0x88, 0x00, 0x22, 0x00, 0x88, 0x00, 0x22, 0x00},  // close dots
};

// Calls plot(x, y, i) for every pixel of the line that lies in clip, i counting from the
// start point. The minor coordinate of step i is the exact rounding of the ideal line, so a
// cut line shows the very pixels of the whole one.
template <typename PlotFn>
void WalkLine(int x1, int y1, int x2, int y2, const Clip& clip, PlotFn plot) {
  const int dx = std::abs(x2 - x1), dy = std::abs(y2 - y1);
  const int sx = x2 >= x1 ? 1 : -1, sy = y2 >= y1 ? 1 : -1;
  const bool xMajor = dx >= dy;
  const int n = xMajor ? dx : dy;
  const int64_t dMajor = xMajor ? dx : dy, dMinor = xMajor ? dy : dx;
  const int m1 = xMajor ? x1 : y1, s1 = xMajor ? sx : sy;
  const int n1 = xMajor ? y1 : x1, s2 = xMajor ? sy : sx;
  const int lo = xMajor ? clip.x1 : clip.y1, hi = xMajor ? clip.x2 : clip.y2;
  const int minorLo = xMajor ? clip.y1 : clip.x1, minorHi = xMajor ? clip.y2 : clip.x2;
  // Steps whose major coordinate falls inside the clip.
  int i0 = s1 > 0 ? lo - m1 : m1 - hi;
  int i1 = s1 > 0 ? hi - m1 : m1 - lo;
  i0 = std::max(i0, 0);
  i1 = std::min(i1, n);
  if (i0 > i1) return;
  if (n == 0) {
    if (clip.Contains(x1, y1)) plot(x1, y1, 0);
    return;
  }
  // minor offset of step i = floor((2 i dMinor + dMajor) / (2 dMajor)), kept incrementally.
  const int64_t den = 2 * dMajor;
  int64_t num = 2 * int64_t(i0) * dMinor + dMajor;
  int64_t q = num / den, r = num % den;
  for (int i = i0; i <= i1; ++i) {
    const int major = m1 + s1 * i;
    const int minor = n1 + s2 * int(q);
    if (minor >= minorLo && minor <= minorHi) {
      if (xMajor)
        plot(major, minor, i);
      else
        plot(minor, major, i);
    }
    r += 2 * dMinor;
    if (r >= den) r -= den, ++q;
  }
}

// A thick line is three parallel lines, side by side across its major axis.
template <typename PlotFn>
void WalkStyledLine(int x1, int y1, int x2, int y2, const Clip& clip, int thickness, PlotFn plot) {
  if (thickness < 3) {
    WalkLine(x1, y1, x2, y2, clip, plot);
    return;
  }
  const bool xMajor = std::abs(x2 - x1) >= std::abs(y2 - y1);
  for (int o = -1; o <= 1; ++o) {
    if (xMajor)
      WalkLine(x1, y1 + o, x2, y2 + o, clip, plot);
    else
      WalkLine(x1 + o, y1, x2 + o, y2, clip, plot);
  }
}

void StyledLine(int x1, int y1, int x2, int y2) {
  const Clip clip = ActiveClip();
  const uint16_t pattern = gState.linePattern;
  const uint8_t color = gState.color;
  const int mode = gState.writeMode;
  if (pattern == 0xFFFF && mode == CopyPut) {
    // The common case, without the pattern test and the mode switch per pixel.
    WalkStyledLine(x1, y1, x2, y2, clip, gState.thickness,
                   [&](int x, int y, int) { *PixelAt(x, y) = color; });
  } else {
    WalkStyledLine(x1, y1, x2, y2, clip, gState.thickness, [&](int x, int y, int i) {
      if (pattern & (0x8000 >> (i & 15))) Plot(x, y, color, mode);
    });
  }
  Touch();
}

// Points of an ellipse outline by the midpoint method, four quadrants at a time. Each
// quadrant point (x, y) is reported once, from (0, ry) round to (rx, 0); integer arithmetic
// in quarter units.
template <typename QuadFn>
void WalkEllipse(int rx, int ry, QuadFn quad) {
  if (rx <= 0 || ry <= 0) {
    // Degenerate: a line along the non-zero radius (or a point).
    for (int x = 0; x <= rx; ++x) quad(x, 0);
    for (int y = 1; y <= ry; ++y) quad(0, y);
    return;
  }
  const int64_t a2 = int64_t(rx) * rx, b2 = int64_t(ry) * ry;
  int64_t x = 0, y = ry;
  int64_t d = 4 * b2 - 4 * a2 * ry + a2;
  while (b2 * x <= a2 * y) {
    quad(int(x), int(y));
    if (d < 0) {
      d += 4 * b2 * (2 * x + 3);
    } else {
      d += 4 * b2 * (2 * x + 3) - 8 * a2 * (y - 1);
      --y;
    }
    ++x;
  }
  d = b2 * (2 * x + 1) * (2 * x + 1) + 4 * a2 * (y - 1) * (y - 1) - 4 * a2 * b2;
  while (y >= 0) {
    quad(int(x), int(y));
    if (d > 0) {
      d += 4 * a2 * (3 - 2 * y);
    } else {
      d += 8 * b2 * (x + 1) + 4 * a2 * (3 - 2 * y);
      ++x;
    }
    --y;
  }
}

void EllipseOutline(int cx, int cy, int rx, int ry, uint8_t color) {
  const Clip clip = ActiveClip();
  auto dot = [&](int x, int y) {
    if (clip.Contains(x, y)) *PixelAt(x, y) = color;
  };
  WalkEllipse(rx, ry, [&](int x, int y) {
    dot(cx + x, cy + y);
    dot(cx - x, cy + y);
    dot(cx + x, cy - y);
    dot(cx - x, cy - y);
  });
}

// Clipped rectangle fill with the fill style, in screen coordinates.
void FillRect(int x1, int y1, int x2, int y2) {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  const Clip clip = ActiveClip();
  x1 = std::max(x1, clip.x1), x2 = std::min(x2, clip.x2);
  y1 = std::max(y1, clip.y1), y2 = std::min(y2, clip.y2);
  if (x1 > x2 || y1 > y2) return;
  for (int y = y1; y <= y2; ++y) FillSpan(y, x1, x2);
}

}  // namespace

namespace detail {

void FillSpan(int y, int x1, int x2) {
  const uint8_t bits = gState.fillBits[y & 7];
  uint8_t* row = PixelAt(0, y);
  if (bits == 0xFF || bits == 0x00) {
    std::memset(row + x1, bits ? gState.fillColor : 0, x2 - x1 + 1);
    return;
  }
  // The pattern repeats every cell: expand one cell and copy it along the row.
  uint8_t cell[8];
  for (int b = 0; b < 8; ++b) cell[b] = (bits & (0x80 >> b)) ? gState.fillColor : 0;
  int x = x1;
  for (; x <= x2 && (x & 7); ++x) row[x] = cell[x & 7];
  for (; x + 7 <= x2; x += 8) std::memcpy(row + x, cell, 8);
  for (; x <= x2; ++x) row[x] = cell[x & 7];
}

void DrawLine(int x1, int y1, int x2, int y2, const Clip& clip, uint16_t pattern, uint8_t color,
              int mode) {
  WalkLine(x1, y1, x2, y2, clip, [&](int x, int y, int i) {
    if (pattern & (0x8000 >> (i & 15))) Plot(x, y, color, mode);
  });
}

}  // namespace detail

void SetLineStyle(int style, uint16_t pattern, int thickness) {
  if (style < SolidLn || style > UserBitLn) return;
  gState.lineStyle = style;
  gState.linePattern = style == UserBitLn ? pattern : kLinePatterns[style];
  gState.thickness = thickness >= 3 ? 3 : 1;
}

LineSettings GetLineSettings() {
  return {gState.lineStyle, gState.linePattern, gState.thickness};
}

void SetWriteMode(int mode) {
  if (mode == CopyPut || mode == XorPut) gState.writeMode = mode;
}
int GetWriteMode() {
  return gState.writeMode;
}

void Line(int x1, int y1, int x2, int y2) {
  StyledLine(AbsX(x1), AbsY(y1), AbsX(x2), AbsY(y2));
}

void LineTo(int x, int y) {
  StyledLine(AbsX(gState.cpX), AbsY(gState.cpY), AbsX(x), AbsY(y));
  gState.cpX = x, gState.cpY = y;
}

void MoveTo(int x, int y) {
  gState.cpX = x, gState.cpY = y;
}
int GetX() {
  return gState.cpX;
}
int GetY() {
  return gState.cpY;
}

void Rectangle(int x1, int y1, int x2, int y2) {
  x1 = AbsX(x1), x2 = AbsX(x2), y1 = AbsY(y1), y2 = AbsY(y2);
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  const Clip clip = ActiveClip();
  const uint16_t pattern = gState.linePattern;
  const uint8_t color = gState.color;
  const int mode = gState.writeMode;
  // Top and bottom run the full width, the sides only between them, so that no pixel is
  // drawn twice and an XOR rectangle keeps its corners. Thick edges can overlap on a small
  // rectangle; collecting the pixels first keeps XOR exact there too.
  std::vector<int> pixels;
  auto plot = [&](int x, int y, int i) {
    if (!(pattern & (0x8000 >> (i & 15)))) return;
    if (mode == XorPut)
      pixels.push_back(y * kScreenWidth + x);
    else
      Plot(x, y, color, mode);
  };
  const int t = gState.thickness;
  WalkStyledLine(x1, y1, x2, y1, clip, t, plot);
  if (y2 != y1) WalkStyledLine(x1, y2, x2, y2, clip, t, plot);
  if (y2 - y1 >= 2) {
    WalkStyledLine(x1, y1 + 1, x1, y2 - 1, clip, t, plot);
    if (x2 != x1) WalkStyledLine(x2, y1 + 1, x2, y2 - 1, clip, t, plot);
  }
  if (mode == XorPut) {
    std::sort(pixels.begin(), pixels.end());
    pixels.erase(std::unique(pixels.begin(), pixels.end()), pixels.end());
    for (int p : pixels) gCells[p] ^= color;
  }
  Touch();
}

void SetFillStyle(int pattern, int color) {
  if (pattern < EmptyFill || pattern > UserFill) return;
  gState.fillPattern = pattern;
  gState.fillColor = color & kMaxColor;
  const uint8_t* bits = pattern == UserFill ? gState.userFillBits : kFillPatterns[pattern];
  std::memcpy(gState.fillBits, bits, 8);
}

void SetFillPattern(const uint8_t pattern[8], int color) {
  std::memcpy(gState.userFillBits, pattern, 8);
  SetFillStyle(UserFill, color);
}

FillSettings GetFillSettings() {
  return {gState.fillPattern, gState.fillColor};
}

void Bar(int x1, int y1, int x2, int y2) {
  FillRect(AbsX(x1), AbsY(y1), AbsX(x2), AbsY(y2));
  Touch();
}

void FloodFill(int x, int y, int border) {
  const Clip clip = ActiveClip();
  const int sx = AbsX(x), sy = AbsY(y);
  const uint8_t edge = border & kMaxColor;
  if (!clip.Contains(sx, sy) || *PixelAt(sx, sy) == edge) return;

  // Span fill with an explicit stack. A pattern may paint pixels in any colour, even the
  // border's, so what has been filled is tracked apart from the picture.
  static std::vector<uint8_t> done;
  done.assign(kScreenWidth * kScreenHeight, 0);
  auto open = [&](int px, int py) {
    return !done[py * kScreenWidth + px] && *PixelAt(px, py) != edge;
  };
  struct Seed {
    int x, y;
  };
  std::vector<Seed> stack{{sx, sy}};
  while (!stack.empty()) {
    const Seed s = stack.back();
    stack.pop_back();
    if (!open(s.x, s.y)) continue;
    int l = s.x, r = s.x;
    while (l > clip.x1 && open(l - 1, s.y)) --l;
    while (r < clip.x2 && open(r + 1, s.y)) ++r;
    FillSpan(s.y, l, r);
    std::memset(&done[s.y * kScreenWidth + l], 1, r - l + 1);
    for (int ny : {s.y - 1, s.y + 1}) {
      if (ny < clip.y1 || ny > clip.y2) continue;
      bool inRun = false;
      for (int px = l; px <= r; ++px) {
        const bool o = open(px, ny);
        if (o && !inRun) stack.push_back({px, ny});
        inRun = o;
      }
    }
  }
  Touch();
}

void Circle(int x, int y, int radius) {
  if (radius < 0) return;
  const int cx = AbsX(x), cy = AbsY(y);
  if (gState.thickness >= 3) {
    for (int r = std::max(radius - 1, 0); r <= radius + 1; ++r)
      EllipseOutline(cx, cy, r, r, gState.color);
  } else {
    EllipseOutline(cx, cy, radius, radius, gState.color);
  }
  Touch();
}

void FillEllipse(int x, int y, int xRadius, int yRadius) {
  if (xRadius < 0 || yRadius < 0) return;
  const int cx = AbsX(x), cy = AbsY(y);
  // Widest outline point of each row, then the rows filled out to it, then the outline.
  std::vector<int> halfWidth(yRadius + 1, -1);
  WalkEllipse(xRadius, yRadius,
              [&](int qx, int qy) { halfWidth[qy] = std::max(halfWidth[qy], qx); });
  const Clip clip = ActiveClip();
  for (int dy = -yRadius; dy <= yRadius; ++dy) {
    const int py = cy + dy, hw = halfWidth[std::abs(dy)];
    if (py < clip.y1 || py > clip.y2 || hw < 0) continue;
    const int l = std::max(cx - hw, clip.x1), r = std::min(cx + hw, clip.x2);
    if (l <= r) FillSpan(py, l, r);
  }
  EllipseOutline(cx, cy, xRadius, yRadius, gState.color);
  Touch();
}

}  // namespace gfx
