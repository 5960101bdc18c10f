// Push, latching and repeat buttons, and the common raised/pressed button drawing.
#include <cstring>

#include "platform/graphics.h"
#include "toolkit/controls.h"
#include "toolkit/event_loop.h"
#include "toolkit/mouse_keyboard.h"
#include "toolkit/text_utils.h"
#include "toolkit/window_drawing.h"

namespace toolkit {

// The pair is shared by the repeat buttons rather than kept per control. A press stores its tick
// and arms the delay; the first held message that comes 15 ticks or more later disarms it.
bool RepeatArmed = false;
uint32_t RepeatPressTime = 0;

namespace {

// The cast is unchecked, so the control must be of a kind whose data is a ButtonData; code that
// walks a mixed table has to test the kind first.
ButtonData& Button(const ControlRecord& control) {
  return *static_cast<ButtonData*>(control.data);
}

// The area reaches 2 pixels past the button's size on each side, up to the frame that DrawButton
// puts there.
bool OnButton(const WindowRecord& window, const ControlRecord& control) {
  const int x = ControlX(window, control), y = ControlY(window, control);
  const ButtonData& b = Button(control);
  return StrictlyBetween(MouseX, x - 2, x + b.width + 2) &&
         StrictlyBetween(MouseY, y - 2, y + b.height + 2);
}

void DrawStyle(const WindowRecord& window, const ControlRecord& control, int style) {
  DrawButton(control, ControlX(window, control), ControlY(window, control), style);
}

}  // namespace

// Drawing also records: b.state becomes 1 for a pressed picture and 0 for a raised one, and the
// mouse code reads it back to learn what is on screen. A hidden button leaves the state as it was.
void DrawButton(const ControlRecord& control, int x, int y, int style) {
  ButtonData& b = Button(control);
  const int w = b.width, h = b.height;
  HidePointer();
  gfx::SetLineStyle(gfx::SolidLn, 0xFFFF, 1);
  if (control.flags & Hidden) {
    // Clears out to 3 pixels, the reach of the bold frame, unless KeepArea asks for the background
    // to stay. The pointer is shown again before the early return to match HidePointer above.
    if ((control.flags & KeepArea) == 0) FillBox(FaceColour, x - 3, y - 3, x + w + 3, y + h + 3);
    ShowPointer();
    return;
  }
  const bool bold = style & StyleBold;
  const bool pressed = style & StylePressed;
  gfx::SetColor(ButtonFrameColour);
  gfx::Rectangle(x - 2, y - 2, x + w + 2, y + h + 2);
  // Without bold the outer frame is still drawn, in the face colour, which wipes a bold frame left
  // from an earlier drawing.
  gfx::SetColor(bold ? ButtonFrameColour : FaceColour);
  gfx::Rectangle(x - 3, y - 3, x + w + 3, y + h + 3);
  const int r = bold ? 3 : 2;  // rounded corners on the outermost drawn frame
  gfx::PutPixel(x - r, y - r, FaceColour);
  gfx::PutPixel(x + w + r, y - r, FaceColour);
  gfx::PutPixel(x - r, y + h + r, FaceColour);
  gfx::PutPixel(x + w + r, y + h + r, FaceColour);

  int face = ButtonFaceColour;
  if (pressed) face = (style & StyleLatched) ? ButtonLatchedColour : ButtonPressedColour;
  FillBox(face, x - 1, y - 1, x + w + 1, y + h + 1);

  int labelColour;
  int cx, cy;
  if (pressed) {
    DrawLine(x - 1, y - 1, x + w + 1, y - 1, ShadowColour);
    DrawLine(x - 1, y - 1, x - 1, y + h + 1, ShadowColour);
    labelColour = ButtonTextColour;
    b.state = 1;
    // The pressed label sits 2 pixels right of and 1 below the raised one. With x = 100, y = 50, w
    // = 60 and h = 16 the centre is 132, 60 here and 130, 59 when raised.
    cx = x + w / 2 + 2;
    cy = y + h / 2 + 2;
  } else {
    DrawLine(x, y, x + w, y, BevelLightColour);
    DrawLine(x, y, x, y + h, BevelLightColour);
    DrawLine(x - 1, y - 1, x + w + 1, y - 1, BevelLightColour);
    DrawLine(x - 1, y - 1, x - 1, y + h + 1, BevelLightColour);
    DrawLine(x + w, y + h, x, y + h, ShadowColour);
    DrawLine(x + w, y + h, x + w, y, ShadowColour);
    DrawLine(x + w + 1, y + h + 1, x - 1, y + h + 1, ShadowColour);
    DrawLine(x + w + 1, y + h + 1, x + w + 1, y - 1, ShadowColour);
    labelColour = (control.flags & Enabled) ? ButtonTextColour : ButtonDisabledTextColour;
    b.state = 0;
    cx = x + w / 2;
    cy = y + h / 2 + 1;
  }

  // The label closes up over its '&'; a second string of blanks with '_' at the hot letter
  // underlines it.
  char label[256];
  // Works on a copy, because removing the '&' must not change the control's own text. A null label
  // is drawn as an empty one.
  CopyText(label, b.label != nullptr ? b.label : "");
  const int hot = FindChar(label, '&');
  if (hot != kNotFound) {
    // The ranges overlap, hence memmove; the extra byte brings the terminating zero along.
    std::memmove(label + hot, label + hot + 1, std::strlen(label + hot + 1) + 1);
  }
  gfx::SetTextStyle(gfx::DefaultFont, gfx::HorizDir, 1);
  gfx::SetTextJustify(gfx::CenterText, 1);
  gfx::SetColor(labelColour);
  gfx::OutTextXY(cx, cy, label);
  if (hot != kNotFound) {
    char underline[256];
    // Both strings need the same length, since each is centred on cx. "E&xit" gives "Exit" and a
    // blank, '_' and two blanks, so the mark falls under the x.
    const int n = TextLength(label);
    FillChars(underline, ' ', n);
    underline[n] = '\0';
    underline[hot] = '_';
    gfx::OutTextXY(cx, cy + 1, underline);
  }

  if (style & StyleDotted) {
    const int tw = gfx::TextWidth(b.label != nullptr ? b.label : "") + 2;
    const int th = gfx::TextHeight("H") + 2;
    // The right and bottom edges are reckoned from the left and top ones, so an odd size loses no
    // pixel to the halving: tw = 25 runs from cx - 12 to cx + 13.
    DottedRectangle(cx - tw / 2, cy - th / 2, cx - tw / 2 + tw, cy - th / 2 + th, ButtonTextColour);
  }
  ShowPointer();
}

// With the mouse the command goes out on release over the button, not on the press, so the
// operator can still drag off to cancel. Meanwhile b.state tells whether the button is drawn
// pressed.
int16_t PushButtonHandler(WindowRecord& window, ControlRecord& control, int message) {
  ButtonData& b = Button(control);
  switch (message) {
    case Draw:
    case Leave:
    case Redraw:
      DrawStyle(window, control, 0);
      return NotApplicable;
    case Focus:
      DrawStyle(window, control, StyleBold | StyleDotted);
      return NotApplicable;
    case ShowDefault:
      DrawStyle(window, control, StyleBold);
      return NotApplicable;
    case HitTest:
      return (control.flags & Enabled) && OnButton(window, control) ? 1 : 0;
    case Key:
      if ((CurrentKey & 0xFF) != 13) return Ignored;
      DrawStyle(window, control, StylePressed | StyleDotted | StyleBold);
      // A key has no release to wait for, so the pressed picture is held for 3 ticks before the
      // button rises and the command is set.
      WaitTicks(Ticks(), 3);
      DrawStyle(window, control, StyleBold | StyleDotted);
      SetCommand(window, b.code);
      return Done;
    case Mouse:
      if (OnButton(window, control)) {
        if (MouseEvent == LeftUp) {
          DrawStyle(window, control, StyleBold | StyleDotted);
          SetCommand(window, b.code);
          return Done;
        }
        // Dragging back onto the button presses it again, but only while it is drawn raised;
        // otherwise each drag message would repaint it.
        if (MouseEvent == LeftDown || MouseEvent == DoubleDown ||
            (MouseEvent == LeftDragging && b.state == 0)) {
          DrawStyle(window, control, StylePressed | StyleDotted | StyleBold);
          return Consumed;
        }
        return NotApplicable;
      }
      // Dragging off raises the button without a command. That drawing sets b.state to 0, so
      // further drag messages outside fall through to Ignored.
      if (MouseEvent == LeftDragging && b.state == 1) {
        DrawStyle(window, control, StyleBold | StyleDotted);
        return Consumed;
      }
      if (MouseEvent == LeftUp && b.state == 1) DrawStyle(window, control, StyleBold | StyleDotted);
      return Ignored;
    default:
      return NotApplicable;
  }
}

namespace {

int LatchStyle(const ButtonData& b, bool focused) {
  int style = b.state == 1 ? (StylePressed | StyleLatched) : 0;
  if (focused) style |= StyleBold;
  return style;
}

}  // namespace

// The group decides what a press does. Group 1 toggles on its own; from 2 up, pressing one member
// releases the others of that group. Up to 128 the pressed member stays down when pressed again,
// above 128 it comes up and leaves none down: group 5 keeps its choice, group 130 can drop it.
void ActivateLatchButton(WindowRecord& window, ControlRecord& control) {
  ButtonData& b = Button(control);
  if (b.group == 1) {
    // The state has to change before Redraw, because LatchStyle derives the picture from it.
    b.state = b.state == 1 ? 0 : 1;
    LatchButtonHandler(window, control, Redraw);
  } else if (b.group >= 2) {
    for (int i = 0; window.controls[i].kind != EndOfTable; ++i) {
      ControlRecord& member = window.controls[i];
      // Must come before Button(member): the table mixes kinds, and the data of another kind may
      // not be a ButtonData.
      if (member.kind != LatchButton) continue;
      ButtonData& m = Button(member);
      if (m.group != b.group) continue;
      if (&member == &control) {
        if (m.state == 0) {
          m.state = 1;
          LatchButtonHandler(window, member, Redraw);
        } else if (b.group > 128) {
          m.state = 0;
          LatchButtonHandler(window, member, Redraw);
        }
      } else if (m.state == 1) {
        m.state = 0;
        LatchButtonHandler(window, member, Redraw);
      }
    }
  }
  // The command is set even if no state changed, as when the member already down is pressed in a
  // group up to 128.
  SetCommand(window, b.code);
}

int16_t LatchButtonHandler(WindowRecord& window, ControlRecord& control, int message) {
  ButtonData& b = Button(control);
  switch (message) {
    case Draw:
    case Leave:
      DrawStyle(window, control, LatchStyle(b, false));
      return NotApplicable;
    case Focus:
      DrawStyle(window, control, LatchStyle(b, true));
      return NotApplicable;
    case Redraw:
      // Redraw asks for the focus itself, so a member released by its neighbour is not drawn bold
      // as if it were focused.
      DrawStyle(window, control, LatchStyle(b, IsFocused(window, control)));
      return NotApplicable;
    case HitTest:
      return (control.flags & Enabled) && OnButton(window, control) ? 1 : 0;
    case Key:
      if ((CurrentKey & 0xFF) != ' ') return Ignored;
      ActivateLatchButton(window, control);
      return Done;
    case Mouse:
      // A latch acts on the press and does not wait for the release, unlike a push button.
      if ((MouseEvent == LeftDown || MouseEvent == DoubleDown) && OnButton(window, control)) {
        ActivateLatchButton(window, control);
        return Done;
      }
      return Ignored;
    default:
      return NotApplicable;  // no default emphasis
  }
}

// The press gives a command at once, and held messages give more after a delay. The focus is not
// shown and keys are ignored, so only the mouse works this button.
int16_t RepeatButtonHandler(WindowRecord& window, ControlRecord& control, int message) {
  ButtonData& b = Button(control);
  switch (message) {
    case Draw:
    case Focus:
    case Leave:
    case Redraw:
      DrawStyle(window, control, 0);
      return NotApplicable;
    case HitTest:
      return (control.flags & Enabled) && OnButton(window, control) ? 1 : 0;
    case Key:
      return Ignored;
    case Mouse:
      if (!OnButton(window, control)) {
        // Sliding off raises the button; coming back with the mouse button down goes through
        // LeftDragging below.
        if (b.state == 1) DrawStyle(window, control, 0);
        return Ignored;
      }
      switch (MouseEvent) {
        case LeftDown:
        case DoubleDown:
          RepeatPressTime = Ticks();
          RepeatArmed = true;
          DrawStyle(window, control, StylePressed);
          SetCommand(window, b.code);
          return Done;
        case LeftDragging:
          // Entering with the mouse button down starts a new delay but sets no command yet; the
          // first one comes from LeftHeld.
          if (b.state == 1) return Consumed;
          RepeatPressTime = Ticks();
          RepeatArmed = true;
          DrawStyle(window, control, StylePressed);
          return Done;
        case LeftHeld:
          // A press at tick 100 swallows held messages through tick 114. The one at 115 disarms
          // the delay and sets the command, and later ones then do so without waiting.
          if (RepeatArmed && Ticks() - RepeatPressTime < 15) return Consumed;
          RepeatArmed = false;
          SetCommand(window, b.code);
          return Done;
        case LeftUp:
          DrawStyle(window, control, 0);
          // The release sets no command; it reports through resultKind alone.
          window.resultKind = AtLimit;
          return Done;
        default:
          if (b.state == 1) DrawStyle(window, control, 0);
          return Ignored;
      }
    default:
      return NotApplicable;
  }
}

}  // namespace toolkit
