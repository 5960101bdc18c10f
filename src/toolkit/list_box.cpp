// The list box: fixed-stride text items, a cursor row, a scroll column with two arrow boxes.
#include "platform/graphics.h"
#include "platform/key_words.h"
#include "toolkit/controls.h"
#include "toolkit/event_loop.h"
#include "toolkit/mouse_keyboard.h"
#include "toolkit/text_utils.h"
#include "toolkit/window_drawing.h"

namespace toolkit {

// True from a press in the list, or from the first scroll by an arrow box, until the button is
// released or pressed elsewhere. It lets the list follow the pointer beyond its own frame.
bool ListDragging = false;

namespace {

constexpr int kCursorFrameColour = 4;
constexpr int kArrowFace = 15;
constexpr int kArrowShadow = 7;
constexpr char kUpArrowGlyph = 24;
constexpr char kDownArrowGlyph = 25;

// These values are also the answers to HitTest, so a miss has to be 0. The event loop compares
// them to tell whether two presses hit the same part.
enum ListPart : int16_t {
  Outside = 0,
  InList = 1,
  InScrollColumn = 2,
  OnLowerArrow = 3,
  OnUpperArrow = 4
};

struct ListGeometry {
  int x, y, w, h, p, t;
};

ListBoxData& List(const ControlRecord& control) {
  return *static_cast<ListBoxData*>(control.data);
}

// Before the first drawing has stored the text measures, a height of 8 and a pitch of 8 * 4 / 3 =
// 10 stand in, so the pitch cannot be 0 when ListMouse divides by it.
ListGeometry Geometry(const WindowRecord& window, const ControlRecord& control) {
  const ListBoxData& d = List(control);
  int t = d.rowTextHeight > 0 ? d.rowTextHeight : 8;
  int p = d.rowPitch > 0 ? d.rowPitch : t * 4 / 3;
  return ListGeometry{
      ControlX(window, control), ControlY(window, control), d.width, d.height, p, t};
}

bool IsEnabled(const ControlRecord& control) {
  return (control.flags & Enabled) != 0;
}
int FrameColourOf(const ControlRecord& control) {
  return IsEnabled(control) ? 0 : ListDisabledColour;
}

// Does not check the index; callers compare it with count first.
const char* ItemAt(const ListBoxData& d, int index) {
  return d.items + static_cast<long>(index) * d.stride;
}

void DrawArrowBox(int bx, int by, char glyph, int c) {
  gfx::SetColor(c);
  gfx::Rectangle(bx, by, bx + 17, by + 14);
  FillBox(kArrowFace, bx + 1, by + 1, bx + 15, by + 12);
  gfx::SetColor(kArrowShadow);
  gfx::MoveTo(bx + 16, by + 13);
  gfx::LineTo(bx + 1, by + 13);
  gfx::MoveTo(bx + 2, by + 12);
  gfx::LineTo(bx + 16, by + 12);
  gfx::LineTo(bx + 16, by);
  gfx::SetColor(c);
  gfx::SetTextJustify(gfx::CenterText, 1);
  char text[2] = {glyph, '\0'};
  gfx::OutTextXY(bx + 8, by + 7, text);
}

// Clears the row even when no item belongs to it, so rows past the end become blank. With top 20,
// row 3 shows item 23. The caller hides the pointer.
void DrawRow(const ListGeometry& g, const ListBoxData& d, int row, bool inverse) {
  const int top = g.y + row * g.p;
  FillBox(inverse ? 0 : FaceColour, g.x + 2, top + 4, g.x + g.w - 2, top + 5 + g.t);
  const int index = d.top + row;
  if (index >= 0 && index < d.count) {
    gfx::SetTextJustify(gfx::LeftText, gfx::TopText);
    gfx::SetColor(inverse ? FaceColour : 0);
    gfx::OutTextXY(g.x + 5, top + 5, ItemAt(d, index));
  }
}

enum CursorLook { CursorFocused, CursorUnfocused, CursorErased };

// Works on the current cursorRow and top, so the erasing call must come before either changes.
// Focused is an inverse row with a dotted frame, unfocused a plain row with the same frame, and
// erased a plain row with the frame painted over in the face colour.
void DrawCursor(const ListGeometry& g, const ListBoxData& d, CursorLook look) {
  HidePointer();
  const int r = d.cursorRow;
  DrawRow(g, d, r, look == CursorFocused);
  const int x1 = g.x + 2, y1 = g.y + r * g.p + 3, x2 = g.x + g.w - 2, y2 = g.y + r * g.p + 5 + g.t;
  if (look == CursorErased) {
    gfx::SetLineStyle(gfx::SolidLn, 0xFFFF, 1);
    gfx::SetColor(FaceColour);
    gfx::Rectangle(x1, y1, x2, y2);
  } else {
    DottedRectangle(x1, y1, x2, y2, kCursorFrameColour);
  }
  ShowPointer();
}

// The inverse caption marks the list that has the focus. A list without a caption text draws
// nothing here.
void DrawCaption(const ListGeometry& g, const ListBoxData& d, int c, bool inverse) {
  if (d.caption == nullptr || d.caption[0] == '\0') return;
  DrawLabelBox(g.y - g.p - 4, g.x, g.y - 2, g.x + gfx::TextWidth(d.caption) + 8, 2, 4, d.caption,
               inverse ? 0 : FaceColour, inverse ? FaceColour : c);
}

void DrawList(const WindowRecord& window, const ControlRecord& control) {
  ListBoxData& d = List(control);
  HidePointer();
  gfx::SetLineStyle(gfx::SolidLn, 0xFFFF, 1);
  gfx::SetTextStyle(gfx::DefaultFont, gfx::HorizDir, 1);
  // Measured and stored before Geometry is called, which reads both values.
  d.rowTextHeight = static_cast<int8_t>(gfx::TextHeight("H"));
  d.rowPitch = static_cast<int8_t>(d.rowTextHeight * 4 / 3);
  const ListGeometry g = Geometry(window, control);
  if (control.flags & Hidden) {
    // The area reaches above and to the right of the list box to take in the caption and the
    // scroll column.
    if ((control.flags & KeepArea) == 0)
      FillBox(FaceColour, g.x, g.y - 15, g.x + g.w + 17, g.y + g.h);
    ShowPointer();
    return;
  }
  const int c = FrameColourOf(control);
  const int scrollColour = IsEnabled(control) ? 7 : FaceColour;
  gfx::SetColor(c);
  gfx::Rectangle(g.x, g.y, g.x + g.w, g.y + g.h);
  FillBox(scrollColour, g.x + g.w, g.y, g.x + g.w + 17, g.y + g.h);
  gfx::SetColor(c);
  gfx::Rectangle(g.x + g.w, g.y, g.x + g.w + 17, g.y + g.h);
  DrawArrowBox(g.x + g.w, g.y, kUpArrowGlyph, c);
  DrawArrowBox(g.x + g.w, g.y + g.h - 14, kDownArrowGlyph, c);
  gfx::SetTextJustify(gfx::LeftText, gfx::TopText);
  gfx::SetColor(c);
  for (int j = 0; j < d.visibleRows && d.top + j < d.count; ++j) {
    gfx::OutTextXY(g.x + 5, g.y + j * g.p + 5, ItemAt(d, d.top + j));
  }
  DrawCaption(g, d, c, false);
  // A disabled list shows no cursor.
  if (IsEnabled(control)) DrawCursor(g, d, CursorUnfocused);
  ShowPointer();
}

// resultExtra is the row within the visible part, not the item index; the index is top plus this
// row. resultCode names the focused control, so the list is expected to have the focus.
void SetMoved(WindowRecord& window, const ListBoxData& d) {
  window.resultKind = ListMoved;
  window.resultCode = window.focus;
  window.resultExtra = d.cursorRow;
}

void SetAtLimit(WindowRecord& window, const ListBoxData& d) {
  window.resultKind = AtLimit;
  window.resultCode = window.focus;
  window.resultExtra = d.cursorRow;
}

// Moves the cursor while there is a row above it, then scrolls the list under it, and at the first
// item reports AtLimit without drawing.
void CursorUp(WindowRecord& window, const ControlRecord& control) {
  ListBoxData& d = List(control);
  const ListGeometry g = Geometry(window, control);
  if (d.cursorRow > 0) {
    DrawCursor(g, d, CursorErased);
    --d.cursorRow;
    DrawCursor(g, d, CursorFocused);
  } else if (d.top > 0) {
    // The cursor is erased before the pixels move, or its frame would be scrolled along with the
    // text. Row 0 is then drawn new, because the scroll leaves the old picture there.
    DrawCursor(g, d, CursorErased);
    --d.top;
    ScrollAreaDown(g.x, g.y + 4, g.w, g.p * (d.visibleRows - 1), g.p);
    HidePointer();
    DrawRow(g, d, 0, false);
    ShowPointer();
    DrawCursor(g, d, CursorFocused);
  } else {
    SetAtLimit(window, d);
    return;
  }
  SetMoved(window, d);
}

// With 5 visible rows and 8 items, row 4 at top 0 scrolls to top 1 and the cursor is on item 5.
// The limit is the last item, even if it lies above the last visible row; an empty list is at its
// limit at once.
void CursorDown(WindowRecord& window, const ControlRecord& control) {
  ListBoxData& d = List(control);
  const ListGeometry g = Geometry(window, control);
  if (d.cursorRow + 1 < d.visibleRows && d.top + d.cursorRow + 1 < d.count) {
    DrawCursor(g, d, CursorErased);
    ++d.cursorRow;
    DrawCursor(g, d, CursorFocused);
  } else if (d.top + d.cursorRow + 1 >= d.count) {
    SetAtLimit(window, d);
    return;
  } else {
    DrawCursor(g, d, CursorErased);
    ++d.top;
    ScrollAreaUp(g.x, g.y + g.p + 5, g.w, g.p * (d.visibleRows - 1), g.p);
    HidePointer();
    DrawRow(g, d, d.visibleRows - 1, false);
    ShowPointer();
    DrawCursor(g, d, CursorFocused);
  }
  SetMoved(window, d);
}

// The borders belong to no part, except the line between list and scroll column, which counts as
// the list. With a width of 100, offsets 1 to 100 are the list and 101 to 116 the column. A
// disabled list has no parts, so presses pass it by.
int16_t Part(const WindowRecord& window, const ControlRecord& control) {
  if (!IsEnabled(control)) return Outside;
  const ListGeometry g = Geometry(window, control);
  if (!StrictlyBetween(MouseY, g.y, g.y + g.h)) return Outside;
  if (StrictlyBetween(MouseX, g.x, g.x + g.w + 1)) return InList;
  if (!StrictlyBetween(MouseX, g.x + g.w, g.x + g.w + 17)) return Outside;
  if (MouseY > g.y + g.h - 14) return OnLowerArrow;
  if (MouseY < g.y + 14) return OnUpperArrow;
  return InScrollColumn;
}

// Consumed keeps the event loop waiting, so the moves during a gesture are drawn but not reported;
// the owner gets one ListMoved on release.
int16_t ListMouse(WindowRecord& window, ControlRecord& control) {
  ListBoxData& d = List(control);
  const ListGeometry g = Geometry(window, control);
  const int16_t part = Part(window, control);
  if (MouseEvent == RightDown) return Ignored;
  if (MouseEvent == DoubleDown && part == InList) {
    SetCommand(window, d.code);
    return Done;
  }
  // The release ends the gesture wherever the pointer is, also outside the list.
  if (MouseEvent == LeftUp && ListDragging) {
    SetMoved(window, d);
    ListDragging = false;
    return Done;
  }
  if (MouseEvent == LeftDown) {
    if (part == InList) {
      ListDragging = true;
    } else if (part == InScrollColumn) {
      ListDragging = false;
      return Consumed;
    } else {
      ListDragging = false;
      return Ignored;
    }
  }
  if (MouseEvent == LeftHeld && (part == OnLowerArrow || part == OnUpperArrow)) {
    // Makes the release report ListMoved, as after a drag in the list.
    ListDragging = true;
    if (part == OnLowerArrow) {
      CursorDown(window, control);
    } else {
      CursorUp(window, control);
    }
    WaitTicks(Ticks(), 1);  // about one row per tick while held
    return Consumed;
  }

  // Without a gesture of its own the list takes only what lands in it: a press or a release
  // beside it, even level with the cursor row, is the window's.
  if (!ListDragging && part != InList) return Ignored;
  // With a pitch of 10, offsets 5 to 14 from the top edge give row 0 and 15 to 24 row 1. Smaller
  // offsets, and positions above the list, give a negative row.
  const int r = (MouseY - g.y + 5) / g.p - 1;
  const bool dragging = ListDragging && (MouseEvent == LeftDragging || MouseEvent == LeftHeld);
  if (r == d.cursorRow) return Consumed;
  // A row past the last item counts as below the list, also when the list is scrolled.
  if (d.top + r >= d.count || r >= d.visibleRows) {
    // Dragging past the end scrolls one row per event, but a plain press on the blank space below
    // the last item is left to the window.
    if (!dragging) return Ignored;
    CursorDown(window, control);
    return Consumed;
  }
  if (r < 0) {
    if (!dragging) return Ignored;
    CursorUp(window, control);
    return Consumed;
  }
  // Mere pointer movement over the list does not move the cursor.
  if (!ListDragging) return Ignored;
  DrawCursor(g, d, CursorErased);
  d.cursorRow = static_cast<int16_t>(r);
  DrawCursor(g, d, CursorFocused);
  return Consumed;
}

}  // namespace

int16_t ListBoxHandler(WindowRecord& window, ControlRecord& control, int message) {
  ListBoxData& d = List(control);
  switch (message) {
    case Draw:
      DrawList(window, control);
      return NotApplicable;
    case Focus: {
      const ListGeometry g = Geometry(window, control);
      DrawCaption(g, d, FrameColourOf(control), true);
      DrawCursor(g, d, CursorFocused);
      // The event loop sets the kind and code of FocusMoved but not the extra value, so the owner
      // finds the cursor row there.
      window.resultExtra = d.cursorRow;
      return NotApplicable;
    }
    case Leave:
      if (IsEnabled(control)) {
        const ListGeometry g = Geometry(window, control);
        DrawCaption(g, d, FrameColourOf(control), false);
        DrawCursor(g, d, CursorUnfocused);
      }
      return NotApplicable;
    case Redraw: {
      const ListGeometry g = Geometry(window, control);
      HidePointer();
      // DrawList writes the items without a background, so the old texts have to be cleared first.
      FillBox(FaceColour, g.x + 1, g.y + 1, g.x + g.w - 1, g.y + g.h - 1);
      DrawList(window, control);
      ShowPointer();
      return NotApplicable;
    }
    case HitTest:
      return Part(window, control);
    // The arrow keys answer Done also at the limit, so that the owner sees AtLimit. Keys the list
    // has no use for go on to tab movement and hot keys.
    case Key: {
      const uint8_t character = static_cast<uint8_t>(CurrentKey & 0xFF);
      const uint8_t scan = static_cast<uint8_t>(CurrentKey >> 8);
      if (character == 0 && scan == platform::kScanUp) {
        CursorUp(window, control);
        return Done;
      }
      if (character == 0 && scan == platform::kScanDown) {
        CursorDown(window, control);
        return Done;
      }
      if (character == 13) {
        SetCommand(window, d.code);
        return Done;
      }
      return Ignored;
    }
    case Mouse:
      return ListMouse(window, control);
    default:
      return NotApplicable;
  }
}

}  // namespace toolkit
