#include "measurements/screen/screen_graphs.h"

#include <cmath>
#include <cstdio>

#include "measurements/screen/measurement_screen.h"
#include "platform/graphics.h"

int LogFrequencyAxis::X(double hz) const {
  if (!(hz > 0)) return x0 - 1000;
  return x0 +
         static_cast<int>(std::lrint((x1 - x0) * std::log(hz / lowHz) / std::log(highHz / lowHz)));
}

double LogFrequencyAxis::Hz(int x) const {
  return lowHz * std::exp(double(x - x0) / (x1 - x0) * std::log(highHz / lowHz));
}

int LevelAxis::Y(double db) const {
  const double span = dbPerDivision * divisions;
  return y0 + static_cast<int>(std::lrint((topDb - db) / span * (y1 - y0)));
}

std::string FormatNumber(double v, int decimals) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", decimals, v);
  return text;
}

void DrawFrequencyGrid(const LogFrequencyAxis& x, int top, int bottom) {
  static const double kGrid[] = {10,   20,   30,   40,   50,   60,   70,   80,    90,    100,
                                 200,  300,  400,  500,  600,  700,  800,  900,   1000,  2000,
                                 3000, 4000, 5000, 6000, 7000, 8000, 9000, 10000, 20000, 30000};
  static const double kLabelled[] = {10, 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000};
  gfx::SetColor(kGridColour);
  gfx::SetLineStyle(gfx::DottedLn, 0, 1);
  gfx::SetTextJustify(gfx::CenterText, gfx::TopText);
  for (double f : kGrid) {
    if (f < x.lowHz * 0.999 || f > x.highHz * 1.001) continue;
    const int px = x.X(f);
    gfx::Line(px, top, px, bottom);
  }
  gfx::SetLineStyle(gfx::SolidLn, 0, 1);
  for (double f : kLabelled) {
    if (f < x.lowHz * 0.999 || f > x.highHz * 1.001) continue;
    const int px = x.X(f);
    const std::string label = f >= 1000 ? FormatNumber(f / 1000, 0) + "K" : FormatNumber(f, 0);
    gfx::OutTextXY(px, bottom + 4, label.c_str());
  }
  gfx::OutTextXY(x.x0 - 24, bottom + 4, "Hz");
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
    const double deg = 180.0 - 360.0 * d / y.divisions;
    gfx::OutTextXY(right + 3, y.Y(y.topDb - d * y.dbPerDivision), FormatNumber(deg, 0).c_str());
  }
}
