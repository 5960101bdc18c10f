#pragma once
// The paper graph of the MLS analysis and the cumulative spectral decay: an area in the colours
// of the other measurement screens' graph panels (printed as white paper) with a frame, 540
// columns as wide as the impedance graph, its texts, its logarithmic frequency axis with "K"
// after the thousands as theirs, and the strip at the foot of the screen with the data's name.
#include <string>

#include "modules/log_axis.h"

// The graph area in screen pixels.
constexpr int kPaperX0 = 70, kPaperY0 = 60, kPaperX1 = 610, kPaperY1 = 400;
constexpr int kPaperColour = 9, kPaperGrid = 13, kPaperText = 15;
// The measurement first, in the curve colour of the family, then its overlays; none is the
// paper's colour or too close to it to see.
constexpr int kPaperCurveColours[] = {2, 4, 14, 3, 6, 10, 1, 12, 7, 11};

void ClearPaperGraph();
void PaperText(int x, int y, const char* text, int horiz);
// Grid lines from y0 to y1 inside the frame, labels below y1.
void DrawPaperFrequencyAxis(const LogFrequencyAxis& axis, int y0, int y1);
// The status line above the buttons (10, 418)-(629, 430).
void PaperStatusLine(const char* text);
// The strip at the foot of the screen with "FILE: " and the name, as the impedance window has it.
void PaperFileStrip(const std::string& name);
