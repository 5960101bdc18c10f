// Graphics kernel: text style, justification, output and measurement, for the 8 x 8 bitmap
// font and the stroked fonts.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/font.h"
#include "platform/graphics_state.h"

namespace gfx {

using namespace detail;

namespace {

const font::StrokeFont* StrokeFontOf(int f) {
  switch (f) {
    case SmallFont:
      return &font::kSmallFont;
    case EuropeanFont:
      return &font::kEuropeanFont;
    case TriplexFont:
      return &font::kTriplexFont;
    default:
      return nullptr;
  }
}

// Height of a capital at size 4 in pixels, less one (a capital covers that many rows plus
// its base row).
int NaturalCapRows(int f) {
  switch (f) {
    case SmallFont:
      return 6;
    case EuropeanFont:
      return 80;
    default:
      return 24;
  }
}

// Pixels per font unit: size n is n / 4 of the natural size.
double StrokeScale(const font::StrokeFont& sf, int f, int size) {
  return NaturalCapRows(f) * size / (4.0 * (sf.baseline - sf.capTop));
}

int Round(double v) {
  return int(std::floor(v + 0.5));
}

const uint8_t* Bytes(const char* text) {
  return reinterpret_cast<const uint8_t*>(text);
}

// Each glyph advances by a whole number of pixels, so a text's width is the sum of its
// characters' widths and every glyph starts on a whole pixel.
int GlyphAdvancePixels(const font::StrokeGlyph& g, double s) {
  return Round((g.right - g.left) * s);
}

int StrokeAdvancePixels(const font::StrokeFont& sf, const char* text, double s) {
  int pixels = 0;
  for (const uint8_t* p = Bytes(text); *p; ++p) pixels += GlyphAdvancePixels(sf.glyphs[*p], s);
  return pixels;
}

struct Layout {
  int width, height;  // along and across the text, in pixels
};

Layout Measure(const char* text) {
  const TextSettings& t = gState.text;
  const font::StrokeFont* sf = StrokeFontOf(t.font);
  if (!sf) return {int(std::strlen(text)) * 8 * t.charSize, 8 * t.charSize};
  const double s = StrokeScale(*sf, t.font, t.charSize);
  return {StrokeAdvancePixels(*sf, text, s), Round((sf->baseline - sf->capTop) * s) + 1};
}

// Low edge of a box of the given extent placed at v; lowEdge is the justification that
// names the low edge on this axis (LeftText for x, TopText for y). The other end puts the
// box's last pixel on v.
int Place(int v, int extent, int how, int lowEdge) {
  if (how == lowEdge) return v;
  if (how == CenterText) return v - extent / 2;
  return v - extent + 1;
}

void DrawBitmapText(int ax, int ay, const char* text, const Layout& box) {
  const TextSettings& t = gState.text;
  const int size = t.charSize, cell = 8 * size;
  const uint8_t color = gState.color;
  const Clip clip = ActiveClip();
  const bool clipOn = gState.view.clip;
  const bool vertical = t.direction == VertDir;
  // Top-left corner of the (turned) text box.
  const int left = Place(ax, vertical ? box.height : box.width, t.horiz, LeftText);
  const int top = Place(ay, vertical ? box.width : box.height, t.vert, TopText);
  int index = 0;
  for (const uint8_t* p = Bytes(text); *p; ++p, ++index) {
    const uint8_t* rows = font::kDefault8x8[*p];
    // Cell of this character: horizontally it runs right, vertically upward from the bottom.
    const int cx = vertical ? left : left + index * cell;
    const int cy = vertical ? top + box.width - (index + 1) * cell : top;
    const Clip cellBox{cx, cy, cx + cell - 1, cy + cell - 1};
    const bool inside =
        clip.Contains(cellBox.x1, cellBox.y1) && clip.Contains(cellBox.x2, cellBox.y2);
    // With clipping on, a bitmap character that does not fit the viewport whole is left out;
    // otherwise it is cut at the screen edge.
    if (clipOn && !inside) continue;
    for (int gy = 0; gy < 8; ++gy) {
      const uint8_t bits = rows[gy];
      if (!bits) continue;
      for (int gx = 0; gx < 8; ++gx) {
        if (!(bits & (0x80 >> gx))) continue;
        // Turned anticlockwise: glyph rows go right, glyph columns go up.
        const int px0 = vertical ? cx + gy * size : cx + gx * size;
        const int py0 = vertical ? cy + (7 - gx) * size : cy + gy * size;
        for (int dy = 0; dy < size; ++dy) {
          for (int dx = 0; dx < size; ++dx) {
            const int px = px0 + dx, py = py0 + dy;
            if (inside || clip.Contains(px, py)) *PixelAt(px, py) = color;
          }
        }
      }
    }
  }
}

void DrawStrokeText(int ax, int ay, const char* text, const font::StrokeFont& sf,
                    const Layout& box) {
  const TextSettings& t = gState.text;
  const double s = StrokeScale(sf, t.font, t.charSize);
  const bool vertical = t.direction == VertDir;
  const Clip clip = ActiveClip();
  const uint8_t color = gState.color;
  // Origin: the start of the base line.
  int ox, oy;
  if (!vertical) {
    ox = Place(ax, box.width, t.horiz, LeftText);
    oy = Place(ay, box.height, t.vert, TopText) + box.height - 1;
  } else {
    ox = Place(ax, box.height, t.horiz, LeftText) + box.height - 1;
    oy = Place(ay, box.width, t.vert, TopText) + box.width - 1;
  }
  // Each glyph starts on a whole pixel, so that a character has the same pixels wherever it
  // stands; rounding across the running advance would bend small glyphs out of shape.
  int start = 0;
  for (const uint8_t* p = Bytes(text); *p; ++p) {
    const font::StrokeGlyph& g = sf.glyphs[*p];
    const int8_t* pts = sf.points + 2 * g.first;
    bool down = false;
    int lx = 0, ly = 0;
    for (uint32_t k = 0; k < g.count; ++k) {
      if (pts[2 * k] == font::kPenUp) {
        down = false;
        continue;
      }
      const int u = start + Round((pts[2 * k] - g.left) * s);   // along the text
      const int v = Round((pts[2 * k + 1] - sf.baseline) * s);  // below the base line
      const int px = vertical ? ox + v : ox + u;
      const int py = vertical ? oy - u : oy + v;
      if (down) DrawLine(lx, ly, px, py, clip, 0xFFFF, color, CopyPut);
      lx = px, ly = py, down = true;
    }
    start += GlyphAdvancePixels(g, s);
  }
}

}  // namespace

void SetTextStyle(int font, int direction, int charSize) {
  gState.text.font = StrokeFontOf(font) ? font : DefaultFont;
  gState.text.direction = direction == VertDir ? VertDir : HorizDir;
  gState.text.charSize = std::clamp(charSize, 1, 10);
}

void SetTextJustify(int horiz, int vert) {
  if (horiz < LeftText || horiz > RightText || vert < BottomText || vert > TopText) return;
  gState.text.horiz = horiz;
  gState.text.vert = vert;
}

TextSettings GetTextSettings() {
  return gState.text;
}

int TextWidth(const char* text) {
  return Measure(text).width;
}
int TextHeight(const char* text) {
  return Measure(text).height;
}

void OutTextXY(int x, int y, const char* text) {
  const int ax = gState.view.left + x, ay = gState.view.top + y;
  const Layout box = Measure(text);
  if (const font::StrokeFont* sf = StrokeFontOf(gState.text.font))
    DrawStrokeText(ax, ay, text, *sf, box);
  else
    DrawBitmapText(ax, ay, text, box);
  Touch();
}

void OutText(const char* text) {
  OutTextXY(gState.cpX, gState.cpY, text);
  // Only left-justified horizontal text moves the current position.
  if (gState.text.direction == HorizDir && gState.text.horiz == LeftText)
    gState.cpX += TextWidth(text);
}

}  // namespace gfx
