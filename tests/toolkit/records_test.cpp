#include "toolkit/records.h"

#include <gtest/gtest.h>

#include "platform/key_words.h"
#include "toolkit_fixture.h"

namespace toolkit_test {
namespace {

using namespace toolkit;

struct PlacementCase {
  uint8_t kind;
  int16_t row, column;
  int16_t expectedRow, expectedColumn;
};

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
    ControlRecord controls[] = {{c.kind, c.row, c.column, 0, data, 0}, EndOfControls()};
    WindowRecord w{0, 0, 200, 300, nullptr, 1, controls, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    ResolvePlacement(w, controls[0]);
    EXPECT_EQ(+controls[0].row, c.expectedRow) << c.row;
    EXPECT_EQ(+controls[0].column, c.expectedColumn) << c.column;
  }
}

TEST(ToolkitFocus, InitialFocusIsTheFirstEnabledTabStopOrTheTerminator) {
  ButtonData b{10, 10, "b", 1, 0, 0};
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
  EXPECT_EQ(InitialFocus(w), 1);
  w.controls = nullptr;
  EXPECT_EQ(CountControls(w), 0);
}

using TerminatorTest = ToolkitTest;

// A window whose controls are no tab stops, like the main menu with its pull-downs closed: the
// focus rests on the terminator, every search for a focus ends there, and a control that acted
// hands the focus back to it.
TEST_F(TerminatorTest, TheSearchesForAFocusEndAtTheTerminator) {
  char go[] = "&Go";
  ButtonData button{60, 15, go, 9, 0, 0};
  ControlRecord controls[] = {{Label, 30, 10, 0, LabelText("no tab stops"), 0},
                              {PushButton, 60, 40, Enabled, &button, 'G'},
                              EndOfControls()};
  EXPECT_TRUE(CanHoldFocus(controls[2]));  // tables shared with the modules rely on that
  WindowRecord w{20, 20, 150, 250, nullptr, 0, controls, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  ShowWindow(w);
  ASSERT_EQ(+w.focus, 2);
  Result r = Step(w);
  EXPECT_EQ(r.kind, FocusMoved);
  EXPECT_EQ(r.code, 2);

  // Tab and Shift+Tab find the terminator itself: nothing moves, the next key is reported.
  PushKey(platform::kKeyTab);
  PushKey(platform::kKeyShiftTab);
  PushKey(platform::kKeyEsc);
  r = Step(w);
  EXPECT_EQ(r.kind, KeyPress);
  EXPECT_EQ(r.code, static_cast<int16_t>(platform::kKeyEsc));
  EXPECT_EQ(+w.focus, 2);

  // The button's hot key acts; the focus goes back to the terminator.
  PushKey(0x2267);  // 'g'
  r = Step(w);
  EXPECT_EQ(r.kind, Command);
  EXPECT_EQ(r.code, 9);
  r = Step(w);
  EXPECT_EQ(r.kind, FocusMoved);
  EXPECT_EQ(r.code, 2);

  // A click takes the button the focus for the press and release, then gives it back.
  const int x = 20 + 40 + 10, y = 20 + 60 + 7;
  Run({Press(x, y), Release(x, y)});
  r = StepPastFocus(w);
  EXPECT_EQ(r.kind, Command);
  EXPECT_EQ(r.code, 9);
  r = Step(w);
  EXPECT_EQ(r.kind, FocusMoved);
  EXPECT_EQ(r.code, 2);
}

}  // namespace
}  // namespace toolkit_test

namespace toolkit_test {
namespace {

using namespace toolkit;

// A hand-written table in the shape of the program's disk setup window.
char kOk[] = "O&k";
char kCancel[] = "&Cancel";
char kFormfeed[] = "Formfeed ";
char kLpt1[] = "LPT1";
char kLpt2[] = "LPT2";
char kHp[] = "HP ";
char kEpson[] = "EPSON ";
ButtonData SetupOk{80, 15, kOk, 107, 0, 0};
ButtonData SetupCancel{80, 15, kCancel, 108, 0, 0};
CheckBoxData SetupFormfeed{kFormfeed, 106, 0, 1, 0};
RadioItem SetupPorts[] = {{145, 20, 0, kLpt1, 1, 124, 0},
                          {165, 20, 0, kLpt2, 0, 125, 0},
                          {0, 0, kRadioEnd, nullptr, 0, 0, 0}};
RadioItem SetupPrinters[] = {{45, 20, 0, kHp, 1, 101, 0},
                             {65, 20, 0, kEpson, 0, 102, 0},
                             {0, 0, kRadioEnd, nullptr, 0, 0, 0}};
ControlRecord SetupControls[] = {
    {PushButton, 215, 70, TabStop | Default | Enabled, &SetupOk, 'K'},
    {RadioGroup, 0, 0, TabStop | Enabled, SetupPorts, 0},
    {CheckBox, 125, 24, TabStop | Enabled, &SetupFormfeed, 0},
    {RadioGroup, 0, 0, TabStop | Enabled, SetupPrinters, 0},
    {LatchButton, 215, 230, TabStop | Enabled, &SetupCancel, 'C'},
    EndOfControls(),
};
WindowRecord SetupWindow{120, 125, 245, 380, "SETUP WINDOW", 0, SetupControls, 0, 0, 0, 0, 0,
                         0,   0,   0,   0};

using SetupTableTest = ToolkitTest;

TEST_F(SetupTableTest, AStaticTableOpensOnItsFirstTabStopAndAnswersItsKeys) {
  ShowWindow(SetupWindow);
  EXPECT_EQ(+SetupWindow.lastIndex, 4);
  Result r = Step(SetupWindow);
  EXPECT_EQ(r.kind, FocusMoved);
  EXPECT_EQ(r.code, 0);
  // The Ok face at 195, 335 shows the focused look: the bold frame at offset 3.
  EXPECT_EQ(Pixel(125 + 70 - 3, 120 + 215 + 7), ButtonFrameColour);
  PushKey(platform::ScanKey(platform::kScanDown));  // not for a push button: reported
  EXPECT_EQ(Step(SetupWindow).kind, KeyPress);
  PushKey(0x2E63);  // 'c': the latching Cancel acts on its hot key, the focus stays
  r = Step(SetupWindow);
  EXPECT_EQ(r.kind, Command);
  EXPECT_EQ(r.code, 108);
  EXPECT_EQ(Step(SetupWindow).code, 0);
  PushKey(platform::kKeyEnter);
  r = Step(SetupWindow);
  EXPECT_EQ(r.kind, Command);
  EXPECT_EQ(r.code, 107);
}

}  // namespace
}  // namespace toolkit_test
