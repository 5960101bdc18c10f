#include "toolkit/event_loop.h"

#include <gtest/gtest.h>

#include "platform/key_words.h"
#include "toolkit_fixture.h"

namespace toolkit_test {
namespace {

using namespace toolkit;

char kTitle[] = "SETTINGS";
char kOk[] = "O&k";
char kCancel[] = "&Cancel";
char kLatch[] = "&Latch";
char kFormfeed[] = "&Formfeed";
char kPlain[] = "plain text";

// A settings window: check box, edit field, default Ok, Cancel, a latching toggle that is not
// a tab stop, and a label.
class EventLoopTest : public ToolkitTest {
 protected:
  char buffer[9] = "50      ";
  CheckBoxData check{kFormfeed, 106, 0, 1, 0};
  EditFieldData field{buffer, kEditFramed, 110, 0, 0};
  ButtonData ok{80, 15, kOk, 107, 0, 0};
  ButtonData cancel{80, 15, kCancel, 108, 0, 0};
  ButtonData latch{60, 15, kLatch, 120, 0, 1};
  ControlRecord controls[7] = {
      {CheckBox, 60, 20, TabStop | Enabled, &check, 'F'},
      {EditField, 100, 20, TabStop | Enabled, &field, 0},
      {PushButton, 150, 20, TabStop | Default | Enabled, &ok, 'K'},
      {PushButton, 150, 150, TabStop | Enabled, &cancel, 'C'},
      {LatchButton, 150, 280, Enabled, &latch, 'L'},
      {Label, 30, 20, 0, kPlain, 0},
      EndOfControls(),
  };
  WindowRecord w{100, 100, 200, 380, kTitle, 0, controls, 0, 0, 0, 0, 0, 0, 0, 0, 0};

  void SetUp() override {
    ToolkitTest::SetUp();
    ShowWindow(w);
    ASSERT_EQ(Step(w).kind, FocusMoved);
  }

  // Presses a focus key and runs the request and the move; answers the new focus.
  int MoveFocus(uint16_t key) {
    PushKey(key);
    Result request = Step(w);
    EXPECT_EQ(request.kind, FocusRequest);
    Result moved = Step(w);
    EXPECT_EQ(moved.kind, FocusMoved);
    return moved.code;
  }
};

TEST(EventLoopStart, FirstStepAfterShowWindowReportsTheFocusWithoutReadingInput) {
  platform::ResetPlatform();
  gfx::InitGraph();
  char text[] = "&Go";
  ButtonData go{40, 15, text, 1, 0, 0};
  ControlRecord controls[] = {{Label, 10, 10, 0, kPlain, 0},
                              {PushButton, 40, 40, TabStop | Enabled, &go, 'G'},
                              EndOfControls()};
  WindowRecord w{0, 0, 100, 200, kTitle, 0, controls, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  PushKey('g');
  ShowWindow(w);
  EXPECT_EQ(+w.focus, 1);
  EXPECT_EQ(+w.newFocus, 1);
  EventStep(w);
  EXPECT_EQ(+w.resultKind, FocusMoved);
  EXPECT_EQ(+w.resultCode, 1);
  EXPECT_TRUE(KeyWaiting());
  FinishEventStep(w);
  EXPECT_EQ(+w.phase, PhaseWait);
  EventStep(w);
  EXPECT_EQ(+w.resultKind, Command);
  EXPECT_EQ(+w.resultCode, 1);
}

TEST_F(EventLoopTest, TabAndShiftTabWrapOverTheTabStops) {
  EXPECT_EQ(+w.focus, 0);
  EXPECT_EQ(MoveFocus(platform::kKeyTab), 1);
  EXPECT_EQ(MoveFocus(platform::kKeyTab), 2);
  EXPECT_EQ(MoveFocus(platform::kKeyTab), 3);
  EXPECT_EQ(MoveFocus(platform::kKeyTab), 0);  // the latch and label are skipped, then wrap
  EXPECT_EQ(MoveFocus(platform::kKeyShiftTab), 3);
  EXPECT_EQ(MoveFocus(platform::kKeyShiftTab), 2);
}

TEST_F(EventLoopTest, FromTheTerminatorTabFindsTheFirstAndShiftTabTheLastTabStop) {
  w.focus = w.newFocus = 6;
  EXPECT_EQ(MoveFocus(platform::kKeyTab), 0);
  w.focus = w.newFocus = 6;
  EXPECT_EQ(MoveFocus(platform::kKeyShiftTab), 3);
}

TEST_F(EventLoopTest, WithNoTabStopLeftTabSendsTheFocusToTheTerminator) {
  for (ControlRecord* c = controls; c->kind != EndOfTable; ++c) c->flags &= ~TabStop;
  PushKey(platform::kKeyTab);
  Result r = Step(w);
  EXPECT_EQ(r.kind, FocusRequest);
  EXPECT_EQ(+w.newFocus, 6);
  EXPECT_EQ(Step(w).code, 6);
}

TEST_F(EventLoopTest, TabWhereTheFocusedControlIsTheOnlyTabStopDoesNothing) {
  for (int i = 1; i < 4; ++i) controls[i].flags &= ~TabStop;
  PushKey(platform::kKeyTab);
  PushKey(platform::kKeyEsc);
  Result r = Step(w);
  EXPECT_EQ(r.kind, KeyPress);
  EXPECT_EQ(r.code, static_cast<int16_t>(platform::kKeyEsc));
  EXPECT_EQ(+w.focus, 0);
}

TEST_F(EventLoopTest, HotKeysActOrMoveTheFocus) {
  PushKey(0x2E63);  // 'c': Cancel acts
  Result r = Step(w);
  EXPECT_EQ(r.kind, Command);
  EXPECT_EQ(r.code, 108);
  EXPECT_EQ(Step(w).code, 0);  // refocus after the command: the check box keeps it

  // 'l' works the latching toggle as a Space would, without moving the focus.
  PushKey(0x266C);
  r = Step(w);
  EXPECT_EQ(r.kind, Command);
  EXPECT_EQ(r.code, 120);
  EXPECT_EQ(+latch.state, 1);
  EXPECT_EQ(Step(w).code, 0);

  EXPECT_EQ(MoveFocus(platform::kKeyTab), 1);
  PushKey(0x2166);  // 'f' in the focused field is text, not the check box's hot key
  PushKey(platform::kKeyEsc);
  r = Step(w);
  EXPECT_EQ(r.kind, KeyPress);
  EXPECT_EQ(r.code, 283);
  EXPECT_STREQ(buffer, "f       ");
}

// In the edit field a letter is text; Alt with a button's letter presses the button there, and
// Enter presses the default Ok. Alt with another letter stays a key of the window's owner.
TEST_F(EventLoopTest, InAnEditFieldAltPressesAButtonByItsLetterAndEnterTheDefault) {
  const struct {
    uint16_t key;
    int16_t kind, code;
  } cases[] = {{platform::AltKey('C'), Command, 108},
               {platform::AltKey('K'), Command, 107},
               {platform::kKeyEnter, Command, 107},
               {platform::AltKey('Z'), KeyPress, static_cast<int16_t>(platform::AltKey('Z'))}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    ShowWindow(w);
    ASSERT_EQ(Step(w).kind, FocusMoved);
    EXPECT_EQ(MoveFocus(platform::kKeyTab), 1);
    PushKey(c.key);
    const Result r = Step(w);
    EXPECT_EQ(r.kind, c.kind);
    EXPECT_EQ(r.code, c.code);
    EXPECT_STREQ(buffer, "50      ") << "the key went into the field as text";
  }
}

TEST_F(EventLoopTest, AHotKeyOfAControlThatDoesNotActMovesTheFocusToIt) {
  EXPECT_EQ(MoveFocus(platform::kKeyTab), 1);
  MoveFocus(platform::kKeyTab);
  EXPECT_EQ(+w.focus, 2);
  PushKey(0x2166);  // 'f'
  Result r = Step(w);
  EXPECT_EQ(r.kind, FocusRequest);
  EXPECT_EQ(+w.newFocus, 0);
  EXPECT_EQ(+check.checked, 0);
}

TEST_F(EventLoopTest, EnterOnACheckBoxChoosesTheDefaultButton) {
  PushKey(platform::kKeyEnter);
  Result r = Step(w);
  EXPECT_EQ(r.kind, Command);
  EXPECT_EQ(r.code, 107);
  EXPECT_EQ(+w.focus, 2);
}

TEST_F(EventLoopTest, EnterWithoutADefaultAndEscAreReportedAsKeys) {
  controls[2].flags = TabStop | Enabled;
  PushKey(platform::kKeyEnter);
  Result r = Step(w);
  EXPECT_EQ(r.kind, KeyPress);
  EXPECT_EQ(r.code, 0x1C0D);
  PushKey(platform::kKeyEsc);
  r = Step(w);
  EXPECT_EQ(r.kind, KeyPress);
  EXPECT_EQ(r.code, 283);
}

TEST_F(EventLoopTest, AClickOnALatchingButtonActsAtOnceAndLeavesTheFocus) {
  const int x = 100 + 280 + 30, y = 100 + 150 + 7;
  Run({Press(x, y), Release(x, y)});
  Result r = Step(w);
  EXPECT_EQ(r.kind, Command);
  EXPECT_EQ(r.code, 120);
  EXPECT_EQ(+latch.state, 1);
  r = Step(w);
  EXPECT_EQ(r.kind, FocusMoved);
  EXPECT_EQ(r.code, 0);
  r = Step(w);  // the release over nothing that wants it
  EXPECT_EQ(r.kind, LeftRelease);
}

TEST_F(EventLoopTest, RawMouseResultsCarryYInCodeAndXInExtra) {
  Run({Press(300, 180), Release(300, 180), PointerAction(310, 185, kRightButton),
       PointerAction(310, 185, 0), PointerAction(311, 186, kMiddleButton),
       PointerAction(311, 186, 0), Press(320, 190), PointerAction(330, 190, kLeftButton)});
  Result r = Step(w);
  EXPECT_EQ(r.kind, LeftClick);
  EXPECT_EQ(r.code, 180);
  EXPECT_EQ(r.extra, 300);
  r = Step(w);
  EXPECT_EQ(r.kind, LeftRelease);
  r = Step(w);
  EXPECT_EQ(r.kind, RightPress);
  EXPECT_EQ(r.code, 185);
  EXPECT_EQ(r.extra, 310);
  r = Step(w);  // the right release is skipped
  EXPECT_EQ(r.kind, MiddlePress);
  EXPECT_EQ(r.extra, 311);
  r = Step(w);                     // so is the middle release
  EXPECT_EQ(r.kind, DoubleClick);  // within six ticks of the first press
  r = Step(w);
  EXPECT_EQ(r.kind, LeftDrag);
  EXPECT_EQ(r.extra, 330);
  // Held still: nothing; a key ends the wait.
  Run({WaitTicks(3), KeyAction(platform::kKeyEsc)});
  r = Step(w);
  EXPECT_EQ(r.kind, KeyPress);
}

TEST_F(EventLoopTest, DoubleClickNeedsLessThanSixTicksAndResetsAfterwards) {
  Run({Press(300, 180), Release(300, 180), WaitSincePress(5), Press(300, 180), Release(300, 180),
       Press(300, 180), Release(300, 180), WaitSincePress(6), Press(300, 180)});
  std::vector<int16_t> kinds;
  for (int i = 0; i < 7; ++i) kinds.push_back(Step(w).kind);
  EXPECT_EQ(kinds, (std::vector<int16_t>{LeftClick, LeftRelease, DoubleClick, LeftRelease,
                                         LeftClick, LeftRelease, LeftClick}));
}

TEST_F(EventLoopTest, ADoubleClickNeedsBothPressesOnTheSameControl) {
  const int bx = 100 + 20 + 5, by = 100 + 60 + 5;  // the check box
  // A quick press beside the check box after clicking it is a click of its own.
  Run({Press(bx, by), Release(bx, by), Press(300, 180), Release(300, 180)});
  std::vector<int16_t> kinds;
  for (int i = 0; i < 5; ++i) kinds.push_back(Step(w).kind);
  EXPECT_EQ(kinds,
            (std::vector<int16_t>{Command, FocusMoved, LeftRelease, LeftClick, LeftRelease}));
  // The other way round: a quick press on the check box after a click beside it toggles it.
  Run({WaitSincePress(6), Press(300, 180), Release(300, 180), Press(bx, by), Release(bx, by)});
  EXPECT_EQ(Step(w).kind, LeftClick);
  EXPECT_EQ(Step(w).kind, LeftRelease);
  Result r = Step(w);
  EXPECT_EQ(r.kind, Command);
  EXPECT_EQ(r.code, 106);
  EXPECT_EQ(+check.checked, 0);  // toggled twice
}

TEST_F(EventLoopTest, PeekingDoesNotConsumeTheClick) {
  InputCheckOff = false;
  Run({Press(300, 180)});
  // The press reaches the driver on the first idle pass of the wait.
  ScriptHook();  // posts the press as the waiting loop's pass would
  EXPECT_TRUE(InputPending());
  EXPECT_EQ(MouseEvent, LeftDown);
  EXPECT_EQ(LastClickTime, 0u);
  EXPECT_TRUE(PollMouseEvent(false));
  EXPECT_EQ(MouseEvent, LeftDown);
  EXPECT_TRUE(PollMouseEvent(false));
  EXPECT_EQ(MouseEvent, LeftHeld);
  InputCheckOff = true;
  PushKey(platform::kKeyEsc);
  EXPECT_FALSE(InputPending());
}

TEST_F(EventLoopTest, AClickOnACheckBoxTogglesItAtOnceAndReportsItsCode) {
  MoveFocus(platform::kKeyTab);
  const int x = 100 + 20 + 5, y = 100 + 60 + 5;
  Run({Press(x, y), Release(x, y)});
  Result r = Step(w);
  EXPECT_EQ(r.kind, FocusRequest);
  r = Step(w);  // focus moves; the click is delivered and toggles
  EXPECT_EQ(r.kind, FocusMoved);
  EXPECT_EQ(+check.checked, 1);
  r = Step(w);  // phase 4: returns at once with the delivered result
  EXPECT_EQ(r.kind, Command);
  EXPECT_EQ(r.code, 106);
}

TEST_F(EventLoopTest, OwnerServicesFindControlsByTheirData) {
  EXPECT_EQ(ControlFlags(w, &ok), TabStop | Default | Enabled);
  EXPECT_EQ(ControlFlags(w, &w), 0);
  // Hiding the Cancel button with a redraw erases it.
  const int x = 100 + 150, y = 100 + 150;
  EXPECT_EQ(Pixel(x + 10, y + 7), ButtonFaceColour);
  SetControlFlags(w, &cancel, Hidden | Enabled, 1);
  EXPECT_EQ(+controls[3].flags, Hidden | Enabled);
  EXPECT_EQ(Pixel(x + 10, y + 7), FaceColour);
  SetControlFlags(w, &cancel, TabStop | Enabled, 0);
  EXPECT_EQ(Pixel(x + 10, y + 7), FaceColour);
  RedrawControl(w, &cancel);
  EXPECT_EQ(Pixel(x + 10, y + 7), ButtonFaceColour);
  SetControlFlags(w, &w, 0, 1);  // no such control: nothing happens
  EXPECT_EQ(+controls[3].flags, TabStop | Enabled);
}

TEST(SelectLatchButton, SetsTheGivenMemberAndClearsTheRestOfItsGroupOnly) {
  ButtonData a{10, 10, "a", 1, 1, 2}, b{10, 10, "b", 2, 0, 2}, c{10, 10, "c", 3, 1, 3};
  ControlRecord controls[] = {{LatchButton, 0, 0, Enabled, &a, 0},
                              {LatchButton, 0, 20, Enabled, &b, 0},
                              {LatchButton, 0, 40, Enabled, &c, 0},
                              EndOfControls()};
  WindowRecord w{0, 0, 100, 100, nullptr, 1, controls, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  SelectLatchButton(w, &b);
  EXPECT_EQ(+a.state, 0);
  EXPECT_EQ(+b.state, 1);
  EXPECT_EQ(c.state, 1);
}

int IdleCalls = 0;
void CountIdle() {
  ++IdleCalls;
  if (IdleCalls == 50) PushKey(platform::kKeyEsc);
}

TEST_F(EventLoopTest, TheIdleHookRunsOnEveryPassOfTheWait) {
  SetIdleHook(&CountIdle);
  Result r = Step(w);
  EXPECT_EQ(r.kind, KeyPress);
  EXPECT_EQ(IdleCalls, 50);  // the key pushed by the 50th call is read in that pass
  SetIdleHook(nullptr);
  EXPECT_EQ(IdleHook, nullptr);
}

struct CaretSample {
  uint32_t tick;
  int colour;
};
std::vector<CaretSample> CaretChanges;
void WatchCaret() {
  const int colour = gfx::Framebuffer()[(100 + 100 - 4 + 1) * 640 + 100 + 20 + 4 + 3];
  if (CaretChanges.empty() || CaretChanges.back().colour != colour) {
    CaretChanges.push_back({Ticks(), colour});
  }
  if (Ticks() > 45) PushKey(platform::kKeyEsc);
}

TEST_F(EventLoopTest, TheCaretBlinksEveryNineTicksWhileAFieldWaits) {
  MoveFocus(platform::kKeyTab);
  ASSERT_EQ(+w.focus, 1);
  SetIdleHook(&WatchCaret);
  Result r = Step(w);
  EXPECT_EQ(r.kind, KeyPress);
  ASSERT_GE(CaretChanges.size(), 4u);
  // Shown at once when the wait starts, and left standing for a whole blink like every later
  // phase: the first pass must not take it away again.
  EXPECT_EQ(CaretChanges[0].colour, 0);
  for (size_t i = 1; i < CaretChanges.size(); ++i) {
    EXPECT_EQ(CaretChanges[i].colour, i % 2 == 1 ? FaceColour : 0);
    EXPECT_EQ(CaretChanges[i].tick - CaretChanges[i - 1].tick, 9u) << i;
  }
  // FinishEventStep hid it again.
  EXPECT_EQ(Pixel(100 + 20 + 4 + 3, 100 + 100 - 4 + 1), FaceColour);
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

// A hand-written table in the shape of the program's disk setup window.
char kSetupOkLabel[] = "O&k";
char kSetupCancelLabel[] = "&Cancel";
char kSetupFormfeedLabel[] = "Formfeed ";
char kSetupLpt1[] = "LPT1";
char kSetupLpt2[] = "LPT2";
char kSetupHp[] = "HP ";
char kSetupEpson[] = "EPSON ";
ButtonData SetupOk{80, 15, kSetupOkLabel, 107, 0, 0};
ButtonData SetupCancel{80, 15, kSetupCancelLabel, 108, 0, 0};
CheckBoxData SetupFormfeed{kSetupFormfeedLabel, 106, 0, 1, 0};
RadioItem SetupPorts[] = {{145, 20, 0, kSetupLpt1, 1, 124, 0},
                          {165, 20, 0, kSetupLpt2, 0, 125, 0},
                          {0, 0, kRadioEnd, nullptr, 0, 0, 0}};
RadioItem SetupPrinters[] = {{45, 20, 0, kSetupHp, 1, 101, 0},
                             {65, 20, 0, kSetupEpson, 0, 102, 0},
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
