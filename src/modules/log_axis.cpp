/*
 * Maps frequencies to pixels on a logarithmic scale and back, and draws a graph's grid lines,
 * ticks and labels from that mapping. Drawing takes each frequency of the look's two lists, drops
 * those off the axis, and places the rest by the forward mapping. The grid goes first, so labels
 * land on top of it.
 */
#include "modules/log_axis.h"

#include <cmath>
#include <cstdio>

#include "platform/graphics.h"

namespace {

constexpr double kEndSlack = 0.001;

constexpr uint16_t kDecades[] = {10,   20,   30,   40,   50,   60,   70,   80,    90,    100,
                                 200,  300,  400,  500,  600,  700,  800,  900,   1000,  2000,
                                 3000, 4000, 5000, 6000, 7000, 8000, 9000, 10000, 20000, 30000};
constexpr uint16_t kOneTwoFive[] = {10, 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000};

}  // namespace

const std::span<const uint16_t> kDecadeGridHz{kDecades};
const std::span<const uint16_t> kOneTwoFiveHz{kOneTwoFive};

// Equal ratios take equal widths: with 20 Hz at pixel 0 and 20000 Hz at 300, 200 Hz is a third of
// the way, pixel 100. The negated test also catches NaN.
int LogFrequencyAxis::X(double hz) const {
  if (!(hz > 0)) return x0 - 1000;
  return x0 +
         static_cast<int>(std::lrint((x1 - x0) * std::log(hz / lowHz) / std::log(highHz / lowHz)));
}

double LogFrequencyAxis::Hz(double x) const {
  return lowHz * std::pow(highHz / lowHz, (x - x0) / (x1 - x0));
}

bool LogFrequencyAxis::Holds(double hz) const {
  return hz >= lowHz * (1.0 - kEndSlack) && hz <= highHz * (1.0 + kEndSlack);
}

std::string FrequencyLabel(double hz, char kilo) {
  char text[16];
  if (hz >= 1000.0)
    std::snprintf(text, sizeof text, "%.0f%c", hz / 1000.0, kilo);
  else
    std::snprintf(text, sizeof text, "%.0f", hz);
  return text;
}

void DrawLogFrequencyAxis(const LogFrequencyAxis& axis, const FrequencyAxisLook& look) {
  gfx::SetLineStyle(look.gridStyle, 0, 1);
  gfx::SetColor(look.gridColour);
  for (const uint16_t hz : look.gridHz) {
    if (!axis.Holds(hz)) continue;
    const int x = axis.X(hz);
    // Compared as pixels, so a frequency that merely rounds onto an end pixel is dropped too.
    if (!look.gridAtEnds && (x == axis.x0 || x == axis.x1)) continue;
    gfx::Line(x, look.gridTop, x, look.gridBottom);
  }
  // Ticks are solid whatever style the grid had.
  gfx::SetLineStyle(gfx::SolidLn, 0, 1);
  gfx::SetColor(look.labelColour);
  gfx::SetTextJustify(gfx::CenterText, gfx::TopText);
  for (const uint16_t hz : look.labelHz) {
    if (!axis.Holds(hz)) continue;
    const int x = axis.X(hz);
    gfx::OutTextXY(x, look.labelTop, FrequencyLabel(hz, look.kilo).c_str());
    // A blank row between the tick and the label, so that the tick does not run into its top.
    if (look.tickLength > 0)
      gfx::Line(x, look.labelTop - look.tickLength - 1, x, look.labelTop - 2);
  }
  if (look.unit) gfx::OutTextXY(axis.x0 + look.unitOffset, look.labelTop, look.unit);
}
