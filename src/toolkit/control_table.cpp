// The handler table: a control's behaviour is chosen by its kind byte.
#include "toolkit/controls.h"
#include "toolkit/window_drawing.h"

namespace toolkit {

// The kind byte is the index, so the order here must match the kind values; a new kind needs its
// handler at its own number.
const ControlHandler ControlHandlers[kControlKindCount] = {
    nullptr,              // 0 ends the table
    PushButtonHandler,    // 1
    LabelHandler,         // 2
    BoxedLabelHandler,    // 3
    ListBoxHandler,       // 4
    EditFieldHandler,     // 5
    MenuTitleHandler,     // 6
    LatchButtonHandler,   // 7
    PanelHandler,         // 8
    RepeatButtonHandler,  // 9
    CheckBoxHandler,      // 10
    RadioGroupHandler,    // 11
};

// Kind 0 and kinds beyond the table are turned away before the call, so the null entry is not
// reached. The index must not pass the end entry.
int16_t SendMessage(WindowRecord& window, int index, int message) {
  if (window.controls == nullptr || index < 0) return NotApplicable;
  ControlRecord& control = window.controls[index];
  if (control.kind == EndOfTable || control.kind >= kControlKindCount) return NotApplicable;
  return ControlHandlers[control.kind](window, control, message);
}

}  // namespace toolkit
