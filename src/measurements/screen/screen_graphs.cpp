/*
 * Turns levels, frequencies and phases into grid lines and labels. LevelAxis::Y is the one mapping
 * from dB to pixel rows; the level grid and the phase labels both go through it, so they line up
 * when given the same axis. The axis needs a nonzero span, since Y divides by it.
 */
#include "measurements/screen/screen_graphs.h"

#include <cmath>
#include <cstdio>

#include "measurements/screen/panel_screen.h"
#include "platform/graphics.h"

int LevelAxis::Y(double db) const {
  // With topDb 0, 10 dB per division, 5 divisions and rows 12 to 372, -25 dB gives row 192. Levels
  // beyond the span are not clamped and land outside y0 to y1.
  const double span = dbPerDivision * divisions;
  return y0 + static_cast<int>(std::lrint((topDb - db) / span * (y1 - y0)));
}

std::string FormatNumber(double v, int decimals) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", decimals, v);
  return text;
}

void DrawFrequencyGrid(const LogFrequencyAxis& x, int top, int bottom) {
  // The frame goes over the lines at the ends.
  DrawLogFrequencyAxis(x, {.gridTop = top,
                           .gridBottom = bottom,
                           .gridStyle = gfx::DottedLn,
                           .gridColour = kGridColour,
                           .labelColour = kGridColour,
                           .labelTop = bottom + 4,
                           .unit = "Hz",
                           .unitOffset = -24});
  gfx::Rectangle(x.x0, top, x.x1, bottom);
}

void DrawLevelGrid(const LevelAxis& y, int left, int right, const char* unit) {
  gfx::SetColor(kGridColour);
  gfx::SetTextJustify(gfx::RightText, gfx::CenterText);
  for (int d = 0; d <= y.divisions; ++d) {
    const double db = y.topDb - d * y.dbPerDivision;
    const int py = y.Y(db);
    gfx::SetLineStyle(d == 0 || d == y.divisions ? gfx::SolidLn : gfx::DottedLn, 0, 1);
    gfx::Line(left, py, right, py);
    gfx::OutTextXY(left - 3, py, FormatNumber(db, 0).c_str());
  }
  gfx::SetLineStyle(gfx::SolidLn, 0, 1);
  gfx::SetTextJustify(gfx::LeftText, gfx::TopText);
  gfx::OutTextXY(2, 0, unit);
}

void DrawPhaseLabels(const LevelAxis& y, int right) {
  gfx::SetColor(kSecondTraceColour);
  gfx::SetTextJustify(gfx::LeftText, gfx::CenterText);
  for (int d = 0; d <= y.divisions; ++d) {
    // Four divisions give 180, 90, 0, -90 and -180 from top to bottom.
    const double deg = 180.0 - 360.0 * d / y.divisions;
    gfx::OutTextXY(right + 3, y.Y(y.topDb - d * y.dbPerDivision), FormatNumber(deg, 0).c_str());
  }
}
