/*
 * Paints the paper background of a graph and the text around it, in full-screen coordinates. The
 * background comes first: its fill covers the status line's rows as well, so status text, axis and
 * curves have to follow it. The text and axis routines leave the justification at left and top for
 * whatever is written next.
 */
#include "measurements/screen/paper_graph.h"

#include "dialogs/notices.h"
#include "platform/graphics.h"
#include "toolkit/toolkit.h"

using namespace toolkit;

void ClearPaperGraph() {
  HidePointer();
  gfx::SetViewPort(0, 0, gfx::kMaxX, gfx::kMaxY, true);
  gfx::SetFillStyle(gfx::SolidFill, kPaperColour);
  // The bar reaches past the frame to (10, 38)-(635, 430), which clears old axis labels and the
  // status line too.
  gfx::Bar(kPaperX0 - 60, kPaperY0 - 22, kPaperX1 + 25, kPaperY1 + 30);
  gfx::SetColor(kPaperText);
  gfx::SetLineStyle(gfx::SolidLn, 0, 1);
  gfx::Rectangle(kPaperX0, kPaperY0, kPaperX1, kPaperY1);
  ShowPointer();
}

void PaperText(int x, int y, const char* text, int horiz) {
  gfx::SetTextStyle(gfx::DefaultFont, gfx::HorizDir, 1);
  gfx::SetTextJustify(horiz, gfx::TopText);
  gfx::SetColor(kPaperText);
  gfx::OutTextXY(x, y, text);
  gfx::SetTextJustify(gfx::LeftText, gfx::TopText);
}

void DrawPaperFrequencyAxis(const LogFrequencyAxis& axis, int y0, int y1) {
  gfx::SetTextStyle(gfx::DefaultFont, gfx::HorizDir, 1);
  // The frame stays black at the ends.
  DrawLogFrequencyAxis(axis, {.gridTop = y0 + 1,
                              .gridBottom = y1 - 1,
                              .gridStyle = gfx::DottedLn,
                              .gridColour = kPaperGrid,
                              .labelColour = kPaperText,
                              .labelTop = y1 + 6,
                              .kilo = 'K'});
  gfx::SetTextJustify(gfx::LeftText, gfx::TopText);
}

void PaperStatusLine(const char* text) {
  HidePointer();
  gfx::SetFillStyle(gfx::SolidFill, kPaperColour);
  gfx::Bar(10, 418, 629, 430);
  PaperText(kPaperX0, 420, text, gfx::LeftText);
  ShowPointer();
}

void PaperFileStrip(const std::string& name) {
  ShowStatusLine(name.empty() ? "NONAME" : name.c_str(), nullptr);
}
