#pragma once
// The eleven control kinds: one handler per kind, chosen through a table indexed by
// ControlKind. State that belongs to "the control that has the focus" is toolkit-wide.
#include <cstdint>

#include "toolkit/records.h"

namespace toolkit {

using ControlHandler = int16_t (*)(WindowRecord& window, ControlRecord& control, int message);
extern const ControlHandler ControlHandlers[kControlKindCount];

int16_t PushButtonHandler(WindowRecord& window, ControlRecord& control, int message);
int16_t LabelHandler(WindowRecord& window, ControlRecord& control, int message);
int16_t BoxedLabelHandler(WindowRecord& window, ControlRecord& control, int message);
int16_t ListBoxHandler(WindowRecord& window, ControlRecord& control, int message);
int16_t EditFieldHandler(WindowRecord& window, ControlRecord& control, int message);
int16_t MenuTitleHandler(WindowRecord& window, ControlRecord& control, int message);
int16_t LatchButtonHandler(WindowRecord& window, ControlRecord& control, int message);
int16_t PanelHandler(WindowRecord& window, ControlRecord& control, int message);
int16_t RepeatButtonHandler(WindowRecord& window, ControlRecord& control, int message);
int16_t CheckBoxHandler(WindowRecord& window, ControlRecord& control, int message);
int16_t RadioGroupHandler(WindowRecord& window, ControlRecord& control, int message);

// Button styles, combinable.
constexpr int StylePressed = 1;
constexpr int StyleDotted = 2;
constexpr int StyleBold = 4;
constexpr int StyleLatched = 8;
void DrawButton(const ControlRecord& control, int x, int y, int style);

extern bool ListDragging;
extern bool RepeatArmed;
extern uint32_t RepeatPressTime;
extern bool EditFresh;
extern int16_t CaretX;
extern int16_t CaretY;
struct PullDownRect {
  int16_t top, left, bottom, right;
};
extern PullDownRect PullDown;
// The menu whose pull-down is on the screen, or none.
extern const MenuData* OpenPullDown;
void HighlightFirstMenuItem(WindowRecord& window, ControlRecord& control);

// Draws the caret in its current visibility; nothing while it is not enabled.
void DrawCaret();

// Owner services.
int16_t RadioItemState(const RadioItem* items, int code);
void SelectRadioItem(RadioItem* items, int code);
void SetMenuItemFlags(MenuItem* items, int code, uint8_t flags);

// Shared by the event loop's hot keys and the radio handler.
void DrawRadioItem(const WindowRecord& window, const RadioItem& item);
void DrawRadioFocusMark(const WindowRecord& window, const RadioItem& item, bool shown);
inline bool RadioItemsEnd(const RadioItem& item) {
  return item.itemFlags == kRadioEnd || item.text == nullptr;
}
// Selects `index` in place of the selected item, redrawing both and marking the new one.
void ChangeRadioSelection(const WindowRecord& window, RadioItem* items, int index);

// Activates a latching button as a press or Space does.
void ActivateLatchButton(WindowRecord& window, ControlRecord& control);

// Absolute position of a control.
inline int ControlX(const WindowRecord& window, const ControlRecord& control) {
  return window.left + control.column;
}
inline int ControlY(const WindowRecord& window, const ControlRecord& control) {
  return window.top + control.row;
}
inline bool IsFocused(const WindowRecord& window, const ControlRecord& control) {
  return window.controls != nullptr && &window.controls[window.focus] == &control;
}
inline bool StrictlyBetween(int value, int low, int high) {
  return low < value && value < high;
}

}  // namespace toolkit
