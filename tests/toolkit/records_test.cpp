/*
 * Checks two rules of the control records on hand-built windows: how a control's row and column
 * are resolved against the window's size, and which control gets the focus first. No window is
 * shown and no input is scripted, so these are plain tests without the toolkit fixture.
 */
#include "toolkit/records.h"

#include <gtest/gtest.h>

#include "toolkit_fixture.h"

namespace toolkit_test {
namespace {

using namespace toolkit;

struct PlacementCase {
  uint8_t kind;
  int16_t row, column;
  int16_t expectedRow, expectedColumn;
};

// A negative value holds a fraction, tens digit over units digit: -34 across 300 is 300 * 3 / 4 =
// 225. Push buttons, latch buttons and list boxes are then moved back by half their size, a panel
// is not. The button's data starts with its width, the list's with its height.
TEST(ToolkitPlacement, NegativeRowsAndColumnsBecomeFractionsOfTheWindow) {
  ButtonData button{80, 20, "b", 1, 0, 0};
  ListBoxData list{100, 60, "", "", 1, 1, 0, 0, 0, 0, 0, 0};
  PanelData panel{10, 10};
  const PlacementCase cases[] = {
      {Panel, -11, -11, 200, 300},                 // the full height and width
      {Panel, -12, -34, 100, 225},                 // a half, three quarters
      {PushButton, -12, -12, 100 - 10, 150 - 40},  // centred on the fraction
      {LatchButton, -34, 40, 150 - 10, 40},        // a plain value stays
      {ListBox, -12, -12, 100 - 50, 150 - 30},
      {Panel, 17, 23, 17, 23},
      {Panel, -10, -20, 0, 0},  // no divisor: placed at 0
  };
  for (const PlacementCase& c : cases) {
    void* data = c.kind == Panel     ? static_cast<void*>(&panel)
                 : c.kind == ListBox ? static_cast<void*>(&list)
                                     : static_cast<void*>(&button);
    // ResolvePlacement overwrites the record, so every case builds a new one.
    ControlRecord controls[] = {{c.kind, c.row, c.column, 0, data, 0}, EndOfControls()};
    WindowRecord w{0, 0, 200, 300, nullptr, 1, controls, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    ResolvePlacement(w, controls[0]);
    EXPECT_EQ(+controls[0].row, c.expectedRow) << c.row;
    EXPECT_EQ(+controls[0].column, c.expectedColumn) << c.column;
  }
}

TEST(ToolkitFocus, InitialFocusIsTheFirstEnabledTabStopOrTheTerminator) {
  ButtonData b{10, 10, "b", 1, 0, 0};
  // Entries 1 and 2 each lack one of the two flags, so the search must pass both and stop at 3.
  ControlRecord mixed[] = {{Label, 0, 0, 0, LabelText("x"), 0},
                           {PushButton, 0, 0, TabStop, &b, 0},
                           {PushButton, 0, 0, Enabled, &b, 0},
                           {PushButton, 0, 0, TabStop | Enabled, &b, 0},
                           EndOfControls()};
  WindowRecord w{0, 0, 10, 10, nullptr, 1, mixed, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(InitialFocus(w), 3);
  EXPECT_EQ(CountControls(w), 4);
  ControlRecord none[] = {{Label, 0, 0, 0, LabelText("x"), 0}, EndOfControls()};
  w.controls = none;
  // With no candidate the answer is the terminator's index, here 1.
  EXPECT_EQ(InitialFocus(w), 1);
  w.controls = nullptr;
  EXPECT_EQ(CountControls(w), 0);
}

}  // namespace
}  // namespace toolkit_test
