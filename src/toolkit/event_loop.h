#pragma once
// The dialog event loop. The owner runs a window: EventStep returns as soon as something
// happened and leaves a DialogResult in the window; the owner acts on it and calls
// FinishEventStep, which prepares the next step. Nothing in the toolkit closes a window.
#include <cstdint>

#include "toolkit/records.h"

namespace toolkit {

// DialogResult kinds.
enum ResultKind : int16_t {
  Command = 1,
  FocusMoved = 2,
  FocusRequest = 3,
  AtLimit = 4,
  LeftClick = 5,
  DoubleClick = 6,
  MiddlePress = 7,
  RightPress = 8,
  LeftDrag = 9,
  LeftRelease = 10,
  PointerMove = 11,
  KeyPress = 12,
  ListMoved = 13,
  NextMenu = 14,
  PreviousMenu = 15,
};

// Mouse event codes.
enum MouseEventCode : uint8_t {
  RightDown = 0,
  LeftDown = 1,
  MiddleDown = 2,
  RightUp = 3,
  LeftUp = 4,
  MiddleUp = 5,
  LeftDragging = 7,
  LeftHeld = 10,
  DoubleDown = 12,
  Motion = 13,
  NoMouseEvent = 255,
};

// Presses closer together than this many ticks make a double click.
constexpr uint32_t kDoubleClickTicks = 6;
// The caret toggles when more than this many ticks passed since the last toggle.
constexpr uint32_t kCaretBlinkTicks = 8;

using IdleProcedure = void (*)();

// Toolkit-wide input state, one instance for the whole program.
extern uint16_t CurrentKey;
extern uint8_t MouseEvent;
extern int16_t MouseX;
extern int16_t MouseY;
extern bool PreviousLeft, PreviousRight, PreviousMiddle;
extern int16_t PreviousX, PreviousY;
extern uint32_t LastClickTime;
// Where the last left press went: the window, the entry that answered HitTest (-1 for none)
// and its answer. A double click needs both presses on the same place.
extern const WindowRecord* LastClickWindow;
extern int16_t LastClickEntry;
extern int16_t LastClickPart;
extern bool ClickPending;
extern int16_t MotionEvents;
extern IdleProcedure IdleHook;
extern bool CaretEnabled;
extern bool CaretVisible;
extern uint32_t CaretBlinkTime;
extern bool InputCheckOff;

void EventStep(WindowRecord& window);
void FinishEventStep(WindowRecord& window);
bool PollMouseEvent(bool peek);
bool InputPending();
void SetIdleHook(IdleProcedure hook);
void RedrawControl(WindowRecord& window, const void* data);
void SetControlFlags(WindowRecord& window, const void* data, uint16_t flags, int redraw);
// 0 for a data pointer that no control of the window has.
uint16_t ControlFlags(const WindowRecord& window, const void* data);
void SelectLatchButton(WindowRecord& window, const ButtonData* button);

// Sets resultKind Command with the given code.
inline void SetCommand(WindowRecord& window, int code) {
  window.resultKind = Command;
  window.resultCode = static_cast<int16_t>(code);
}

}  // namespace toolkit
