// Check boxes and radio groups, and the radio services for owners.
#include "platform/graphics.h"
#include "platform/key_words.h"
#include "toolkit/controls.h"
#include "toolkit/event_loop.h"
#include "toolkit/mouse_keyboard.h"
#include "toolkit/text_utils.h"
#include "toolkit/window_drawing.h"

namespace toolkit {

namespace {

CheckBoxData& Box(const ControlRecord& control) {
  return *static_cast<CheckBoxData*>(control.data);
}

int CheckColour(const ControlRecord& control) {
  return (control.flags & Enabled) ? TextColour : DisabledTextColour;
}

// Paints both states in full, so it also serves to remove an old cross.
void DrawCheckBox(const WindowRecord& window, const ControlRecord& control) {
  const CheckBoxData& d = Box(control);
  const int x = ControlX(window, control), y = ControlY(window, control);
  const int c = CheckColour(control);
  HidePointer();
  gfx::SetLineStyle(gfx::SolidLn, 0xFFFF, 1);
  gfx::SetTextStyle(gfx::DefaultFont, gfx::HorizDir, 1);
  const int lw = gfx::TextWidth(d.label), lh = gfx::TextHeight("H") + 4;
  DrawLabelBox(y, x + 20, y + lh, x + 20 + lw, 2, 4, d.label, FaceColour, c);
  // An unchecked box gets its cross in the face colour, which erases an earlier one.
  gfx::SetColor(d.checked ? c : FaceColour);
  gfx::Line(x + 1, y, x + 11, y + 10);
  gfx::Line(x + 1, y + 10, x + 11, y);
  gfx::SetColor(c);
  // The frame comes last because the ends of the cross lie on its top and bottom rows; erasing the
  // cross afterwards would leave gaps there.
  gfx::Rectangle(x, y, x + 12, y + 10);
  ShowPointer();
}

void DrawCheckFocus(const WindowRecord& window, const ControlRecord& control) {
  const CheckBoxData& d = Box(control);
  const int x = ControlX(window, control), y = ControlY(window, control);
  HidePointer();
  const int lw = gfx::TextWidth(d.label), lh = gfx::TextHeight("H") + 4;
  DottedRectangle(x + 20, y, x + 20 + lw, y + lh, TextColour);
  ShowPointer();
}

// Only with autoToggle 1 does the box change its own mark; otherwise checked is left to the owner.
// The command is set in both cases. The focus rectangle is drawn after the box, since it surrounds
// the label that the box repaints.
void ActivateCheckBox(WindowRecord& window, ControlRecord& control) {
  CheckBoxData& d = Box(control);
  if (d.autoToggle == 1) {
    d.checked = d.checked ? 0 : 1;
    DrawCheckBox(window, control);
    DrawCheckFocus(window, control);
  }
  SetCommand(window, d.code);
}

// Texts without a hot letter get a blank so that all items measure alike.
void ItemText(const RadioItem& item, char* out) {
  CopyText(out, item.text);
  if (FindChar(out, '&') == kNotFound) {
    int n = TextLength(out);
    // The '&' counts in the measured width, so the blank makes up for it: "&Off" and "Off" both
    // come to four characters. A text of 255 characters is left as it is.
    if (n < 255) {
      out[n] = ' ';
      out[n + 1] = '\0';
    }
  }
}

int ItemWidth(const RadioItem& item) {
  char text[257];
  ItemText(item, text);
  return gfx::TextWidth(text);
}

// Items are placed from the window's corner, not from the control's. The area takes in the circle
// and the text: at x = 100 a text 40 wide reaches to 160.
bool OnItem(const WindowRecord& window, const RadioItem& item) {
  const int x = window.left + item.column, y = window.top + item.row;
  return StrictlyBetween(MouseX, x, x + ItemWidth(item) + 20) && StrictlyBetween(MouseY, y, y + 10);
}

// Gives the first selected item, or -1 if none is; callers must allow for -1.
int SelectedIndex(const RadioItem* items) {
  for (int i = 0; !RadioItemsEnd(items[i]); ++i) {
    if (items[i].selected == 1) return i;
  }
  return -1;
}

int ItemCount(const RadioItem* items) {
  int n = 0;
  while (!RadioItemsEnd(items[n])) ++n;
  return n;
}

}  // namespace

int16_t CheckBoxHandler(WindowRecord& window, ControlRecord& control, int message) {
  const int x = ControlX(window, control), y = ControlY(window, control);
  switch (message) {
    case Draw:
    case Leave:
    case Redraw:
      DrawCheckBox(window, control);
      return NotApplicable;
    case Focus:
      DrawCheckFocus(window, control);
      return NotApplicable;
    case HitTest: {
      const int lw = gfx::TextWidth(Box(control).label);
      return (control.flags & Enabled) && StrictlyBetween(MouseX, x, x + lw + 20) &&
                     StrictlyBetween(MouseY, y, y + 10)
                 ? 1
                 : 0;
    }
    case Mouse:
      if ((MouseEvent == LeftDown || MouseEvent == DoubleDown) &&
          CheckBoxHandler(window, control, HitTest)) {
        // The mouse case reuses the HitTest case, so a disabled box ignores clicks as well.
        ActivateCheckBox(window, control);
        return Done;
      }
      return Ignored;
    case Key:
      if ((CurrentKey & 0xFF) != ' ') return Ignored;
      ActivateCheckBox(window, control);
      return Done;
    default:
      return NotApplicable;
  }
}

void DrawRadioItem(const WindowRecord& window, const RadioItem& item) {
  const int x = window.left + item.column, y = window.top + item.row;
  const int c = (item.itemFlags & kRadioDisabled) ? DisabledTextColour : TextColour;
  char text[257];
  ItemText(item, text);
  HidePointer();
  gfx::SetLineStyle(gfx::SolidLn, 0xFFFF, 1);
  gfx::SetTextStyle(gfx::DefaultFont, gfx::HorizDir, 1);
  const int tw = gfx::TextWidth(text);
  DrawLabelBox(y, x + 20, y + gfx::TextHeight("H") + 4, x + 20 + tw, 2, 4, text, FaceColour, c);
  gfx::SetColor(c);
  gfx::Circle(x + 10, y + 5, 6);
  // The dot is painted over rather than flood-filled away: a fill seeded on the dot itself,
  // bounded by the dot's own colour, would leave it standing.
  const int dot = item.selected == 1 ? c : FaceColour;
  // An unselected item has its dot painted in the face colour, so one call both sets and clears
  // it.
  gfx::SetColor(dot);
  gfx::SetFillStyle(gfx::SolidFill, dot);
  gfx::FillEllipse(x + 10, y + 5, 3, 3);
  ShowPointer();
}

// The mark belongs to the selected item, and others are skipped. Hiding it means drawing the same
// rectangle again in the face colour, so it must happen while that item is still selected.
void DrawRadioFocusMark(const WindowRecord& window, const RadioItem& item, bool shown) {
  if (item.selected != 1) return;
  const int x = window.left + item.column, y = window.top + item.row;
  HidePointer();
  DottedRectangle(x + 20, y, x + 20 + ItemWidth(item), y + gfx::TextHeight("H") + 4,
                  shown ? TextColour : FaceColour);
  ShowPointer();
}

// The flags change before the drawing, which reads them: the old item loses its dot, then the new
// one gets dot and focus mark. With nothing selected the first half is skipped. The index must be
// that of an existing item.
void ChangeRadioSelection(const WindowRecord& window, RadioItem* items, int index) {
  int old = SelectedIndex(items);
  if (old >= 0) {
    items[old].selected = 0;
    DrawRadioItem(window, items[old]);
  }
  items[index].selected = 1;
  DrawRadioItem(window, items[index]);
  DrawRadioFocusMark(window, items[index], true);
}

int16_t RadioGroupHandler(WindowRecord& window, ControlRecord& control, int message) {
  auto* items = static_cast<RadioItem*>(control.data);
  switch (message) {
    case Draw:
    case Redraw:
      for (int i = 0; !RadioItemsEnd(items[i]); ++i) DrawRadioItem(window, items[i]);
      return NotApplicable;
    case Focus:
    // The group is a single control for the focus; within it the mark stands at the selected item,
    // and with none selected nothing is drawn.
    case Leave: {
      int selected = SelectedIndex(items);
      if (selected >= 0) DrawRadioFocusMark(window, items[selected], message == Focus);
      return NotApplicable;
    }
    case HitTest:
      if ((control.flags & Enabled) == 0) return 0;
      for (int i = 0; !RadioItemsEnd(items[i]); ++i) {
        if (OnItem(window, items[i])) return 1;
      }
      return 0;
    case Mouse: {
      if (MouseEvent != LeftDown && MouseEvent != DoubleDown) return Ignored;
      for (int i = 0; !RadioItemsEnd(items[i]); ++i) {
        if (!OnItem(window, items[i])) continue;
        // A click on the item already selected changes nothing and sets no command.
        if (items[i].selected == 1) return Ignored;
        ChangeRadioSelection(window, items, i);
        SetCommand(window, items[i].code);
        return Done;
      }
      return Ignored;
    }
    case Key: {
      // Arrow keys have a zero low byte and their scan code in the high byte; a key with a
      // character is left to others.
      if ((CurrentKey & 0xFF) != 0) return Ignored;
      const uint8_t scan = static_cast<uint8_t>(CurrentKey >> 8);
      int step = 0;
      if (scan == platform::kScanDown || scan == platform::kScanRight) step = 1;
      if (scan == platform::kScanUp || scan == platform::kScanLeft) step = -1;
      if (step == 0) return Ignored;
      // The selection stops at both ends and does not wrap. With nothing selected the index is -1,
      // so down or right picks item 0, while up or left gives -2 and is ignored.
      const int target = SelectedIndex(items) + step;
      if (target < 0 || target >= ItemCount(items)) return Ignored;
      ChangeRadioSelection(window, items, target);
      SetCommand(window, items[target].code);
      return Done;
    }
    default:
      return NotApplicable;
  }
}

// Returns the selected flag of the first item with this code, or -1 if no item has it, so a caller
// can tell an unknown code from an unselected item.
int16_t RadioItemState(const RadioItem* items, int code) {
  for (int i = 0; !RadioItemsEnd(items[i]); ++i) {
    if (items[i].code == code) return items[i].selected;
  }
  return -1;
}

// Changes only the flags and draws nothing; an open window needs a redraw to show it. A code that
// no item has clears the whole selection.
void SelectRadioItem(RadioItem* items, int code) {
  for (int i = 0; !RadioItemsEnd(items[i]); ++i) items[i].selected = items[i].code == code ? 1 : 0;
}

}  // namespace toolkit
