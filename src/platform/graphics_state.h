#pragma once
// Internals shared by the graphics kernel's source files: the display memory, the drawing
// state and the unchecked pixel helpers the inner loops use after clipping at the public
// entry points.
#include <cstdint>

#include "platform/graphics.h"

namespace gfx::detail {

constexpr int kCellCount = 65536;
constexpr int kCellPixels = 8;

// 65536 cells x 8 pixel indices. Because a row is 80 cells, the visible picture is simply
// the first 640 x 480 bytes, row-major.
extern uint8_t gCells[kCellCount * kCellPixels];
extern uint64_t gFrameSerial;

// Inclusive rectangle in screen coordinates.
struct Clip {
  int x1, y1, x2, y2;
  bool Contains(int x, int y) const { return x >= x1 && x <= x2 && y >= y1 && y <= y2; }
  bool Empty() const { return x1 > x2 || y1 > y2; }
};

struct State {
  int color = kMaxColor;
  int bkColor = 0;
  // The EGA codes the palette registers hold after start-up; InitGraph brings them back.
  uint8_t palette[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
  int lineStyle = SolidLn;
  uint16_t linePattern = 0xFFFF;
  int thickness = 1;
  int writeMode = CopyPut;
  int fillPattern = SolidFill;
  int fillColor = kMaxColor;
  uint8_t fillBits[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  uint8_t userFillBits[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  TextSettings text{DefaultFont, HorizDir, 1, LeftText, TopText};
  ViewPort view{0, 0, kMaxX, kMaxY, true};
  int cpX = 0, cpY = 0;  // current position, viewport-relative
};
extern State gState;

// Absolute screen position of a viewport-relative point.
inline int AbsX(int x) {
  return gState.view.left + x;
}
inline int AbsY(int y) {
  return gState.view.top + y;
}

inline void Touch() {
  ++gFrameSerial;
}

// Where drawing may land: the viewport when clipping is on, always within the screen.
inline Clip ActiveClip() {
  const ViewPort& v = gState.view;
  if (v.clip) return {v.left, v.top, v.right, v.bottom};
  return {0, 0, kMaxX, kMaxY};
}

inline uint8_t* PixelAt(int x, int y) {
  return gCells + y * kScreenWidth + x;
}

inline void Plot(int x, int y, uint8_t color, int mode) {
  uint8_t* p = PixelAt(x, y);
  switch (mode) {
    case XorPut:
      *p ^= color;
      break;
    case OrPut:
      *p |= color;
      break;
    case AndPut:
      *p &= color;
      break;
    case NotPut:
      *p = ~color & 0x0F;
      break;
    default:
      *p = color;
      break;
  }
}

// Fills x1..x2 of row y (already clipped) with the current fill pattern: set bits take the
// fill colour, clear bits the background index 0. The pattern is anchored to the screen.
void FillSpan(int y, int x1, int x2);

// Draws a line in screen coordinates, cut to clip; pixel i along the line (from x1, y1) is
// drawn when bit 15 - i % 16 of pattern is set.
void DrawLine(int x1, int y1, int x2, int y2, const Clip& clip, uint16_t pattern, uint8_t color,
              int mode);

}  // namespace gfx::detail
