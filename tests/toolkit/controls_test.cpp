/*
 * Exercises the toolkit's controls one family at a time: buttons, check boxes and radio groups,
 * menu items, edit fields, list boxes and menu titles. Each fixture builds data records, a control
 * table that points at them and a window that points at the table, then shows the window and feeds
 * it queued keys or a pointer script. Step returns one result per call, and a change of focus
 * takes calls of its own, which is why many tests step more than once per action. Results, record
 * fields and single framebuffer pixels are then compared, with coordinates worked out from the
 * window corner L, T plus the control's own place.
 */
#include "toolkit/controls.h"

#include <gtest/gtest.h>

#include "hardware/speaker.h"
#include "platform/key_words.h"
#include "toolkit_fixture.h"

namespace toolkit_test {
namespace {

using namespace toolkit;

char kTitle[] = "CONTROLS";
char kGo[] = "&Go";

constexpr int L = 40, T = 30;

// Fills the record by position, top before left and height before width. The casts are needed
// because braces refuse to narrow an int. The window goes on reading the caller's control table,
// as later flag edits show, so the table must outlive the window.
WindowRecord MakeWindow(ControlRecord* controls, int height = 400, int width = 560) {
  return WindowRecord{T,
                      L,
                      static_cast<int16_t>(height),
                      static_cast<int16_t>(width),
                      kTitle,
                      0,
                      controls,
                      0,
                      0,
                      0,
                      0,
                      0,
                      0,
                      0,
                      0,
                      0};
}

// ---- buttons -------------------------------------------------------------------------------

class ButtonTest : public ToolkitTest {
 protected:
  // Width, height, label, command code, latch state and group. The codes 7 and 8 tell the two
  // buttons apart in results, as both share one label.
  ButtonData go{80, 15, kGo, 7, 0, 0};
  ButtonData other{80, 15, kGo, 8, 0, 0};
  // Position is y before x, so both buttons stand at y 100, with x 100 and 300. The last value is
  // the hot key letter, or 0 for none.
  ControlRecord controls[3] = {{PushButton, 100, 100, TabStop | Enabled, &go, 'G'},
                               {PushButton, 100, 300, TabStop | Default | Enabled, &other, 0},
                               EndOfControls()};
  WindowRecord w = MakeWindow(controls);
  const int x = L + 100, y = T + 100;  // face corner of "go"
};

TEST_F(ButtonTest, RaisedDefaultAndPressedLooks) {
  ShowWindow(w);
  // Raised, unfocused (style 0), with rounded corners on the 2-pixel frame.
  const int ox = L + 300, oy = T + 100;
  // The face is 80 by 15, so the frame two pixels out has corners at (x - 2, y - 2) and (x + 82, y
  // + 17), which stay in the window colour. Between frame and face run the bevels, light at x - 1
  // and x, shadow at x + 80 and x + 81.
  EXPECT_EQ(Pixel(x - 2, y + 5), ButtonFrameColour);
  EXPECT_EQ(Pixel(x - 3, y + 5), FaceColour);
  EXPECT_EQ(Pixel(x - 2, y - 2), FaceColour);
  EXPECT_EQ(Pixel(x + 82, y + 17), FaceColour);
  EXPECT_EQ(Pixel(x - 1, y - 2), ButtonFrameColour);
  EXPECT_EQ(Pixel(x, y + 5), BevelLightColour);
  EXPECT_EQ(Pixel(x - 1, y + 5), BevelLightColour);
  EXPECT_EQ(Pixel(x + 80, y + 5), ShadowColour);
  EXPECT_EQ(Pixel(x + 81, y + 5), ShadowColour);
  EXPECT_EQ(Pixel(x + 5, y + 15), ShadowColour);
  EXPECT_EQ(Pixel(x + 5, y + 16), ShadowColour);
  EXPECT_EQ(Pixel(x + 5, y + 3), ButtonFaceColour);
  // The default button carries the bold frame, rounded at offset 3.
  EXPECT_EQ(Pixel(ox - 3, oy + 5), ButtonFrameColour);
  EXPECT_EQ(Pixel(ox - 3, oy - 3), FaceColour);
  EXPECT_EQ(Pixel(ox - 2, oy - 2), ButtonFrameColour);

  // Focused: bold plus the dotted rectangle around the label. Once the focus moves to a push
  // button, the default gives up its emphasis.
  Step(w);
  EXPECT_EQ(Pixel(x - 3, y + 5), ButtonFrameColour);
  // Tab and back again, with two steps for each move, so that the focus arrives on "go" from
  // another push button rather than by the initial focus.
  PushKey(platform::kKeyTab);
  Step(w);
  Step(w);
  PushKey(platform::kKeyShiftTab);
  Step(w);
  Step(w);
  ASSERT_EQ(+w.focus, 0);
  EXPECT_EQ(Pixel(x - 3, y + 5), ButtonFrameColour);
  EXPECT_EQ(Pixel(ox - 3, oy + 5), FaceColour);
  // A solid line would count all 40 columns and a missing one none. A count from 6 to 39 therefore
  // means a broken line without fixing its exact phase.
  int dotted = 0;
  for (int xx = x + 20; xx < x + 60; ++xx) dotted += Pixel(xx, y + 3) == ButtonTextColour;
  EXPECT_GT(dotted, 5);
  EXPECT_LT(dotted, 40);

  // Pressed: shadow on the top and left, no light bevel, state 1.
  DrawButton(controls[0], x, y, StylePressed);
  EXPECT_EQ(+go.state, 1);
  EXPECT_EQ(Pixel(x - 1, y + 5), ShadowColour);
  EXPECT_EQ(Pixel(x + 5, y - 1), ShadowColour);
  EXPECT_EQ(Pixel(x, y + 5), ButtonPressedColour);
  EXPECT_EQ(Pixel(x + 80, y + 5), ButtonPressedColour);
  DrawButton(controls[0], x, y, StylePressed | StyleLatched);
  EXPECT_EQ(Pixel(x + 5, y + 5), ButtonLatchedColour);
  DrawButton(controls[0], x, y, 0);
  EXPECT_EQ(+go.state, 0);
  // A disabled label is drawn in the disabled button colour.
  controls[0].flags = TabStop;
  DrawButton(controls[0], x, y, 0);
  // The scan covers the middle columns 20 to 59 over the full face height, where the label stands,
  // and expects no pixel at all in the normal text colour.
  int dark = 0;
  for (int yy = y; yy < y + 15; ++yy) {
    for (int xx = x + 20; xx < x + 60; ++xx) dark += Pixel(xx, yy) == ButtonTextColour;
  }
  EXPECT_EQ(dark, 0);
}

TEST_F(ButtonTest, EnterShowsThePressedLookForThreeTicksThenReportsTheCode) {
  ShowWindow(w);
  Step(w);
  PushKey(platform::kKeyEnter);
  // The wait happens inside Step, so the tick count is taken just before it. Either 3 or 4 is
  // accepted because the call can begin partway through a tick.
  const uint32_t before = Ticks();
  Result r = Step(w);
  EXPECT_EQ(r.kind, Command);
  EXPECT_EQ(r.code, 7);
  EXPECT_GE(Ticks() - before, 3u);
  EXPECT_LE(Ticks() - before, 4u);
  EXPECT_EQ(+go.state, 0);
}

TEST_F(ButtonTest, PressAndReleaseGivesTheCommandButDraggingOffCancelsIt) {
  ShowWindow(w);
  Step(w);
  Run({Press(x + 10, y + 5), Release(x + 10, y + 5)});
  EXPECT_EQ(StepPastFocus(w).code, 7);

  // The script leaves the button with the left button still down and releases outside. The final
  // Esc gives the later Step an event to return, which shows that no command was left pending.
  Run({Press(x + 10, y + 5), PointerAction(x + 200, y + 100, kLeftButton),
       Release(x + 200, y + 100), KeyAction(platform::kKeyEsc)});
  Result r = StepPastFocus(w);
  EXPECT_EQ(r.kind, LeftRelease);  // the release off the button is only a raw release
  EXPECT_EQ(+go.state, 0);
  r = Step(w);
  EXPECT_EQ(r.kind, KeyPress);
}

TEST_F(ButtonTest, DraggingBackOntoTheButtonPressesItAgain) {
  ShowWindow(w);
  Step(w);
  // The pointer goes off to the right and returns before the release, so what counts is where the
  // button is released, not whether the pointer ever left.
  Run({Press(x + 10, y + 5), PointerAction(x + 200, y + 5, kLeftButton),
       PointerAction(x + 20, y + 5, kLeftButton), Release(x + 20, y + 5)});
  Result r = StepPastFocus(w);
  EXPECT_EQ(r.kind, Command);
  EXPECT_EQ(r.code, 7);
}

TEST(LatchButtons, ExclusiveGroupsAndReleasableGroups) {
  // A plain TEST has no fixture, so the platform and the graphics mode are set up here by hand.
  platform::ResetPlatform();
  gfx::InitGraph();
  struct Case {
    uint8_t group;
    int8_t aBefore, bBefore;
    int8_t aAfter, bAfter;
  };
  // Each row gives the group, the states of a and b before, and their states after a is pressed.
  // For example {2, 0, 1, 1, 0} starts with b latched and ends with a latched and b released,
  // while group 0 leaves both alone.
  const Case cases[] = {
      {2, 1, 0, 1, 0},                     // pressing the selected one keeps it
      {2, 0, 1, 1, 0},                     // pressing the other moves the selection
      {129, 1, 0, 0, 0},                   // above 128 the selected one is released
      {129, 0, 1, 1, 0}, {1, 1, 0, 0, 0},  // a toggle flips alone
      {0, 0, 0, 0, 0},                     // momentary: nothing changes
  };
  for (const Case& c : cases) {
    ButtonData a{40, 15, "a", 11, c.aBefore, c.group};
    ButtonData b{40, 15, "b", 12, c.bBefore, c.group};
    ControlRecord controls[] = {{LatchButton, 50, 50, Enabled, &a, 0},
                                {LatchButton, 50, 150, Enabled, &b, 0},
                                EndOfControls()};
    WindowRecord w = MakeWindow(controls, 200, 300);
    ShowWindow(w);
    // The handler is called directly instead of through Step, so the key it should see has to be
    // placed in CurrentKey first. Its outcome is then read from the window's result fields, and
    // code 11 is reported even in the rows where no state changes.
    CurrentKey = platform::kKeySpace;
    EXPECT_EQ(LatchButtonHandler(w, controls[0], Key), Done);
    EXPECT_EQ(+w.resultKind, Command);
    EXPECT_EQ(+w.resultCode, 11);
    EXPECT_EQ(+a.state, c.aAfter) << int(c.group);
    EXPECT_EQ(+b.state, c.bAfter) << int(c.group);
    // The latched look follows the state.
    EXPECT_EQ(Pixel(L + 50 + 5, T + 50 + 5), a.state ? ButtonLatchedColour : ButtonFaceColour);
  }
}

TEST_F(ButtonTest, ARepeatButtonFiresAtOnceThenAfterFifteenTicksOnEveryPoll) {
  // The kind is switched before the window is shown, so the same record and geometry now serve the
  // repeating behaviour.
  controls[0].kind = RepeatButton;
  ShowWindow(w);
  Step(w);
  Run({Press(x + 10, y + 5)});
  Result r = StepPastFocus(w);
  EXPECT_EQ(r.kind, Command);
  EXPECT_EQ(r.code, 7);
  EXPECT_EQ(+w.focus, 0);
  // The delay is measured from the recorded press time and not from the first command. The second
  // Step blocks until exactly 15 ticks after it, and once that has passed a held button no longer
  // waits between commands.
  const uint32_t pressed = RepeatPressTime;
  r = Step(w);
  EXPECT_EQ(r.kind, Command);
  EXPECT_EQ(Ticks() - pressed, 15u);
  const uint64_t t0 = machine::TheClock().NowUs();
  r = Step(w);
  EXPECT_EQ(r.kind, Command);
  EXPECT_LE(machine::TheClock().NowUs() - t0, 2000u);  // the next poll, not the next tick
  Run({Release(x + 10, y + 5)});
  r = Step(w);
  // Letting go does not fire once more: the release ends the repeat as AtLimit, and the button is
  // drawn up again with state 0.
  EXPECT_EQ(r.kind, AtLimit);
  EXPECT_EQ(+go.state, 0);
}

// ---- check boxes and radio groups -----------------------------------------------------------

char kBoxLabel[] = "&Formfeed";
char kLpt1[] = "LPT&1";
char kLpt2[] = "LPT&2";
char kOff[] = "OFF";

class ChoiceTest : public ToolkitTest {
 protected:
  CheckBoxData box{kBoxLabel, 106, 0, 0, 0};
  // The group has no position of its own in the table, where it is given as 0, 0. Each item
  // carries its own y and x, and the entry flagged kRadioEnd closes the array.
  RadioItem items[4] = {{200, 100, 0, kLpt1, 1, 134, '1'},
                        {220, 100, 0, kLpt2, 0, 135, '2'},
                        {240, 100, 0, kOff, 0, 136, 'O'},
                        {0, 0, kRadioEnd, nullptr, 0, 0, 0}};
  ControlRecord controls[3] = {{CheckBox, 100, 100, TabStop | Enabled, &box, 'F'},
                               {RadioGroup, 0, 0, TabStop | Enabled, items, 0},
                               EndOfControls()};
  WindowRecord w = MakeWindow(controls);
  const int bx = L + 100, by = T + 100;
};

TEST_F(ChoiceTest, CheckBoxCrossAndFrame) {
  ShowWindow(w);
  EXPECT_EQ(Pixel(bx, by), TextColour);
  EXPECT_EQ(Pixel(bx + 12, by + 10), TextColour);
  EXPECT_EQ(Pixel(bx + 6, by + 5), FaceColour);  // not checked: no cross
  // The frame spans 13 by 11 pixels with its middle at (6, 5). The cross reaches three pixels each
  // way from there, so it passes (3, 2), (3, 8) and (9, 2). Setting the field alone paints nothing
  // until the redraw.
  box.checked = 1;
  RedrawControl(w, &box);
  EXPECT_EQ(Pixel(bx + 6, by + 5), TextColour);
  EXPECT_EQ(Pixel(bx + 3, by + 2), TextColour);
  EXPECT_EQ(Pixel(bx + 3, by + 8), TextColour);
  EXPECT_EQ(Pixel(bx + 9, by + 2), TextColour);
  controls[0].flags = TabStop;
  RedrawControl(w, &box);
  EXPECT_EQ(Pixel(bx + 6, by + 5), DisabledTextColour);
  EXPECT_EQ(Pixel(bx, by + 5), DisabledTextColour);
}

TEST_F(ChoiceTest, ACheckBoxWithoutAutoToggleOnlyReports) {
  ShowWindow(w);
  Step(w);
  PushKey(platform::kKeySpace);
  Result r = Step(w);
  EXPECT_EQ(r.kind, Command);
  EXPECT_EQ(r.code, 106);
  // Without autoToggle the control only reports its code, and the program has to change checked
  // and redraw itself. With it, the same key both flips the field and repaints the cross.
  EXPECT_EQ(+box.checked, 0);
  box.autoToggle = 1;
  Step(w);
  PushKey(platform::kKeySpace);
  Step(w);
  EXPECT_EQ(+box.checked, 1);
  EXPECT_EQ(Pixel(bx + 6, by + 5), TextColour);
}

TEST_F(ChoiceTest, RadioCirclesShowTheSelectedItem) {
  ShowWindow(w);
  const int rx = L + 100, ry = T + 200;
  EXPECT_EQ(Pixel(rx + 16, ry + 5), TextColour);  // ring of radius 6
  EXPECT_EQ(Pixel(rx + 4, ry + 5), TextColour);
  EXPECT_EQ(Pixel(rx + 10, ry - 1), TextColour);
  EXPECT_EQ(Pixel(rx + 10, ry + 5), TextColour);  // dot of radius 3
  EXPECT_EQ(Pixel(rx + 12, ry + 5), TextColour);
  // This point is 4 pixels from the centre at x + 10, in the gap between the dot of radius 3 and
  // the ring of radius 6.
  EXPECT_EQ(Pixel(rx + 14, ry + 5), FaceColour);
  EXPECT_EQ(Pixel(rx + 10, ry + 20 + 5), FaceColour);  // LPT2 not selected

  // Selecting LPT2 by its hot key clears the old dot.
  PushKey(0x0332);  // '2'
  Step(w);
  Result r = Step(w);
  EXPECT_EQ(r.kind, Command);
  EXPECT_EQ(r.code, 135);
  EXPECT_EQ(Pixel(rx + 10, ry + 5), FaceColour);
  EXPECT_EQ(Pixel(rx + 16, ry + 5), TextColour);
  EXPECT_EQ(Pixel(rx + 10, ry + 25), TextColour);
  EXPECT_EQ(RadioItemState(items, 134), 0);
  EXPECT_EQ(RadioItemState(items, 135), 1);
  // A code that no item has gives -1, which keeps it apart from 0 for an item that exists but is
  // not selected.
  EXPECT_EQ(RadioItemState(items, 99), -1);
}

TEST_F(ChoiceTest, ArrowsPastTheEndsFallThroughToTheLoop) {
  ShowAndTabOnce(w);
  ASSERT_EQ(+w.focus, 1);
  PushKey(platform::ScanKey(platform::kScanUp));  // Up on the first item
  Result r = Step(w);
  EXPECT_EQ(r.kind, KeyPress);
  EXPECT_EQ(r.code, 0x4800);
  PushKey(platform::ScanKey(platform::kScanDown));
  r = Step(w);
  EXPECT_EQ(r.kind, Command);
  EXPECT_EQ(r.code, 135);
  Step(w);
  // Right acts like Down and goes from item 1 to item 2. Each accepted arrow reports the code of
  // the newly selected item, so 136 follows 135.
  PushKey(platform::ScanKey(platform::kScanRight));
  EXPECT_EQ(Step(w).code, 136);
  Step(w);
  PushKey(platform::ScanKey(platform::kScanDown));  // Down on the last item
  r = Step(w);
  EXPECT_EQ(r.kind, KeyPress);
  EXPECT_EQ(r.code, 0x5000);
  EXPECT_EQ(+items[2].selected, 1);
}

TEST_F(ChoiceTest, ADisabledRadioItemIgnoresItsHotKeyButNotTheMouse) {
  // The flag shuts out only the hot key, whose key word comes back as a plain KeyPress. The click,
  // 30 pixels right of and 4 below the item's corner, still selects it and reports 135.
  items[1].itemFlags = kRadioDisabled;
  ShowWindow(w);
  Step(w);
  PushKey(0x0332);  // '2'
  Result r = Step(w);
  EXPECT_EQ(r.kind, KeyPress);
  Run({Press(L + 100 + 30, T + 220 + 4), Release(L + 100 + 30, T + 220 + 4)});
  r = StepPastFocus(w);
  EXPECT_EQ(r.kind, Command);
  EXPECT_EQ(r.code, 135);
}

TEST(RadioItems, TheArrayEndsAtEitherMark) {
  RadioItem byFlags[] = {{0, 0, 0, kLpt1, 0, 1, 0}, {0, 0, kRadioEnd, kLpt2, 1, 2, 0}};
  RadioItem byText[] = {{0, 0, 0, kLpt1, 0, 1, 0}, {0, 0, 0, nullptr, 1, 2, 0}};
  EXPECT_EQ(RadioItemState(byFlags, 2), -1);
  EXPECT_EQ(RadioItemState(byText, 2), -1);
  // The second argument is an item code, not an index. Code 1 is the first entry, and the walk
  // that clears other selections stops before the end mark.
  SelectRadioItem(byFlags, 1);
  EXPECT_EQ(+byFlags[0].selected, 1);
  EXPECT_EQ(+byFlags[1].selected, 1);  // beyond the end: untouched
}

TEST(MenuItems, CheckingWritesTheMarkIntoTheSecondCharacter) {
  // The texts are writable arrays because the check mark is stored in them. Every such text needs
  // a spare blank at index 1, which is overwritten when checked and put back when not.
  char analyze[] = "  &Analyze     ";
  char waterfall[] = "  &Waterfall   ";
  MenuItem items[] = {{0, analyze, 60, 0}, {0, waterfall, 61, 0}, {kMenuItemEnd, nullptr, 0, 0}};
  SetMenuItemFlags(items, 61, kMenuItemChecked);
  EXPECT_EQ(static_cast<uint8_t>(waterfall[1]), kCheckMark);
  EXPECT_EQ(+items[1].itemFlags, kMenuItemChecked);
  EXPECT_EQ(analyze[1], ' ');
  // The new flags replace the old ones instead of being added to them, so setting only the
  // disabled flag also removes the check mark.
  SetMenuItemFlags(items, 61, kMenuItemDisabled);
  EXPECT_EQ(waterfall[1], ' ');
  EXPECT_EQ(+items[1].itemFlags, kMenuItemDisabled);
}

// ---- edit fields ----------------------------------------------------------------------------

class EditTest : public ToolkitTest {
 protected:
  // The text is padded with blanks to the full width of the field: 8 characters and the closing
  // zero here, 4 and the zero in the other two. Editing keeps that length.
  char buffer[9] = "50      ";
  char other[5] = "    ";
  char last[5] = "    ";
  EditFieldData field{buffer, kEditFramed, 3, 0, 0};
  EditFieldData second{other, kEditUnderlined, 4, 0, 0};
  EditFieldData third{last, 0, 5, 0, 0};
  ControlRecord controls[4] = {{EditField, 100, 100, TabStop | Enabled, &field, 0},
                               {EditField, 140, 100, TabStop | Enabled, &second, 0},
                               {EditField, 180, 100, TabStop | Enabled, &third, 0},
                               EndOfControls()};
  WindowRecord w = MakeWindow(controls);

  // Queues the keys and one Esc, then steps once. The field uses up all the typed keys inside that
  // single Step, and Esc is what makes it return. The edits stay in the buffer, since Esc does not
  // undo them.
  void Type(std::initializer_list<uint16_t> keys) {
    for (uint16_t k : keys) PushKey(k);
    PushKey(platform::kKeyEsc);
    EXPECT_EQ(Step(w).kind, KeyPress);  // Esc ends the typing
  }
};

TEST_F(EditTest, TypingReplacesTheSelectedTextAndMovesTheCaret) {
  ShowWindow(w);
  Step(w);
  Type({0x0231, 0x0332});
  EXPECT_STREQ(buffer, "12      ");
  EXPECT_EQ(+field.caret, 2);
  // The text starts 4 pixels inside the box and each character is 8 wide, so caret 2 gives 40 +
  // 100 + 4 + 16 = 160.
  EXPECT_EQ(CaretX, L + 100 + 4 + 16);
}

TEST_F(EditTest, BackspaceAsTheFirstKeyEmptiesTheField) {
  ShowWindow(w);
  Step(w);
  // The text is still selected after the focus arrives, so one Backspace clears both characters
  // and not just the last.
  Type({platform::kKeyBackspace});
  EXPECT_STREQ(buffer, "        ");
  EXPECT_EQ(+field.caret, 0);
}

TEST_F(EditTest, InsertDeleteAndBackspaceKeepTheLength) {
  ShowWindow(w);
  Step(w);
  // End comes first because it drops the selection. Without it the first 'a' would replace "50"
  // instead of being added behind it.
  Type({platform::ScanKey(platform::kScanEnd), 0x1E61, 0x1E61,
        platform::ScanKey(platform::kScanHome), platform::ScanKey(platform::kScanDelete),
        platform::ScanKey(platform::kScanRight), 0x3062, platform::kKeyBackspace,
        platform::kKeyBackspace});
  // "50" -> End (caret 2) -> "50aa" caret 4 -> Home, Delete -> "0aa" -> Right (1) ->
  // "0baa" caret 2 -> two Backspaces -> "aa" caret 0.
  EXPECT_STREQ(buffer, "aa      ");
  EXPECT_EQ(+field.caret, 0);
  // Typing at the last position overwrites it and the caret stays.
  Type({platform::ScanKey(platform::kScanEnd), platform::ScanKey(platform::kScanEnd)});
  // From caret 2 the first six of the eight x fill places 2 to 7, and the last two overwrite place
  // 7. The empty Type that follows only adds the Esc that lets the queued keys be processed.
  for (int i = 0; i < 8; ++i) PushKey(0x2D78);
  Type({});
  EXPECT_STREQ(buffer, "aaxxxxxx");
  EXPECT_EQ(+field.caret, 7);
}

struct EndCase {
  const char* text;
  int caret;
};

TEST_F(EditTest, EndGoesAfterTheLastCharacterOrToTheLastPlace) {
  // Only trailing blanks are skipped, so the inner blank of "a b " counts and the caret goes to 3.
  // A full "abcd" also gives 3 and not 4, because the caret cannot stand beyond the last place.
  const EndCase cases[] = {{"ab  ", 2}, {"abcd", 3}, {"    ", 0}, {"a b ", 3}};
  ShowAndTabOnce(w);
  ASSERT_EQ(+w.focus, 1);
  for (const EndCase& c : cases) {
    CopyText(other, c.text);
    // All three are reset for each case, since the one before left its own caret behind. EditFresh
    // is cleared so that the text does not count as newly selected.
    second.caret = 0;
    CaretX = static_cast<int16_t>(L + 100 + 4);
    EditFresh = false;
    Type({platform::ScanKey(platform::kScanEnd)});
    EXPECT_EQ(+second.caret, c.caret) << "'" << c.text << "'";
    EXPECT_EQ(CaretX, L + 100 + 4 + 8 * c.caret);
  }
}

TEST_F(EditTest, UpAndDownMoveTheFocusBetweenFields) {
  ShowWindow(w);
  Step(w);
  PushKey(platform::ScanKey(platform::kScanDown));
  // Each arrow takes two steps, first the request and then the move, whose code is the index of
  // the field that now has the focus.
  EXPECT_EQ(Step(w).kind, FocusRequest);
  EXPECT_EQ(Step(w).code, 1);
  PushKey(platform::ScanKey(platform::kScanDown));
  Step(w);
  EXPECT_EQ(Step(w).code, 2);
  PushKey(platform::ScanKey(platform::kScanUp));
  Step(w);
  EXPECT_EQ(Step(w).code, 1);
  PushKey(platform::ScanKey(platform::kScanUp));
  Step(w);
  EXPECT_EQ(Step(w).code, 0);
}

TEST_F(EditTest, FocusShowsTheTextSelectedAndAClickPlacesTheCaret) {
  ShowWindow(w);
  const int x = L + 100, y = T + 100;
  // Framed field box: x .. x + 8 x 8 + 8, y - 16 .. y.
  EXPECT_EQ(Pixel(x, y - 16), 0);
  EXPECT_EQ(Pixel(x + 72, y), 0);
  Step(w);
  // Selected: dark background behind the two characters, trimmed at the trailing blanks.
  EXPECT_EQ(Pixel(x + 4, y - 13), 0);
  // Two characters of 8 pixels end at x + 20, so this point at x + 22 already lies outside the
  // selected part.
  EXPECT_EQ(Pixel(x + 4 + 8 * 2 + 2, y - 10), FaceColour);
  EXPECT_TRUE(EditFresh);
  // The click is 43 pixels into the text, and 43 / 8 gives place 5. That lies beyond "50", so a
  // click may put the caret among the trailing blanks.
  Run({Press(x + 4 + 8 * 5 + 3, y - 6), Release(x + 4 + 8 * 5 + 3, y - 6),
       KeyAction(platform::kKeyEsc)});
  Step(w);
  EXPECT_FALSE(EditFresh);
  EXPECT_EQ(+field.caret, 5);
  EXPECT_EQ(Pixel(x + 4, y - 13), FaceColour);  // the selection look is gone
  EXPECT_STREQ(buffer, "50      ");
  // The underlined style of the second field.
  EXPECT_EQ(Pixel(L + 100 + 10, T + 140 - 2), 7);
}

// ---- list boxes -----------------------------------------------------------------------------

char kCaption[] = "FILES :";

class ListTest : public ToolkitTest {
 protected:
  char items[20][14] = {};
  // The names lie in one block with 14 bytes from each to the next, and 12 rows are visible. The
  // count is 3, so tests that need scrolling raise it to 20 before showing the window.
  ListBoxData list{130, 130, kCaption, &items[0][0], 14, 12, 100, 0, 0, 3, 0, 0};
  ButtonData ok{80, 15, kGo, 7, 0, 0};
  ControlRecord controls[3] = {{ListBox, 60, 10, TabStop | Enabled, &list, 0},
                               {PushButton, 60, 300, TabStop | Enabled, &ok, 0},
                               EndOfControls()};
  WindowRecord w = MakeWindow(controls);
  const int x = L + 10, y = T + 60;

  void SetUp() override {
    // This override replaces the base SetUp, so the base one has to be called explicitly.
    ToolkitTest::SetUp();
    for (int i = 0; i < 20; ++i) std::snprintf(items[i], 14, "ITEM%02d.IMP", i);
  }
};

TEST_F(ListTest, RowsFrameScrollColumnAndCursorLooks) {
  list.count = 20;
  ShowWindow(w);
  // Both values start out unset and are filled in when the list is drawn: text 8 pixels high in
  // rows 10 apart.
  EXPECT_EQ(+list.rowTextHeight, 8);
  EXPECT_EQ(+list.rowPitch, 10);
  EXPECT_EQ(Pixel(x, y + 60), 0);
  EXPECT_EQ(Pixel(x + 130, y + 60), 0);
  EXPECT_EQ(Pixel(x + 147, y + 60), 0);
  EXPECT_EQ(Pixel(x + 138, y + 60), 7);  // scroll column
  EXPECT_EQ(Pixel(x + 135, y + 3), 15);  // upper arrow box face
  EXPECT_EQ(Pixel(x + 138, y + 130 - 4), 15);
  // Row j's text starts at x + 5, y + 10 j + 5: ink inside, face just above the band.
  for (int j = 0; j < 12; ++j) {
    int ink = 0;
    for (int yy = y + 10 * j + 5; yy < y + 10 * j + 13; ++yy) {
      // A name such as ITEM00.IMP has 10 characters of 8 pixels, hence the 80 columns from x + 5.
      for (int xx = x + 5; xx < x + 85; ++xx) ink += Pixel(xx, yy) == 0;
    }
    EXPECT_GT(ink, 40) << j;
  }
  // Unfocused cursor on row 0: dotted rectangle in colour 4 from y + 3.
  int red = 0;
  // The span has 127 columns and a line dotted at every other pixel sets about 64, so the bounds
  // of 50 and 80 rule out both a solid and a missing line.
  for (int xx = x + 2; xx <= x + 128; ++xx) red += Pixel(xx, y + 3) == 4;
  EXPECT_GT(red, 50);
  EXPECT_LT(red, 80);
  // Caption label box above the list.
  EXPECT_EQ(Pixel(x + 1, y - 2), FaceColour);

  Step(w);  // focused: the row inverse, the caption inverse
  EXPECT_EQ(Pixel(x + 3, y + 6), 0);
  EXPECT_EQ(Pixel(x + 1, y - 4), 0);
  int light = 0;
  for (int xx = x + 5; xx < x + 85; ++xx) {
    for (int yy = y + 5; yy < y + 13; ++yy) light += Pixel(xx, yy) == FaceColour;
  }
  EXPECT_GT(light, 40);
}

TEST_F(ListTest, HidingAListOrAFieldErasesItUnlessTheAreaIsKept) {
  char text[] = "abcd";
  EditFieldData field{text, kEditFramed, 0, 0, 0};
  // The first entry is a copy of the fixture's record but points at the same list data, which is
  // also what SetControlFlags uses to find the control.
  ControlRecord table[] = {
      controls[0], {EditField, 300, 300, TabStop | Enabled, &field, 0}, EndOfControls()};
  WindowRecord v = MakeWindow(table);
  list.count = 20;
  ShowWindow(v);
  EXPECT_EQ(Pixel(x, y + 60), 0);
  EXPECT_EQ(Pixel(L + 300, T + 300), 0);
  // With KeepArea the old picture stays on the screen although the list is hidden. The next call,
  // without it, is the one that paints the area over.
  SetControlFlags(v, &list, Hidden | KeepArea | Enabled, 1);
  EXPECT_EQ(Pixel(x, y + 60), 0);
  SetControlFlags(v, &list, Hidden | Enabled, 1);
  // The grid begins 15 pixels above the list to take in the caption box and runs to x + 147 to
  // take in the scroll column.
  for (int yy = y - 15; yy <= y + 130; yy += 5) {
    for (int xx = x; xx <= x + 147; xx += 7)
      ASSERT_EQ(Pixel(xx, yy), FaceColour) << xx << "," << yy;
  }
  SetControlFlags(v, &field, Hidden, 1);
  EXPECT_EQ(Pixel(L + 300, T + 300), FaceColour);
  // Four characters make a box of 4 x 8 + 8 = 40 pixels, 16 high, so this is the corner opposite
  // the one tested just before.
  EXPECT_EQ(Pixel(L + 300 + 40, T + 300 - 16), FaceColour);
}

TEST_F(ListTest, DownStopsAtTheLastItemOfAShortList) {
  ShowWindow(w);
  Step(w);
  PushKey(platform::ScanKey(platform::kScanDown));
  Result r = Step(w);
  EXPECT_EQ(r.kind, ListMoved);
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.extra, 1);
  PushKey(platform::ScanKey(platform::kScanDown));
  EXPECT_EQ(Step(w).extra, 2);
  PushKey(platform::ScanKey(platform::kScanDown));
  r = Step(w);
  // Three items allow rows 0 to 2. The third Down moves nothing and reports AtLimit with the row
  // unchanged.
  EXPECT_EQ(r.kind, AtLimit);
  EXPECT_EQ(r.extra, 2);
  PushKey(platform::kKeyEnter);
  r = Step(w);
  EXPECT_EQ(r.kind, Command);
  EXPECT_EQ(r.code, 100);
}

TEST_F(ListTest, DownFromTheBottomRowScrollsAndKeepsTheRow) {
  list.count = 20;
  list.cursorRow = 11;
  ShowWindow(w);
  Step(w);
  PushKey(platform::ScanKey(platform::kScanDown));
  Result r = Step(w);
  EXPECT_EQ(r.kind, ListMoved);
  // The extra value is the row within the view, not the item number. With top 1 and row 11 the
  // item is 1 + 11 = 12, so a caller has to add top.
  EXPECT_EQ(r.extra, 11);
  EXPECT_EQ(+list.top, 1);
  EXPECT_EQ(+list.cursorRow, 11);
  std::vector<uint8_t> scrolled(gfx::Framebuffer(), gfx::Framebuffer() + 640 * 480);
  // The scrolled rows 0..10 match a fresh drawing of the list from item 1.
  RedrawControl(w, &list);
  // The comparison stops at y + 113, where the band of the cursor row 11 begins, and starts one
  // pixel inside the frame.
  for (int yy = y + 1; yy < y + 11 * 10 + 3; ++yy) {
    for (int xx = x + 1; xx < x + 130; ++xx) {
      ASSERT_EQ(scrolled[yy * 640 + xx], Pixel(xx, yy)) << xx << "," << yy;
    }
  }
  // Up at the top of the view scrolls back.
  list.cursorRow = 0;
  PushKey(platform::ScanKey(platform::kScanUp));
  r = Step(w);
  EXPECT_EQ(r.kind, ListMoved);
  EXPECT_EQ(+list.top, 0);
  PushKey(platform::ScanKey(platform::kScanUp));
  EXPECT_EQ(Step(w).kind, AtLimit);
}

TEST_F(ListTest, AClickSelectsARowAndADoubleClickReportsTheCommand) {
  list.count = 20;
  ShowAndTabOnce(w);
  ASSERT_EQ(+w.focus, 1);
  const int rowY = y + 3 * 10 + 8;  // row 3
  // The button has the focus, so the first press has to bring it to the list before anything else
  // is reported. No wait stands between the clicks, which makes them a double click.
  Run({Press(x + 20, rowY), Release(x + 20, rowY), Press(x + 20, rowY), Release(x + 20, rowY)});
  Result r = Step(w);
  EXPECT_EQ(r.kind, FocusRequest);
  r = Step(w);
  EXPECT_EQ(r.kind, FocusMoved);
  EXPECT_EQ(+list.cursorRow, 3);  // the delivered press moved the cursor
  r = Step(w);                    // phase 4
  EXPECT_EQ(r.kind, FocusMoved);
  r = Step(w);
  EXPECT_EQ(r.kind, ListMoved);
  EXPECT_EQ(r.extra, 3);
  r = Step(w);
  EXPECT_EQ(r.kind, Command);
  EXPECT_EQ(r.code, 100);
}

TEST_F(ListTest, HoldingTheLowerArrowScrollsAboutOneRowPerTick) {
  list.count = 20;
  ShowWindow(w);
  Step(w);
  const int ax = x + 138, ay = y + 130 - 6;
  Run({Press(ax, ay), WaitTicks(30), Release(ax, ay), KeyAction(platform::kKeyEsc)});
  Result r = StepPastFocus(w);
  EXPECT_EQ(r.kind, ListMoved);  // the release after the held arrow
  // The last possible top is 20 - 12 = 8, and with row 11 that is item 19. Thirty ticks are more
  // than the nineteen steps from item 0 need at one per tick.
  EXPECT_EQ(+list.top, 8);       // scrolled to the end: items 8..19
  EXPECT_EQ(+list.cursorRow, 11);
}

TEST_F(ListTest, DraggingBelowTheListMovesTheCursorDown) {
  list.count = 20;
  ShowWindow(w);
  Step(w);
  Run({Press(x + 20, y + 8), PointerAction(x + 20, y + 200, kLeftButton), WaitTicks(2),
       Release(x + 20, y + 200)});
  Result r = StepPastFocus(w);
  EXPECT_EQ(r.kind, ListMoved);
  // With top 0 the last visible item is 11, so a larger sum proves that the drag scrolled the view
  // as well as moving the cursor.
  EXPECT_GT(list.top + list.cursorRow, 11);
}

// ---- menu titles ----------------------------------------------------------------------------

char kDisk[] = "&Disk";
char kFft[] = "&FFT";
char kTools[] = "&Tools";
char kMkdir[] = " &Mkdir ";
char kSetup[] = " Set&up ";
char kExit[] = " E&xit ";
char kGenLev[] = "&GenLev    ";
char kScope[] = "&Scope     ";

class MenuTest : public ToolkitTest {
 protected:
  MenuItem diskItems[4] = {{0, kMkdir, 22, 0},
                           {kMenuItemDisabled, kSetup, 24, 0},
                           {0, kExit, 25, 0},
                           {kMenuItemEnd, nullptr, 0, 0}};
  MenuItem toolItems[3] = {
      {0, kGenLev, 100, 0}, {0, kScope, 102, -120}, {kMenuItemEnd, nullptr, 0, 0}};
  MenuData disk{kDisk, diskItems, 0, 0, 0, 0, kNoHighlight, 0};
  MenuData fft{kFft, nullptr, kMenuDirectCommand, 50, 0, 0, kNoHighlight, 0};
  MenuData tools{kTools, toolItems, 0, 0, 0, 0, kNoHighlight, 0};
  ControlRecord controls[4] = {{MenuTitle, 34, 10, Enabled, &disk, 'D'},
                               {MenuTitle, 34, 68, Enabled, &fft, 'F'},
                               {MenuTitle, 34, 118, Enabled, &tools, 'T'},
                               EndOfControls()};
  // The window starts at 0, 0, so control positions are screen positions here and L and T play no
  // part.
  WindowRecord w{0, 0, 479, 639, kTitle, 0, controls, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  std::vector<uint8_t> before;

  void SetUp() override {
    ToolkitTest::SetUp();
    ShowWindow(w);
    Step(w);
    ASSERT_EQ(+w.focus, 3);  // no title is a tab stop: the focus rests on the terminator
    // Taken after the first Step, when the focus has settled, so a later comparison shows whether
    // closing a menu gives back every pixel of the screen.
    before.assign(gfx::Framebuffer(), gfx::Framebuffer() + 640 * 480);
  }
  bool ScreenAsBefore() { return std::equal(before.begin(), before.end(), gfx::Framebuffer()); }
  // Opening takes two steps, the focus request and the move. A failed ASSERT here leaves only this
  // helper and does not stop the calling test.
  void Open(uint16_t key) {
    PushKey(key);
    ASSERT_EQ(Step(w).kind, FocusRequest);
    ASSERT_EQ(Step(w).kind, FocusMoved);
  }
};

TEST_F(MenuTest, AHotKeyOpensThePullDownWithTheFirstItemHighlighted) {
  Open(0x2064);  // 'd'
  EXPECT_EQ(+w.focus, 0);
  EXPECT_EQ(+disk.highlighted, 0);
  EXPECT_EQ(+disk.lastItem, 2);
  // Both " &Mkdir " and " Set&up " have 8 characters, and at 8 pixels each they make the width 64.
  // The end mark is not counted, so lastItem is 2 and the height is 3 x 12 = 36.
  EXPECT_EQ(+disk.dropWidth, 8 * 8);  // the longest item, counting the '&'
  EXPECT_EQ(+disk.dropHeight, 3 * 12);
  // Frame at left = 6, top - 1 = 35; the highlighted first band behind item 0.
  EXPECT_EQ(Pixel(6, 50), DropFrameColour);
  EXPECT_EQ(Pixel(6 + 8 * 8, 50), DropFrameColour);
  EXPECT_EQ(Pixel(30, 36 + 3 * 12 + 1), DropFrameColour);
  EXPECT_EQ(Pixel(8, 37), HighlightColour);
  EXPECT_EQ(Pixel(8, 36 + 12 + 1), ItemColour);
  // The open title: inverse.
  EXPECT_EQ(Pixel(7, 23), HighlightColour);
  // The disabled item's text is grey.
  int grey = 0;
  // Bands are 12 pixels high from y 36, so the second item fills rows 48 to 59.
  for (int yy = 36 + 12; yy < 36 + 24; ++yy) {
    for (int xx = 10; xx < 70; ++xx) grey += Pixel(xx, yy) == DisabledTextColour;
  }
  EXPECT_GT(grey, 10);
}

TEST_F(MenuTest, DownAndEnterChooseAnItemSkippingNothingButRefusingDisabledOnes) {
  Open(0x2064);
  PushKey(platform::ScanKey(platform::kScanDown));  // onto the disabled " Set&up "
  PushKey(platform::kKeyEnter);                     // refused
  PushKey(platform::ScanKey(platform::kScanDown));
  PushKey(platform::kKeyEnter);
  // One Step uses up all four keys, because the open menu keeps reading until an item is chosen.
  // The refused Enter leaves it open on the disabled item.
  Result r = Step(w);
  EXPECT_EQ(r.kind, Command);
  EXPECT_EQ(r.code, 25);
  Result back = Step(w);  // the focus returns to the terminator
  EXPECT_EQ(back.kind, FocusMoved);
  EXPECT_EQ(back.code, 3);
  EXPECT_TRUE(ScreenAsBefore());
}

TEST_F(MenuTest, EscClosesWithCommandZeroAndAnUnknownLetterBeeps) {
  hardware::Speaker speaker;
  Open(0x2064);
  PushKey(0x2C7A);             // 'z': no item has it
  PushKey(platform::kKeyTab);  // swallowed too
  PushKey(platform::kKeyEsc);
  Result r = Step(w);
  EXPECT_EQ(r.kind, Command);
  // Closing without a choice still reports a Command, so code 0 has to be kept free to mean that
  // nothing was chosen.
  EXPECT_EQ(r.code, 0);
  int tones = 0;
  // Only the events that switch a tone on are added up. The letter and the Tab each cause one
  // beep.
  for (const hardware::ToneEvent& e : speaker.Record()) tones += e.on;
  EXPECT_EQ(tones, 6);  // two error beeps of three tones
  Step(w);
  EXPECT_TRUE(ScreenAsBefore());
}

TEST_F(MenuTest, ItemLettersAndItemHotKeysChoose) {
  Open(0x2064);
  // The letter chooses at once, without moving the highlight there first or pressing Enter.
  PushKey(0x2D78);  // 'x' = E&xit
  Result r = Step(w);
  EXPECT_EQ(r.code, 25);
  Step(w);
  // Alt+1 (scan 120) is the hot key of "&Scope" from anywhere while its title is enabled.
  PushKey(0x7800);
  r = Step(w);
  EXPECT_EQ(r.kind, Command);
  EXPECT_EQ(r.code, 102);
}

TEST_F(MenuTest, RightAndLeftWalkThePullDownTitlesSkippingDirectCommands) {
  Open(0x2064);
  PushKey(platform::ScanKey(platform::kScanRight));
  Result r = Step(w);
  EXPECT_EQ(r.kind, NextMenu);
  r = Step(w);
  EXPECT_EQ(r.kind, FocusMoved);
  EXPECT_EQ(r.code, 2);  // &FFT is a direct command
  EXPECT_EQ(+tools.highlighted, 0);
  // From title 2 the search passes the terminator at 3 and comes round to 0. Left from 0 goes the
  // other way to 2, again past the direct command at 1.
  PushKey(platform::ScanKey(platform::kScanRight));
  Step(w);
  EXPECT_EQ(Step(w).code, 0);  // wraps past the terminator
  PushKey(platform::ScanKey(platform::kScanLeft));
  Step(w);
  EXPECT_EQ(Step(w).code, 2);
  PushKey(platform::kKeyEsc);
  Step(w);
  Step(w);
  EXPECT_TRUE(ScreenAsBefore());
}

TEST_F(MenuTest, ClickOpenThenClickAnItem) {
  // The second press comes after the double-click time, or it would be a double click.
  Run({Press(20, 28), Release(20, 28), WaitSincePress(6), Press(30, 36 + 12 * 2 + 6),
       Release(30, 36 + 12 * 2 + 6)});
  Result r = StepPastFocus(w);
  EXPECT_EQ(r.kind, Command);
  EXPECT_EQ(r.code, 25);
  Step(w);
  EXPECT_TRUE(ScreenAsBefore());
}

TEST_F(MenuTest, AQuickSecondClickChoosesTheItemUnderThePointer) {
  // Within the double-click time of the press on the title.
  Run({Press(20, 28), Release(20, 28), Press(30, 36 + 12 * 2 + 6), Release(30, 36 + 12 * 2 + 6)});
  Result r = StepPastFocus(w);
  EXPECT_EQ(r.kind, Command);
  EXPECT_EQ(r.code, 25);
  Step(w);
  EXPECT_TRUE(ScreenAsBefore());
}

TEST_F(MenuTest, AClickElsewhereClosesAndADirectTitleActsOnRelease) {
  Run({Press(20, 28), Release(20, 28), WaitSincePress(6), Press(80, 28), Release(80, 28)});
  // The press on &FFT closes the pull-down and moves the focus there; the release acts.
  Result r = StepPastFocus(w);
  EXPECT_EQ(r.kind, Command);
  EXPECT_EQ(r.code, 50);
  // No pull-down may stay registered once the direct command has been reported. The next Step
  // takes the focus back to the terminator at index 3.
  EXPECT_EQ(OpenPullDown, nullptr);
  Step(w);
  EXPECT_EQ(+w.focus, 3);
  EXPECT_TRUE(ScreenAsBefore());
}

TEST_F(MenuTest, ADisabledTitleIsGreyAndDeaf) {
  controls[1].flags = TabStop;  // like "&QC": not enabled
  // A changed flag does not show by itself, so the window is drawn again before the grey pixels of
  // the title are counted.
  DrawWindow(w);
  Step(w);
  int grey = 0;
  for (int yy = 22; yy <= 34; ++yy) {
    for (int xx = 68; xx < 100; ++xx) grey += Pixel(xx, yy) == DisabledTextColour;
  }
  EXPECT_GT(grey, 10);
  PushKey(0x2166);  // 'f'
  Result r = Step(w);
  // The hot key of a title that is not enabled is not taken up and reaches the caller as an
  // ordinary key.
  EXPECT_EQ(r.kind, KeyPress);
}

}  // namespace
}  // namespace toolkit_test
