// Labels, boxed labels and panels: drawn, never focused, never hit.
#include "platform/graphics.h"
#include "toolkit/controls.h"
#include "toolkit/mouse_keyboard.h"
#include "toolkit/text_utils.h"

namespace toolkit {

namespace {

constexpr int kLabelColour = 1;
constexpr int kPanelFill = 11;
constexpr int kPanelDark = 0;
constexpr int kPanelLight = 8;

// The control's data pointer is the text itself, not a record, so null simply means there is
// nothing to draw.
void DrawLabel(const WindowRecord& window, const ControlRecord& control) {
  const char* text = static_cast<const char*>(control.data);
  if (text == nullptr) return;
  HidePointer();
  gfx::SetTextStyle(gfx::DefaultFont, gfx::HorizDir, 1);
  gfx::SetTextJustify(gfx::LeftText, gfx::TopText);
  gfx::SetColor(kLabelColour);
  gfx::OutTextXY(ControlX(window, control), ControlY(window, control), text);
  ShowPointer();
}

void DrawBoxedLabel(const WindowRecord& window, const ControlRecord& control) {
  const auto* d = static_cast<const BoxedLabelData*>(control.data);
  const int x = ControlX(window, control), y = ControlY(window, control);
  HidePointer();
  // Every other control draws in the default font; put back what was set.
  const gfx::TextSettings before = gfx::GetTextSettings();
  gfx::SetTextStyle(d->font, gfx::HorizDir, d->charSize);
  gfx::SetTextJustify(gfx::LeftText, gfx::TopText);
  // Measured only after the style is set, since the size depends on the font. Text of 40 by 8 at
  // (100, 50) with margin 4 gets a box from (96, 46) to (144, 62).
  const int tw = gfx::TextWidth(d->text), th = gfx::TextHeight(d->text);
  FillBox(d->fillColour, x - d->margin, y - d->margin, x + tw + d->margin, y + th + d->margin);
  gfx::SetColor(d->textColour);
  gfx::OutTextXY(x, y, d->text);
  gfx::SetTextStyle(before.font, before.direction, before.charSize);
  gfx::SetTextJustify(before.horiz, before.vert);
  ShowPointer();
}

// A recessed edge: dark along the left and top, light along the right and bottom.
void RecessedEdge(int x1, int y1, int x2, int y2) {
  gfx::SetColor(kPanelDark);
  gfx::MoveTo(x1, y2);
  gfx::LineTo(x1, y1);
  gfx::LineTo(x2, y1);
  // The light stroke carries on from the top right corner, where the last LineTo ended, so the
  // order of these calls decides which side gets which colour.
  gfx::SetColor(kPanelLight);
  gfx::LineTo(x2, y2);
  gfx::LineTo(x1, y2);
}

void DrawPanel(const WindowRecord& window, const ControlRecord& control) {
  const auto* d = static_cast<const PanelData*>(control.data);
  const int x = ControlX(window, control), y = ControlY(window, control);
  HidePointer();
  // LineTo follows the current line style, so a dotted style left by other drawing is cleared
  // first.
  gfx::SetLineStyle(gfx::SolidLn, 0xFFFF, 1);
  FillBox(kPanelFill, x, y, x + d->width, y + d->height);
  // Two nested edges make the rim two pixels wide. The inner one runs along the border of the fill
  // and so has to come after it.
  RecessedEdge(x - 1, y - 1, x + d->width + 1, y + d->height + 1);
  RecessedEdge(x, y, x + d->width, y + d->height);
  ShowPointer();
}

// Supplies the answer for all three handlers: mouse and key input is turned down, the hit test
// answers 0, and other messages, drawing included, get NotApplicable.
int16_t Passive(int message) {
  if (message == Mouse || message == Key) return Ignored;
  if (message == HitTest) return 0;
  return NotApplicable;
}

}  // namespace

// Neither Draw nor Redraw looks at the Hidden flag here; DrawWindow tests it before it sends Draw.
int16_t LabelHandler(WindowRecord& window, ControlRecord& control, int message) {
  if (message == Draw || message == Redraw) DrawLabel(window, control);
  return Passive(message);
}

int16_t BoxedLabelHandler(WindowRecord& window, ControlRecord& control, int message) {
  if (message == Draw || message == Redraw) DrawBoxedLabel(window, control);
  return Passive(message);
}

int16_t PanelHandler(WindowRecord& window, ControlRecord& control, int message) {
  if (message == Draw || message == Redraw) DrawPanel(window, control);
  return Passive(message);
}

}  // namespace toolkit
