/*
 * Runs a window's input in small steps: EventStep acts on window.phase and leaves a result in the
 * window, and FinishEventStep turns that result into the next phase. A waiting step looks for keys
 * before mouse events and offers each to the focused control first, then to hot keys, default
 * controls or the control under the pointer. A Tab or a click puts its target in newFocus, and the
 * next step sends Leave and Focus and moves the focus. Mouse, key and caret state is global to the
 * toolkit, not kept per window.
 */
#include "toolkit/event_loop.h"

#include "machine/clock.h"
#include "platform/key_words.h"
#include "toolkit/controls.h"
#include "toolkit/mouse_keyboard.h"
#include "toolkit/text_utils.h"
#include "toolkit/window_drawing.h"

namespace toolkit {

// Character in the low byte, scan code in the high byte; a Key message carries no key, so handlers
// find it here.
uint16_t CurrentKey = 0;
uint8_t MouseEvent = NoMouseEvent;
int16_t MouseX = 0;
int16_t MouseY = 0;
bool PreviousLeft = false, PreviousRight = false, PreviousMiddle = false;
int16_t PreviousX = 0, PreviousY = 0;
// Zero means there is no earlier press that a second one could complete to a double click.
uint32_t LastClickTime = 0;
const WindowRecord* LastClickWindow = nullptr;
int16_t LastClickEntry = -1;
int16_t LastClickPart = 0;
// A press that moved the focus and has yet to reach its control: HandleMouse sets it,
// FinishEventStep uses it up after the refocus.
bool ClickPending = false;
// Movement without the left button is an event only while this is nonzero.
int16_t MotionEvents = 0;
IdleProcedure IdleHook = nullptr;
bool CaretEnabled = false;
bool CaretVisible = false;
uint32_t CaretBlinkTime = 0;
bool InputCheckOff = true;

namespace {

ControlRecord& Entry(WindowRecord& window, int index) {
  return window.controls[index];
}
// Index of the entry that closes the table. The focus rests there when no control can hold it, so
// code reading the focused entry must cope with it.
int Terminator(const WindowRecord& window) {
  return window.lastIndex + 1;
}
bool HasHandler(const ControlRecord& control) {
  return control.kind > 0 && control.kind < kControlKindCount &&
         ControlHandlers[control.kind] != nullptr;
}

bool IsPullDownTitle(const ControlRecord& control) {
  if (control.kind != MenuTitle || (control.flags & Enabled) == 0) return false;
  const auto* menu = static_cast<const MenuData*>(control.data);
  return (menu->menuFlags & kMenuDirectCommand) == 0 && menu->items != nullptr;
}

void ReportFocus(WindowRecord& window, int16_t kind) {
  window.resultKind = kind;
  window.resultCode = window.focus;
}

void StepStart(WindowRecord& window) {
  SendMessage(window, window.focus, Focus);
  window.focus = window.newFocus;
  ReportFocus(window, FocusMoved);
}

void StepRefocus(WindowRecord& window) {
  const int from = window.focus, to = window.newFocus;
  // A menu title refocused on itself still gets Leave and Focus: NextPullDownTitle answers the
  // same title when it is the only one. Any other control is left alone.
  if (!(from == to && Entry(window, to).kind != MenuTitle)) {
    SendMessage(window, from, Leave);
    SendMessage(window, to, Focus);
    const bool toPushButton = Entry(window, to).kind == PushButton;
    // Default controls show their emphasis only while the focus is not on a push button.
    for (int i = 0; i <= window.lastIndex; ++i) {
      if ((Entry(window, i).flags & Default) == 0) continue;
      if (toPushButton) {
        // The focused button carries the emphasis alone.
        if (i != to) SendMessage(window, i, Leave);
      } else {
        SendMessage(window, i, ShowDefault);
      }
    }
  }
  window.focus = window.newFocus;
  ReportFocus(window, FocusMoved);
}

// Searches forward from the focus and wraps once, so the focused control itself is the last
// candidate. With lastIndex 3 and focus 3 the search starts at 4, wraps to 0 and, if nothing can
// hold the focus, answers 4 on the second visit.
int NextTabStop(const WindowRecord& window) {
  int i = window.focus > window.lastIndex ? 0 : window.focus + 1;
  int terminatorVisits = 0;
  while (true) {
    if (i > window.lastIndex) {
      if (++terminatorVisits == 2) return Terminator(window);
      i = 0;
      continue;
    }
    if (CanHoldFocus(window.controls[i])) return i;
    ++i;
  }
}

int PreviousTabStop(const WindowRecord& window) {
  int i = window.focus - 1;
  int wraps = 0;
  while (true) {
    if (i < 0) {
      if (++wraps == 2) return Terminator(window);
      i = window.lastIndex;
      continue;
    }
    if (CanHoldFocus(window.controls[i])) return i;
    --i;
  }
}

// Keys without a character become the negative scan code, which keeps them apart from letters:
// 0x3B00 gives -59, while 'a' and 'A' both give 65.
int16_t HotKeyCode(uint16_t key) {
  uint8_t character = static_cast<uint8_t>(key & 0xFF);
  if (character == 0) return static_cast<int16_t>(-(key >> 8));
  return static_cast<uint8_t>(UpperLetter(static_cast<char>(character)));
}

// Answers whether a hot key acted; the result is then set.
bool ApplyHotKey(WindowRecord& window, int16_t k) {
  // Set in advance for a control that only takes the focus, such as a title with a pull-down. If
  // nothing matches, the later stages of HandleKey overwrite it.
  ReportFocus(window, FocusRequest);
  for (int i = 0; i <= window.lastIndex; ++i) {
    ControlRecord& control = Entry(window, i);
    if (control.kind == MenuTitle && (control.flags & Enabled)) {
      auto* menu = static_cast<MenuData*>(control.data);
      if (menu->items != nullptr) {
        for (MenuItem* item = menu->items; item->itemFlags != kMenuItemEnd; ++item) {
          if (item->hotKey == k && item->itemFlags != kMenuItemDisabled) {
            SetCommand(window, item->code);
            return true;
          }
        }
      }
    }
    if (control.kind == RadioGroup) {
      auto* items = static_cast<RadioItem*>(control.data);
      for (int j = 0; !RadioItemsEnd(items[j]); ++j) {
        if (items[j].hotKey == k && items[j].itemFlags != kRadioDisabled) {
          ChangeRadioSelection(window, items, j);
          SetCommand(window, items[j].code);
          return true;
        }
      }
    }
    // Without the test for zero, a zero key word would match the controls whose hotKey is 0.
    if (control.hotKey == k && k != 0 && (control.flags & Enabled)) {
      window.newFocus = static_cast<int16_t>(i);
      if (control.kind == MenuTitle) {
        const auto* menu = static_cast<const MenuData*>(control.data);
        if (menu->menuFlags & kMenuDirectCommand) SetCommand(window, menu->directCode);
      } else if (control.kind == PushButton || control.kind == RepeatButton) {
        SetCommand(window, static_cast<const ButtonData*>(control.data)->code);
      } else if (control.kind == LatchButton) {
        // The latch button acts on Space, so its handler is shown that key in place of the hot
        // key.
        CurrentKey = platform::kKeySpace;
        SendMessage(window, i, Key);
      }
      return true;
    }
  }
  return false;
}

// Alt with a button's letter presses it even where the focused edit field would take the letter
// as text, as Alt with a title's letter opens it on the menu bar.
bool ApplyAltButton(WindowRecord& window, uint16_t key) {
  const char letter = platform::AltLetter(key);
  if (letter == 0) return false;
  for (int i = 0; i <= window.lastIndex; ++i) {
    ControlRecord& control = Entry(window, i);
    if (control.kind != PushButton || control.hotKey != letter || !(control.flags & Enabled))
      continue;
    window.newFocus = static_cast<int16_t>(i);
    SetCommand(window, static_cast<const ButtonData*>(control.data)->code);
    return true;
  }
  return false;
}

// Enter goes to the first Default push button or edit field, enabled or not.
bool ApplyEnter(WindowRecord& window) {
  for (int i = 0; i <= window.lastIndex; ++i) {
    ControlRecord& control = Entry(window, i);
    if ((control.flags & Default) == 0) continue;
    int code;
    if (control.kind == PushButton) {
      code = static_cast<const ButtonData*>(control.data)->code;
    } else if (control.kind == EditField) {
      code = static_cast<const EditFieldData*>(control.data)->code;
    } else {
      continue;
    }
    // The focus moves here and not through newFocus, because the Command case of FinishEventStep
    // looks for the next focus from window.focus onward.
    SendMessage(window, window.focus, Leave);
    window.focus = static_cast<int16_t>(i);
    SetCommand(window, code);
    return true;
  }
  return false;
}

// Answers true when the step returns.
bool HandleKey(WindowRecord& window) {
  int16_t answer = Ignored;
  // The focused control has the first say, so an edit field can take a letter that is also a hot
  // key. Consumed keeps the step waiting, Done ends it, and Ignored lets the key go on to the
  // stages below.
  if (HasHandler(Entry(window, window.focus))) answer = SendMessage(window, window.focus, Key);
  if (answer == Consumed) return false;
  if (answer == Done || answer == DoneRetarget) return true;

  const uint8_t character = static_cast<uint8_t>(CurrentKey & 0xFF);
  const uint8_t scan = static_cast<uint8_t>(CurrentKey >> 8);
  if (character == 9 || (character == 0 && scan == platform::kScanTab)) {
    int target = character == 9 ? NextTabStop(window) : PreviousTabStop(window);
    // The search came back to the only tab stop, or no control can hold the focus and it already
    // rests on the terminator.
    if (target == window.focus) return false;
    window.newFocus = static_cast<int16_t>(target);
    ReportFocus(window, FocusRequest);
    return true;
  }
  if (ApplyHotKey(window, HotKeyCode(CurrentKey))) return true;
  if (ApplyAltButton(window, CurrentKey)) return true;
  if (character == 13 && ApplyEnter(window)) return true;
  window.resultKind = KeyPress;
  // The whole key word, so the owner can tell keys without a character apart; scan codes from 0x80
  // up make it negative.
  window.resultCode = static_cast<int16_t>(CurrentKey);
  return true;
}

struct PressTarget {
  int16_t entry;  // -1: no control
  int16_t part;   // the entry's answer to HitTest
};

// The first entry under the pointer that answers HitTest.
PressTarget TargetUnderPointer(WindowRecord& window) {
  // Table order decides where controls overlap.
  for (int i = 0; i <= window.lastIndex; ++i) {
    if (!HasHandler(Entry(window, i))) continue;
    const int16_t part = SendMessage(window, i, HitTest);
    if (part != 0) return PressTarget{static_cast<int16_t>(i), part};
  }
  return PressTarget{-1, 0};
}

// Time alone would make a quick press on another control the second half of a double click,
// and the focused control would swallow it. A double click needs both presses on the same
// control (the same part of a list), or both beside every control; any other quick press is a
// single click.
void JudgeDoubleClick(WindowRecord& window) {
  if (MouseEvent != LeftDown && MouseEvent != DoubleDown) return;
  const PressTarget target = TargetUnderPointer(window);
  if (MouseEvent == DoubleDown && (LastClickWindow != &window || LastClickEntry != target.entry ||
                                   LastClickPart != target.part)) {
    // PollMouseEvent cleared the time when it reported the double press. Setting it again lets a
    // further quick press on this new control count as its double click.
    MouseEvent = LeftDown;
    LastClickTime = Ticks();
  }
  LastClickWindow = &window;
  LastClickEntry = target.entry;
  LastClickPart = target.part;
}

bool HandleMouse(WindowRecord& window) {
  JudgeDoubleClick(window);
  int16_t answer = Ignored;
  if (HasHandler(Entry(window, window.focus))) answer = SendMessage(window, window.focus, Mouse);
  // DoneRetarget ends the step as Done does, but a press is first passed to the control under the
  // pointer.
  if (answer == Ignored || answer == DoneRetarget) {
    if (MouseEvent == LeftDown || MouseEvent == DoubleDown) {
      const int i = TargetUnderPointer(window).entry;
      if (i >= 0) {
        if (Entry(window, i).kind == LatchButton) {
          SendMessage(window, i, Mouse);  // acts at once, focus stays where it was
          // EventStep does nothing in this phase until FinishEventStep has chosen the next one.
          window.phase = PhaseNone;
          ClickPending = false;
          return true;
        }
        window.newFocus = static_cast<int16_t>(i);
        ReportFocus(window, FocusRequest);
        // The control gets the press only once it has the focus, which takes the refocus step in
        // between.
        ClickPending = true;
        return true;
      }
    }
  }
  if (answer == Consumed) return false;
  if (answer == Done || answer == DoneRetarget) return true;

  int16_t kind;
  switch (MouseEvent) {
    case LeftDown:
      kind = LeftClick;
      break;
    case DoubleDown:
      kind = DoubleClick;
      break;
    case RightDown:
      kind = RightPress;
      break;
    case MiddleDown:
      kind = MiddlePress;
      break;
    case LeftDragging:
      kind = LeftDrag;
      break;
    case LeftUp:
      kind = LeftRelease;
      break;
    case Motion:
      kind = PointerMove;
      break;
    default:
      return false;  // right and middle releases, a button held still
  }
  window.resultKind = kind;
  window.resultCode = MouseY;
  window.resultExtra = MouseX;
  return true;
}

void StepWait(WindowRecord& window) {
  if (Entry(window, window.focus).kind == EditField) {
    CaretEnabled = true;
    CaretVisible = true;
    // Drawn now: the previous FinishEventStep erased it, and a caret flagged visible but not
    // on the screen would blink inverted. Its blink starts now too, or a blink time left from an
    // earlier wait would take it away on the first pass.
    DrawCaret();
    CaretBlinkTime = Ticks();
  }
  while (true) {
    if (IdleHook != nullptr) IdleHook();
    // One input per pass, keys first; the caret blinks only in passes without input.
    if (KeyWaiting()) {
      CurrentKey = ReadKey();
      if (HandleKey(window)) return;
    } else if (PollMouseEvent(false)) {
      if (HandleMouse(window)) return;
    } else if (CaretEnabled && Ticks() - CaretBlinkTime > kCaretBlinkTicks) {
      CaretVisible = !CaretVisible;
      DrawCaret();
      CaretBlinkTime = Ticks();
    }
    // Every pass that keeps waiting gives time back, also one that used an event: a button
    // held still is an event on every poll and must not spin the processor.
    machine::TheClock().IdlePass();
  }
}

int NextPullDownTitle(const WindowRecord& window, int step) {
  // Bounds the walk to one round. With lastIndex 4, titles at 0 to 2 and the focus on 2, a forward
  // walk visits 3, 4 and 5, wraps and answers 0; without a pull-down title the focus comes back
  // unchanged.
  const int entries = window.lastIndex + 2;  // the terminator takes part in the walk
  int i = window.focus;
  for (int n = 0; n < entries; ++n) {
    i += step;
    if (step > 0 && i > Terminator(window)) i = 0;
    if (step < 0 && i < 0) i = window.lastIndex;
    if (i <= window.lastIndex && IsPullDownTitle(window.controls[i])) return i;
  }
  return window.focus;
}

}  // namespace

void EventStep(WindowRecord& window) {
  switch (window.phase) {
    case PhaseStart:
      StepStart(window);
      return;
    case PhaseRefocus:
      StepRefocus(window);
      return;
    case PhaseWait:
      StepWait(window);
      return;
    case PhaseDeliver:
      // The control already left its result during FinishEventStep, so this step hands it over
      // without waiting for input.
      window.phase = PhaseWait;
      return;
    default:
      return;
  }
}

void FinishEventStep(WindowRecord& window) {
  // DrawCaret does nothing once the caret is disabled, so it has to be erased before CaretEnabled
  // is cleared.
  CaretVisible = false;
  DrawCaret();
  CaretEnabled = false;

  ControlRecord& focused = Entry(window, window.focus);
  switch (window.resultKind) {
    case Command: {
      if (focused.kind == RepeatButton) {
        window.phase = PhaseWait;
        break;
      }
      // Keeps the focus if its control can still hold it, otherwise takes the next one below,
      // without wrapping: with focus 3 and lastIndex 5 it tries 3, 4 and 5, then settles on the
      // terminator, 6. A newFocus set earlier in the step is overwritten.
      int i = window.focus;
      while (i <= window.lastIndex && !CanHoldFocus(window.controls[i])) ++i;
      window.newFocus = static_cast<int16_t>(i > window.lastIndex ? Terminator(window) : i);
      window.phase = PhaseRefocus;
      break;
    }
    case FocusMoved:
      if (ClickPending) {
        ClickPending = false;
        if (focused.kind == ListBox) {
          SendMessage(window, window.focus, Mouse);
          window.phase = PhaseDeliver;
        } else {
          // For an edit field the press does no more than give it the focus.
          if (focused.kind != EditField) SendMessage(window, window.focus, Mouse);
          const bool actsAtOnce = focused.kind == RepeatButton || focused.kind == CheckBox ||
                                  focused.kind == RadioGroup;
          window.phase = actsAtOnce ? PhaseDeliver : PhaseWait;
        }
      } else {
        // Reached without a click, by keyboard for instance, a pull-down starts with its first
        // item marked.
        if (IsPullDownTitle(focused)) {
          HighlightFirstMenuItem(window, focused);
        }
        window.phase = PhaseWait;
      }
      break;
    case FocusRequest:
      window.phase = PhaseRefocus;
      break;
    case NextMenu:
      window.newFocus = static_cast<int16_t>(NextPullDownTitle(window, +1));
      window.phase = PhaseRefocus;
      break;
    case PreviousMenu:
      window.newFocus = static_cast<int16_t>(NextPullDownTitle(window, -1));
      window.phase = PhaseRefocus;
      break;
    default:
      window.phase = PhaseWait;
      break;
  }
}

bool PollMouseEvent(bool peek) {
  int16_t x = MouseX, y = MouseY;
  int buttons = MouseState(x, y);
  MouseX = x;
  MouseY = y;
  const bool left = buttons & kLeftButton;
  const bool right = buttons & kRightButton;
  const bool middle = buttons & kMiddleButton;
  const bool moved = MouseX != PreviousX || MouseY != PreviousY;

  // The first match wins: presses before releases, left before right before middle, then dragging
  // and plain movement.
  uint8_t event = NoMouseEvent;
  if (left && !PreviousLeft) {
    uint32_t now = Ticks();
    if (now - LastClickTime >= kDoubleClickTicks || LastClickTime == 0) {
      event = LeftDown;
      if (!peek) LastClickTime = now;
    } else {
      event = DoubleDown;
      // A third quick press starts afresh: three in a row give LeftDown, DoubleDown, LeftDown.
      if (!peek) LastClickTime = 0;
    }
  } else if (right && !PreviousRight) {
    event = RightDown;
  } else if (middle && !PreviousMiddle) {
    event = MiddleDown;
  } else if (!left && PreviousLeft) {
    event = LeftUp;
  } else if (!right && PreviousRight) {
    event = RightUp;
  } else if (!middle && PreviousMiddle) {
    event = MiddleUp;
  } else if (left && PreviousLeft) {
    event = moved ? LeftDragging : LeftHeld;
  } else if (MotionEvents != 0 && moved) {
    event = Motion;
  }
  MouseEvent = event;
  // A peek leaves the previous state and the click time alone, so the next real poll finds the
  // same change again. MouseEvent and the pointer position are updated either way.
  if (!peek) {
    PreviousLeft = left;
    PreviousRight = right;
    PreviousMiddle = middle;
    PreviousX = MouseX;
    PreviousY = MouseY;
  }
  return event != NoMouseEvent;
}

bool InputPending() {
  if (InputCheckOff) return false;
  return PollMouseEvent(true) || KeyWaiting();
}

void SetIdleHook(IdleProcedure hook) {
  IdleHook = hook;
}

namespace {

// Controls are identified by the address of their data; if two share it, the first is found. The
// walk relies on the EndOfTable entry, not on lastIndex.
int FindByData(const WindowRecord& window, const void* data) {
  if (window.controls == nullptr) return -1;
  for (int i = 0; window.controls[i].kind != EndOfTable; ++i) {
    if (window.controls[i].data == data) return i;
  }
  return -1;
}

}  // namespace

void RedrawControl(WindowRecord& window, const void* data) {
  int i = FindByData(window, data);
  if (i >= 0) SendMessage(window, i, Redraw);
}

// Replaces the whole flag word, so flags to be kept must be passed in again. An unknown control is
// ignored.
void SetControlFlags(WindowRecord& window, const void* data, uint16_t flags, int redraw) {
  int i = FindByData(window, data);
  if (i < 0) return;
  window.controls[i].flags = flags;
  if (redraw == 1) SendMessage(window, i, Redraw);
}

// An unknown control answers 0, the same as one with no flags set.
uint16_t ControlFlags(const WindowRecord& window, const void* data) {
  int i = FindByData(window, data);
  return i < 0 ? 0 : window.controls[i].flags;
}

// Sets the states only and draws nothing. If the button is not in this window, its whole group
// ends up released.
void SelectLatchButton(WindowRecord& window, const ButtonData* button) {
  if (window.controls == nullptr) return;
  for (int i = 0; window.controls[i].kind != EndOfTable; ++i) {
    ControlRecord& control = window.controls[i];
    if (control.kind != LatchButton) continue;
    auto* data = static_cast<ButtonData*>(control.data);
    if (data->group != button->group) continue;
    data->state = data == button ? 1 : 0;
  }
}

}  // namespace toolkit
