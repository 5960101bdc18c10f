// The one-line edit field and the caret.
#include "platform/graphics.h"
#include "platform/key_words.h"
#include "toolkit/controls.h"
#include "toolkit/event_loop.h"
#include "toolkit/mouse_keyboard.h"
#include "toolkit/text_utils.h"
#include "toolkit/window_drawing.h"

namespace toolkit {

// Set by the Focus message and cleared by the first character, extended key or left press the
// field handles. While it is set the caret stands at 0, and a typed character replaces the whole
// text instead of being inserted.
bool EditFresh = false;
int16_t CaretX = 0;
int16_t CaretY = 0;

// Draws and erases with the same two lines: black while CaretVisible is set, face colour
// otherwise. To erase, a caller clears CaretVisible and calls this while CaretEnabled is still set
// and CaretX still holds the old place.
void DrawCaret() {
  if (!CaretEnabled) return;
  HidePointer();
  gfx::SetLineStyle(gfx::SolidLn, 0xFFFF, 1);
  gfx::SetColor(CaretVisible ? 0 : FaceColour);
  gfx::Line(CaretX, CaretY, CaretX + 7, CaretY);
  gfx::Line(CaretX, CaretY + 1, CaretX + 7, CaretY + 1);
  ShowPointer();
}

namespace {

constexpr int kNoBackground = -1;
constexpr int kUnderlineColour = 7;

EditFieldData& Field(const ControlRecord& control) {
  return *static_cast<EditFieldData*>(control.data);
}

struct FieldBox {
  int x, y, x1, y1, x2, y2;
};

// The control's position is the lower left corner, so the box grows upwards. Its width follows the
// text including trailing blanks: 10 characters of 8 pixels give 88. Setting the text style here
// also prepares the font for the drawing that follows.
FieldBox Box(const WindowRecord& window, const ControlRecord& control) {
  const int x = ControlX(window, control), y = ControlY(window, control);
  gfx::SetTextStyle(gfx::DefaultFont, gfx::HorizDir, 1);
  const int th = gfx::TextHeight("H");
  return FieldBox{x, y, x, y - th - 8, x + gfx::TextWidth(Field(control).buffer) + 8, y};
}

void DrawField(const WindowRecord& window, const ControlRecord& control, int background,
               int foreground, bool trim) {
  const EditFieldData& d = Field(control);
  const FieldBox b = Box(window, control);
  HidePointer();
  gfx::SetLineStyle(gfx::SolidLn, 0xFFFF, 1);
  if (control.flags & Hidden) {
    if ((control.flags & KeepArea) == 0) {
      FillBox(FaceColour, b.x1, b.y1, b.x2, b.y2);
    }
    ShowPointer();
    return;
  }
  int right = b.x2;
  if (trim) {
    // Trailing blanks are left out of the fill, 8 pixels apiece: a text ending in two blanks ends
    // its background 16 pixels earlier.
    for (int i = TextLength(d.buffer) - 1; i >= 0 && d.buffer[i] == ' '; --i) right -= 8;
  }
  if (background != kNoBackground) {
    // The inset keeps the fill off the frame and, by ending at y - 3, off the underline at y - 2.
    FillBox(background, b.x1 + 4, b.y1 + 3, right - 4, b.y2 - 3);
  }
  gfx::SetTextJustify(gfx::LeftText, gfx::BottomText);
  gfx::SetColor(foreground);
  gfx::OutTextXY(b.x + 4, b.y - 4, d.buffer);
  if (d.style & kEditFramed) {
    gfx::SetColor(0);
    gfx::Rectangle(b.x1, b.y1, b.x2, b.y2);
  }
  if (d.style & kEditUnderlined) {
    gfx::SetColor(kUnderlineColour);
    gfx::Line(b.x + 4, b.y - 2, b.x2 - 4, b.y - 2);
  }
  ShowPointer();
}

void DrawPlain(const WindowRecord& window, const ControlRecord& control) {
  DrawField(window, control, FaceColour, 0, false);
}

// Repaints the text from one index on, counting 8 pixels per character: index 3 starts 28 pixels
// right of the box edge.
void RedrawFrom(const WindowRecord& window, const ControlRecord& control, int from) {
  const EditFieldData& d = Field(control);
  const FieldBox b = Box(window, control);
  const int n = TextLength(d.buffer);
  HidePointer();
  FillBox(FaceColour, b.x + 4 + 8 * from, b.y - 4 - gfx::TextHeight("H"), b.x + 4 + 8 * n, b.y - 4);
  gfx::SetTextJustify(gfx::LeftText, gfx::BottomText);
  gfx::SetColor(0);
  gfx::OutTextXY(b.x + 4 + 8 * from, b.y - 4, d.buffer + from);
  DrawCaret();  // the fill took the caret's upper line with it
  ShowPointer();
}

// Keeps CaretX and d.caret in step: going from 2 to 5 adds 24 pixels. The erase has to come before
// CaretX changes, or the old caret would stay on the screen.
void MoveCaret(EditFieldData& d, int to) {
  CaretVisible = false;
  DrawCaret();
  CaretX = static_cast<int16_t>(CaretX + 8 * (to - d.caret));
  d.caret = static_cast<int16_t>(to);
  CaretVisible = true;
  DrawCaret();
}

void HideCaret() {
  CaretVisible = false;
  DrawCaret();
  CaretEnabled = false;
}

void DeleteAt(const WindowRecord& window, const ControlRecord& control, int at) {
  ShiftText(Field(control).buffer + at, ShiftLeft);
  RedrawFrom(window, control, at);
}

// Answers Ignored for keys that HandleKey should go on with, such as Enter, Tab, Escape, or Left
// and Right at the ends of the text.
int16_t EditKey(const WindowRecord& window, const ControlRecord& control) {
  EditFieldData& d = Field(control);
  const int n = TextLength(d.buffer);
  const uint8_t character = static_cast<uint8_t>(CurrentKey & 0xFF);
  const uint8_t scan = static_cast<uint8_t>(CurrentKey >> 8);
  const int i = d.caret;

  if (character == 13 || character == 9 || character == 27) {
    HideCaret();
    return Ignored;
  }
  if (character != 0) {
    // Backspace on a fresh field also clears the whole text; the caret is at 0 then, so nothing
    // further is deleted.
    if (EditFresh) {
      BlankText(d.buffer, ' ', n + 1);
      EditFresh = false;
      DrawPlain(window, control);
    }
    if (character == 8) {
      if (i > 0) {
        DeleteAt(window, control, i - 1);
        MoveCaret(d, i - 1);
      }
      return Consumed;
    }
    // With no characters, buffer[0] is the terminator and must not be overwritten.
    if (n == 0) return Consumed;
    ShiftText(d.buffer + i, ShiftRight);
    d.buffer[i] = static_cast<char>(character);
    RedrawFrom(window, control, i);
    // The caret stops on the last character: with 10 characters it stays at 9 and further typing
    // goes in there.
    if (i < n - 1) MoveCaret(d, i + 1);
    return Consumed;
  }

  // An extended key keeps the old text for editing and just takes away its inverse look.
  if (EditFresh) {
    DrawPlain(window, control);
    EditFresh = false;
  }
  switch (scan) {
    case platform::kScanRight:
      if (i < n - 1) {
        MoveCaret(d, i + 1);
        return Consumed;
      }
      return Ignored;
    case platform::kScanLeft:
      if (i > 0) {
        MoveCaret(d, i - 1);
        return Consumed;
      }
      return Ignored;
    case platform::kScanHome:
      MoveCaret(d, 0);
      return Consumed;
    // Goes one past the last nonblank character, or onto the final character if that is not blank.
    // "AB" followed by three blanks gives 2; a blank text gives 0.
    case platform::kScanEnd: {
      int end = 0;
      if (n > 0 && d.buffer[n - 1] != ' ') {
        end = n - 1;
      } else {
        for (int k = n - 1; k >= 0; --k) {
          if (d.buffer[k] != ' ') {
            end = k + 1;
            break;
          }
        }
      }
      MoveCaret(d, end);
      return Consumed;
    }
    case platform::kScanDelete:
      if (i < n) DeleteAt(window, control, i);
      return Consumed;
    case platform::kScanUp:
      // HandleKey reads CurrentKey again after this answer, so the changed key moves the focus to
      // the previous tab stop.
      CurrentKey = platform::kKeyShiftTab;
      return Ignored;
    case platform::kScanDown:
      CurrentKey = platform::kKeyTab;
      return Ignored;
    default:
      return Ignored;
  }
}

int16_t EditMouse(const WindowRecord& window, const ControlRecord& control) {
  if (MouseEvent == LeftDragging) return Ignored;
  EditFieldData& d = Field(control);
  const FieldBox b = Box(window, control);
  const bool onField = StrictlyBetween(MouseX, b.x1, b.x2) && StrictlyBetween(MouseY, b.y1, b.y2);
  if (!onField) return Ignored;
  if (MouseEvent == LeftDown) {
    if (EditFresh) {
      DrawPlain(window, control);
      EditFresh = false;
    }
    // A press 30 pixels right of the box edge gives 26 / 8 = 3. The last pixels before the right
    // edge give the text length, which is pulled back to the final character; an empty text would
    // then give -1, hence the second test.
    int to = (MouseX - b.x - 4) / 8;
    if (to == d.length) --to;
    if (to < 0) to = 0;
    MoveCaret(d, to);
  }
  return Consumed;
}

}  // namespace

int16_t EditFieldHandler(WindowRecord& window, ControlRecord& control, int message) {
  EditFieldData& d = Field(control);
  switch (message) {
    case Draw:
      DrawField(window, control, kNoBackground, 0, false);
      return NotApplicable;
    case Redraw:
      DrawPlain(window, control);
      return NotApplicable;
    // CaretX and d.caret must both start at the first character, because MoveCaret works with
    // differences. A text that is not blank is shown white on black until the first edit.
    case Focus: {
      const FieldBox b = Box(window, control);
      CaretX = static_cast<int16_t>(b.x + 4);
      CaretY = static_cast<int16_t>(b.y - 4);
      CaretEnabled = true;
      CaretVisible = true;
      DrawCaret();
      d.length = static_cast<int16_t>(TextLength(d.buffer));
      d.caret = 0;
      if (!IsBlank(d.buffer)) DrawField(window, control, 0, 15, true);
      EditFresh = true;
      return NotApplicable;
    }
    case Leave:
      HideCaret();
      DrawPlain(window, control);
      return NotApplicable;
    case HitTest: {
      const FieldBox b = Box(window, control);
      return (control.flags & Enabled) && StrictlyBetween(MouseX, b.x1, b.x2) &&
                     StrictlyBetween(MouseY, b.y1, b.y2)
                 ? 1
                 : 0;
    }
    case Mouse:
      return EditMouse(window, control);
    case Key:
      return EditKey(window, control);
    default:
      return NotApplicable;
  }
}

}  // namespace toolkit
