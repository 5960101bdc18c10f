#include <gtest/gtest.h>

#include "platform/key_words.h"
#include "toolkit/controls.h"
#include "toolkit_fixture.h"

namespace toolkit_test {
namespace {

using namespace toolkit;

constexpr int L = kControlsLeft, T = kControlsTop;

char kGo[] = "&Go";

class ButtonTest : public ToolkitTest {
 protected:
  ButtonData go{80, 15, kGo, 7, 0, 0};
  ButtonData other{80, 15, kGo, 8, 0, 0};
  ControlRecord controls[3] = {{PushButton, 100, 100, TabStop | Enabled, &go, 'G'},
                               {PushButton, 100, 300, TabStop | Default | Enabled, &other, 0},
                               EndOfControls()};
  WindowRecord w = ControlsWindow(controls);
  const int x = L + 100, y = T + 100;  // face corner of "go"
};

TEST_F(ButtonTest, RaisedDefaultAndPressedLooks) {
  ShowWindow(w);
  // Raised, unfocused (style 0), with rounded corners on the 2-pixel frame.
  const int ox = L + 300, oy = T + 100;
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
  PushKey(platform::kKeyTab);
  Step(w);
  Step(w);
  PushKey(platform::kKeyShiftTab);
  Step(w);
  Step(w);
  ASSERT_EQ(+w.focus, 0);
  EXPECT_EQ(Pixel(x - 3, y + 5), ButtonFrameColour);
  EXPECT_EQ(Pixel(ox - 3, oy + 5), FaceColour);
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
  Run({Press(x + 10, y + 5), PointerAction(x + 200, y + 5, kLeftButton),
       PointerAction(x + 20, y + 5, kLeftButton), Release(x + 20, y + 5)});
  Result r = StepPastFocus(w);
  EXPECT_EQ(r.kind, Command);
  EXPECT_EQ(r.code, 7);
}

TEST(LatchButtons, ExclusiveGroupsAndReleasableGroups) {
  platform::ResetPlatform();
  gfx::InitGraph();
  struct Case {
    uint8_t group;
    int8_t aBefore, bBefore;
    int8_t aAfter, bAfter;
  };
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
    WindowRecord w = ControlsWindow(controls, 200, 300);
    ShowWindow(w);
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
  controls[0].kind = RepeatButton;
  ShowWindow(w);
  Step(w);
  Run({Press(x + 10, y + 5)});
  Result r = StepPastFocus(w);
  EXPECT_EQ(r.kind, Command);
  EXPECT_EQ(r.code, 7);
  EXPECT_EQ(+w.focus, 0);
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
  EXPECT_EQ(r.kind, AtLimit);
  EXPECT_EQ(+go.state, 0);
}

}  // namespace
}  // namespace toolkit_test
