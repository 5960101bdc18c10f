/*
 * Checks the toolkit's check box and radio group through a window that holds one of each. Key
 * words and pointer actions are queued first, then Step runs the window loop and hands back one
 * result, while pixels and data records are read to see what changed. The control table points at
 * the data records, so a test that edits a flag or a field after ShowWindow has to redraw before
 * it looks at the screen.
 */
#include <gtest/gtest.h>

#include "platform/key_words.h"
#include "toolkit/controls.h"
#include "toolkit_fixture.h"

namespace toolkit_test {
namespace {

using namespace toolkit;

constexpr int L = kControlsLeft, T = kControlsTop;

char kBoxLabel[] = "&Formfeed";
char kLpt1[] = "LPT&1";
char kLpt2[] = "LPT&2";
char kOff[] = "OFF";

class ChoiceTest : public ToolkitTest {
 protected:
  CheckBoxData box{kBoxLabel, 106, 0, 0, 0};
  // Each entry gives y before x, then flags, text, selected, code and key, so the first circle
  // belongs to y 200 and x 100 and starts out selected with code 134.
  RadioItem items[4] = {{200, 100, 0, kLpt1, 1, 134, '1'},
                        {220, 100, 0, kLpt2, 0, 135, '2'},
                        {240, 100, 0, kOff, 0, 136, 'O'},
                        {0, 0, kRadioEnd, nullptr, 0, 0, 0}};
  ControlRecord controls[3] = {{CheckBox, 100, 100, TabStop | Enabled, &box, 'F'},
                               {RadioGroup, 0, 0, TabStop | Enabled, items, 0},
                               EndOfControls()};
  WindowRecord w = ControlsWindow(controls);
  const int bx = L + 100, by = T + 100;
};

TEST_F(ChoiceTest, CheckBoxCrossAndFrame) {
  ShowWindow(w);
  EXPECT_EQ(Pixel(bx, by), TextColour);
  EXPECT_EQ(Pixel(bx + 12, by + 10), TextColour);
  EXPECT_EQ(Pixel(bx + 6, by + 5), FaceColour);  // not checked: no cross
  box.checked = 1;
  RedrawControl(w, &box);
  EXPECT_EQ(Pixel(bx + 6, by + 5), TextColour);
  EXPECT_EQ(Pixel(bx + 3, by + 2), TextColour);
  EXPECT_EQ(Pixel(bx + 3, by + 8), TextColour);
  EXPECT_EQ(Pixel(bx + 9, by + 2), TextColour);
  // Dropping Enabled while keeping TabStop turns both cross and frame to the disabled colour on
  // the next redraw.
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
  // The centre is (rx + 10, ry + 5), so the ring is met at 10 + 6 = 16, 10 - 6 = 4 and 5 - 6 = -1.
  EXPECT_EQ(Pixel(rx + 16, ry + 5), TextColour);  // ring of radius 6
  EXPECT_EQ(Pixel(rx + 4, ry + 5), TextColour);
  EXPECT_EQ(Pixel(rx + 10, ry - 1), TextColour);
  EXPECT_EQ(Pixel(rx + 10, ry + 5), TextColour);  // dot of radius 3
  EXPECT_EQ(Pixel(rx + 12, ry + 5), TextColour);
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
  EXPECT_EQ(RadioItemState(items, 99), -1);
}

TEST_F(ChoiceTest, ArrowsPastTheEndsFallThroughToTheLoop) {
  ShowAndTabOnce(w);
  ASSERT_EQ(+w.focus, 1);
  // An arrow with nowhere to go comes back as the raw key word, scan code in the high byte: 0x4800
  // for Up, 0x5000 for Down.
  PushKey(platform::ScanKey(platform::kScanUp));  // Up on the first item
  Result r = Step(w);
  EXPECT_EQ(r.kind, KeyPress);
  EXPECT_EQ(r.code, 0x4800);
  PushKey(platform::ScanKey(platform::kScanDown));
  r = Step(w);
  EXPECT_EQ(r.kind, Command);
  EXPECT_EQ(r.code, 135);
  Step(w);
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
  // The second entry of each array has code 2 and is an end mark, once by its flag despite its
  // text, once by its null text despite flags of 0, so code 2 is not found.
  RadioItem byFlags[] = {{0, 0, 0, kLpt1, 0, 1, 0}, {0, 0, kRadioEnd, kLpt2, 1, 2, 0}};
  RadioItem byText[] = {{0, 0, 0, kLpt1, 0, 1, 0}, {0, 0, 0, nullptr, 1, 2, 0}};
  EXPECT_EQ(RadioItemState(byFlags, 2), -1);
  EXPECT_EQ(RadioItemState(byText, 2), -1);
  SelectRadioItem(byFlags, 1);
  EXPECT_EQ(+byFlags[0].selected, 1);
  EXPECT_EQ(+byFlags[1].selected, 1);  // beyond the end: untouched
}

}  // namespace
}  // namespace toolkit_test
