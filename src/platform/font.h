#pragma once
// Glyph data of the graphics kernel, generated at build time (see fontgen/): the default
// 8 x 8 bitmap font in code page 437 and the stroked fonts in Hershey coordinates.
#include <cstdint>

namespace gfx::font {

// 256 characters of 8 rows; bit 7 of a row is the leftmost pixel.
extern const uint8_t kDefault8x8[256][8];

// A stroked glyph: `count` points starting at points[2 * first], each an x, y pair in font
// units (y down); an x of kPenUp lifts the pen before the next point. left and right are the
// side bearings: the glyph advances by right - left and its origin is at left.
struct StrokeGlyph {
  int16_t left, right;
  uint32_t first, count;
};
constexpr int8_t kPenUp = -128;

struct StrokeFont {
  const StrokeGlyph* glyphs;  // 256, indexed by code page 437 character
  const int8_t* points;
  int capTop;     // y of the top of the capitals
  int baseline;   // y of the base line
  int descender;  // y of the bottom of the descenders
};

extern const StrokeFont kSmallFont;     // Roman simplex, single stroke
extern const StrokeFont kEuropeanFont;  // Roman duplex, double stroke
extern const StrokeFont kTriplexFont;   // Roman triplex

}  // namespace gfx::font
