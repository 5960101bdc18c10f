// Menu titles in the window's menu bar, with their pull-down lists or a direct command, and the
// service that marks menu items checked or disabled.
#include "platform/graphics.h"
#include "platform/key_words.h"
#include "toolkit/controls.h"
#include "toolkit/event_loop.h"
#include "toolkit/mouse_keyboard.h"
#include "toolkit/text_utils.h"
#include "toolkit/window_drawing.h"

namespace toolkit {

// Screen rectangle of the list drawn last, written by Open. It isn't cleared when the list closes,
// so its values mean something only while OpenPullDown is set.
PullDownRect PullDown{0, 0, 0, 0};
// The menu whose list is on screen, or null. It is compared by address, which lets Close tell its
// own list from that of another title.
const MenuData* OpenPullDown = nullptr;

namespace {

// The cast is unchecked: control.data must point to a MenuData in every control that uses this
// handler.
MenuData& Menu(const ControlRecord& control) {
  return *static_cast<MenuData*>(control.data);
}

// A null item list counts as direct even without the flag, so Open and MenuKey, which walk the
// items, aren't reached with a null pointer.
bool IsDirect(const MenuData& m) {
  return (m.menuFlags & kMenuDirectCommand) != 0 || m.items == nullptr;
}

// Sets the text style before measuring, so drawing and hit testing get the same row height
// whatever was drawn before. The style stays changed afterwards.
int TextHeightNow() {
  gfx::SetTextStyle(gfx::DefaultFont, gfx::HorizDir, 1);
  return gfx::TextHeight("H");
}

void DrawTitleBox(const WindowRecord& window, const ControlRecord& control, int background,
                  int foreground) {
  const MenuData& m = Menu(control);
  const int x = ControlX(window, control);
  const int tw = gfx::TextWidth(m.title);
  DrawLabelBox(window.top + 22, x - 4, window.top + 34, x + tw + 4, 2, 4, m.title, background,
               foreground);
}

void DrawTitleNormal(const WindowRecord& window, const ControlRecord& control) {
  DrawTitleBox(window, control, MenuBarColour,
               (control.flags & Enabled) ? TextColour : DisabledTextColour);
}

int DropTop(const WindowRecord& window) {
  return window.top + 36;
}

// Bands are t + 4 high: with t = 8 and window.top = 0, item 2 covers 60 to 72. Left and right
// edges stay one pixel inside the frame that Open draws. The disabled colour is set last, so it
// also wins on a highlighted item.
void DrawItem(const WindowRecord& window, const ControlRecord& control, int index,
              bool highlighted) {
  const MenuData& m = Menu(control);
  const MenuItem& item = m.items[index];
  const int x = ControlX(window, control);
  const int t = TextHeightNow();
  const int bandTop = DropTop(window) + index * (t + 4);
  int background = highlighted ? HighlightColour : ItemColour;
  int foreground = highlighted ? ItemColour : TextColour;
  if (item.itemFlags & kMenuItemDisabled) foreground = DisabledTextColour;
  DrawLabelBox(bandTop, x - 3, bandTop + t + 4, x + m.dropWidth - 5, 2, 4, item.text, background,
               foreground);
}

void Unhighlight(const WindowRecord& window, const ControlRecord& control) {
  MenuData& m = Menu(control);
  if (m.highlighted != kNoHighlight) DrawItem(window, control, m.highlighted, false);
  m.highlighted = kNoHighlight;
}

// Repaints the old item before the new one, so one band at most looks selected. The index isn't
// checked here: callers must pass an existing item of the open list.
void Highlight(const WindowRecord& window, const ControlRecord& control, int index) {
  MenuData& m = Menu(control);
  if (m.highlighted != kNoHighlight && m.highlighted != index) {
    DrawItem(window, control, m.highlighted, false);
  }
  m.highlighted = static_cast<uint8_t>(index);
  DrawItem(window, control, index, true);
}

// Walks the items twice, first to size the rectangle, which must be known before the screen is
// saved, then to draw them and set lastItem. Three items whose longest text has 12 characters
// give, with t = 8, a list 96 wide and 36 high.
void Open(const WindowRecord& window, const ControlRecord& control) {
  MenuData& m = Menu(control);
  const int x = ControlX(window, control);
  const int t = TextHeightNow();
  int count = 0;
  int longest = 0;
  for (const MenuItem* item = m.items; item->itemFlags != kMenuItemEnd; ++item) {
    const int length = TextLength(item->text);
    if (length > longest) longest = length;
    ++count;
  }
  m.dropWidth = static_cast<int16_t>(8 * longest);
  m.dropHeight = static_cast<int16_t>(count * (t + 4));
  const int top = DropTop(window), left = x - 4;
  PullDown = PullDownRect{static_cast<int16_t>(top), static_cast<int16_t>(left),
                          static_cast<int16_t>(top + m.dropHeight),
                          static_cast<int16_t>(left + m.dropWidth)};
  // The pointer has to be off before the save, or its image would be stored and later put back
  // with the background.
  HidePointer();
  SaveScreenArea(top - 1, left, m.dropHeight, m.dropWidth);
  m.highlighted = kNoHighlight;
  m.lastItem = -1;
  for (int i = 0; m.items[i].itemFlags != kMenuItemEnd; ++i) {
    DrawItem(window, control, i, false);
    m.lastItem = static_cast<int8_t>(i);
  }
  // lastItem + 1 equals count, so dropHeight ends with the value used for the save. Close depends
  // on that to restore an area of the same size.
  const int bandEnd = top + (m.lastItem + 1) * (t + 4);
  gfx::SetLineStyle(gfx::SolidLn, 0xFFFF, 1);
  gfx::SetColor(DropFrameColour);
  gfx::Rectangle(left, top - 1, left + m.dropWidth, bandEnd + 1);
  m.dropHeight = static_cast<int16_t>(bandEnd - top);
  DrawTitleBox(window, control, HighlightColour, ItemColour);
  OpenPullDown = &m;
  ShowPointer();
}

// Restoring only what is open: after a choice the owner may have used the single save slot
// for something else before the title loses the focus.
void Close(const ControlRecord& control) {
  const MenuData& m = Menu(control);
  if (OpenPullDown != &m) return;
  // Cleared at the first close, so the second one, when Leave follows Choose, returns early and
  // doesn't restore again.
  OpenPullDown = nullptr;
  RestoreScreenArea(PullDown.top - 1, PullDown.left, m.dropHeight, m.dropWidth);
}

// Doesn't look at the item's flags: each caller must have turned disabled items away first.
void Choose(WindowRecord& window, const ControlRecord& control, int index) {
  SetCommand(window, Menu(control).items[index].code);
  Close(control);
  DrawTitleNormal(window, control);
}

// The underlined letter of an item text, upper-cased; 0 without one.
int HotLetter(const char* text) {
  // Takes the letter after the first '&', so "Save &as" gives 'A'. A '&' at the very end gives 0.
  int amp = FindChar(text, '&');
  if (amp == kNotFound || text[amp + 1] == '\0') return 0;
  return static_cast<uint8_t>(UpperLetter(text[amp + 1]));
}

// Needs a list opened by Open, which sets lastItem and highlighted. Consumed keeps the list up;
// the paths returning Done have closed it first.
int16_t MenuKey(WindowRecord& window, ControlRecord& control) {
  MenuData& m = Menu(control);
  const uint8_t character = static_cast<uint8_t>(CurrentKey & 0xFF);
  const uint8_t scan = static_cast<uint8_t>(CurrentKey >> 8);
  const int last = m.lastItem;
  if (character == 0 && (scan == platform::kScanDown || scan == platform::kScanUp)) {
    // Movement wraps: with last = 3, Down from 3 goes to 0 and Up from 0 goes to 3. Disabled items
    // are stepped on as well and are refused only on Enter.
    int next;
    if (m.highlighted == kNoHighlight) {
      next = scan == platform::kScanDown ? 0 : last;
    } else if (scan == platform::kScanDown) {
      next = m.highlighted >= last ? 0 : m.highlighted + 1;
    } else {
      next = m.highlighted == 0 ? last : m.highlighted - 1;
    }
    if (next >= 0) Highlight(window, control, next);
    return Consumed;
  }
  // Right and Left close the list and leave only a resultKind for the caller; moving to the
  // neighbouring title isn't done here.
  if (character == 0 && scan == platform::kScanRight) {
    Close(control);
    window.resultKind = NextMenu;
    return Done;
  }
  if (character == 0 && scan == platform::kScanLeft) {
    Close(control);
    window.resultKind = PreviousMenu;
    return Done;
  }
  if (character == 13) {
    if (m.highlighted == kNoHighlight) return Consumed;
    if (m.items[m.highlighted].itemFlags & kMenuItemDisabled) return Consumed;
    Choose(window, control, m.highlighted);
    return Done;
  }
  // Esc reports command code 0 in place of an item's code.
  if (character == 27) {
    SetCommand(window, 0);
    Close(control);
    return Done;
  }
  int k = character != 0 ? static_cast<uint8_t>(UpperLetter(static_cast<char>(character))) : scan;
  // Alt with a letter picks that letter's item, as menus elsewhere take it.
  if (const char letter = platform::AltLetter(CurrentKey)) k = letter;
  // Only items with no flag set answer to their letter, and the first match wins when two share
  // one.
  for (int i = 0; i <= last; ++i) {
    if (m.items[i].itemFlags == 0 && HotLetter(m.items[i].text) == k) {
      Choose(window, control, i);
      return Done;
    }
  }
  ErrorBeep();
  return Consumed;
}

bool OnTitle(const WindowRecord& window, const ControlRecord& control) {
  const int x = ControlX(window, control), y = ControlY(window, control);
  const int tw = gfx::TextWidth(Menu(control).title);
  const int t = TextHeightNow();
  return StrictlyBetween(MouseX, x - 4, x + tw + 2) && StrictlyBetween(MouseY, y - t - 4, y + 2);
}

int16_t MenuMouse(WindowRecord& window, ControlRecord& control) {
  MenuData& m = Menu(control);
  if (IsDirect(m)) {
    SetCommand(window, m.directCode);
    return Done;
  }
  // Releasing the button on the title highlights the first item and keeps the list open, so a
  // plain click can be continued with the arrow keys or Enter.
  if (OnTitle(window, control)) {
    if (MouseEvent == LeftUp) {
      Highlight(window, control, 0);
    } else {
      Unhighlight(window, control);
    }
    return Consumed;
  }
  const bool inside = StrictlyBetween(MouseX, PullDown.left - 1, PullDown.right + 1) &&
                      StrictlyBetween(MouseY, PullDown.top - 2, PullDown.bottom + 1);
  if (inside) {
    // A quick second click on another item is still a choice of that item: the double
    // click means nothing in a pull-down.
    if (MouseEvent == LeftDown || MouseEvent == DoubleDown || MouseEvent == LeftDragging) {
      // With top = 36, t = 8 and three items, y = 50 gives row 1. y = 72 gives row 3, past
      // lastItem, and y = 35, the frame's top line, truncates to row 0. Skipping the row already
      // highlighted avoids repainting it during a drag.
      const int row = (MouseY - PullDown.top) / (TextHeightNow() + 4);
      // The frame's bottom line lies below the last band; it selects nothing.
      if (row >= 0 && row <= m.lastItem && row != m.highlighted) Highlight(window, control, row);
      return Consumed;
    }
    // The release chooses the highlighted item, not the row under the pointer; presses and drags
    // keep the two in step. On a disabled item the list stays open.
    if (MouseEvent == LeftUp) {
      if (m.highlighted == kNoHighlight) return Consumed;
      if (m.items[m.highlighted].itemFlags & kMenuItemDisabled) return Consumed;
      Choose(window, control, m.highlighted);
      return Done;
    }
    return Consumed;
  }
  if (MouseEvent == LeftUp) {
    Close(control);
    SetCommand(window, 0);
    return Done;
  }
  // A press outside closes the list just as a release does, but returns DoneRetarget, so the
  // caller can tell the two apart.
  if (MouseEvent == LeftDown) {
    Close(control);
    SetCommand(window, 0);
    return DoneRetarget;
  }
  // Dragging out only drops the highlight; coming back in selects a row again.
  if (MouseEvent == LeftDragging) Unhighlight(window, control);
  return Consumed;
}

}  // namespace

// Does nothing unless this very control's list is open and has an item.
void HighlightFirstMenuItem(WindowRecord& window, ControlRecord& control) {
  if (OpenPullDown == &Menu(control) && Menu(control).lastItem >= 0) Highlight(window, control, 0);
}

// Focus opens the list, Key and Mouse work on it, and Leave closes it and repaints the title that
// Open had highlighted. A direct title answers Focus with Done and opens nothing; its command is
// set by the Mouse message.
int16_t MenuTitleHandler(WindowRecord& window, ControlRecord& control, int message) {
  MenuData& m = Menu(control);
  switch (message) {
    case Draw:
    case Redraw:
      DrawTitleNormal(window, control);
      return NotApplicable;
    case Leave:
      if (!IsDirect(m)) Close(control);
      DrawTitleNormal(window, control);
      return NotApplicable;
    case Focus:
      if (IsDirect(m)) return Done;
      Open(window, control);
      return NotApplicable;
    case HitTest:
      return (control.flags & Enabled) && OnTitle(window, control) ? 1 : 0;
    case Key:
      if (IsDirect(m)) return Ignored;
      return MenuKey(window, control);
    case Mouse:
      return MenuMouse(window, control);
    default:
      return NotApplicable;
  }
}

// Replaces the whole flag set, so passing kMenuItemChecked alone also enables a disabled item.
// Every item with the code is changed, not just the first. flags must not be kMenuItemEnd, which
// would cut the list short at that item.
void SetMenuItemFlags(MenuItem* items, int code, uint8_t flags) {
  for (MenuItem* item = items; item->itemFlags != kMenuItemEnd; ++item) {
    if (item->code != code) continue;
    item->itemFlags = flags;
    if (item->text != nullptr && item->text[0] != '\0') {
      // The second character of an item text is the check mark's column, so texts must be writable
      // and keep that place free.
      item->text[1] = (flags & kMenuItemChecked) ? static_cast<char>(kCheckMark) : ' ';
    }
  }
}

}  // namespace toolkit
