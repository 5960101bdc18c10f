#pragma once
// Axes of the module screens' graphs inside the panel viewport: the logarithmic frequency axis
// (log_axis.h) with its dotted grid, labels and frame, and a linear level axis in dB.
#include <string>

#include "modules/log_axis.h"

struct LevelAxis {
  double topDb, dbPerDivision;
  int divisions;
  int y0, y1;
  int Y(double db) const;
};

// Panel-viewport coordinates of the plot area (the panel's inside starts at 0, 0).
constexpr int kAxisLeft = 50, kAxisTop = 12, kAxisRight = 560, kAxisBottom = 372;

void DrawFrequencyGrid(const LogFrequencyAxis& x, int top, int bottom);
void DrawLevelGrid(const LevelAxis& y, int left, int right, const char* unit);
// Phase labels on the right for -180 .. 180 over the same divisions.
void DrawPhaseLabels(const LevelAxis& y, int right);
std::string FormatNumber(double v, int decimals);
