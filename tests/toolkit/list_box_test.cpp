#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "platform/key_words.h"
#include "toolkit/controls.h"
#include "toolkit_fixture.h"

namespace toolkit_test {
namespace {

using namespace toolkit;

constexpr int L = kControlsLeft, T = kControlsTop;

char kGo[] = "&Go";
char kCaption[] = "FILES :";

class ListTest : public ToolkitTest {
 protected:
  char items[20][14] = {};
  ListBoxData list{130, 130, kCaption, &items[0][0], 14, 12, 100, 0, 0, 3, 0, 0};
  ButtonData ok{80, 15, kGo, 7, 0, 0};
  ControlRecord controls[3] = {{ListBox, 60, 10, TabStop | Enabled, &list, 0},
                               {PushButton, 60, 300, TabStop | Enabled, &ok, 0},
                               EndOfControls()};
  WindowRecord w = ControlsWindow(controls);
  const int x = L + 10, y = T + 60;

  void SetUp() override {
    ToolkitTest::SetUp();
    for (int i = 0; i < 20; ++i) std::snprintf(items[i], 14, "ITEM%02d.IMP", i);
  }
};

TEST_F(ListTest, RowsFrameScrollColumnAndCursorLooks) {
  list.count = 20;
  ShowWindow(w);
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
      for (int xx = x + 5; xx < x + 85; ++xx) ink += Pixel(xx, yy) == 0;
    }
    EXPECT_GT(ink, 40) << j;
  }
  // Unfocused cursor on row 0: dotted rectangle in colour 4 from y + 3.
  int red = 0;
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
  ControlRecord table[] = {
      controls[0], {EditField, 300, 300, TabStop | Enabled, &field, 0}, EndOfControls()};
  WindowRecord v = ControlsWindow(table);
  list.count = 20;
  ShowWindow(v);
  EXPECT_EQ(Pixel(x, y + 60), 0);
  EXPECT_EQ(Pixel(L + 300, T + 300), 0);
  SetControlFlags(v, &list, Hidden | KeepArea | Enabled, 1);
  EXPECT_EQ(Pixel(x, y + 60), 0);
  SetControlFlags(v, &list, Hidden | Enabled, 1);
  for (int yy = y - 15; yy <= y + 130; yy += 5) {
    for (int xx = x; xx <= x + 147; xx += 7)
      ASSERT_EQ(Pixel(xx, yy), FaceColour) << xx << "," << yy;
  }
  SetControlFlags(v, &field, Hidden, 1);
  EXPECT_EQ(Pixel(L + 300, T + 300), FaceColour);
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
  EXPECT_EQ(r.extra, 11);
  EXPECT_EQ(+list.top, 1);
  EXPECT_EQ(+list.cursorRow, 11);
  std::vector<uint8_t> scrolled(gfx::Framebuffer(), gfx::Framebuffer() + 640 * 480);
  // The scrolled rows 0..10 match a fresh drawing of the list from item 1.
  RedrawControl(w, &list);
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
  EXPECT_GT(list.top + list.cursorRow, 11);
}

// Picking a file and clicking the button at once, as in the file dialogs: the second press
// comes within the double-click time, lands level with the cursor row, and is still a click on
// the button.
TEST_F(ListTest, AQuickClickOnAButtonRightAfterPickingARowPressesIt) {
  list.count = 20;
  ShowWindow(w);
  Step(w);
  const int bx = L + 300 + 10, by = y + 7;  // on the button, level with row 0
  Run({Press(x + 20, y + 8), Release(x + 20, y + 8), Press(bx, by), Release(bx, by),
       KeyAction(platform::kKeyEsc)});
  Result r = Step(w);
  EXPECT_EQ(r.kind, ListMoved);
  EXPECT_EQ(r.extra, 0);
  r = StepPastFocus(w);
  EXPECT_EQ(r.kind, Command);
  EXPECT_EQ(r.code, 7);
  EXPECT_EQ(+w.focus, 1);
}

// Clicks beside a focused list, even level with its cursor row, are the window's: the loop
// reports them raw, a quick second one as a double click.
TEST_F(ListTest, ClicksBesideAFocusedListAreReportedRaw) {
  list.count = 20;
  ShowWindow(w);
  Step(w);
  const int px = L + 450, py = y + 7;
  Run({Press(px, py), Release(px, py), Press(px, py), Release(px, py),
       KeyAction(platform::kKeyEsc)});
  std::vector<int16_t> kinds;
  for (int i = 0; i < 5; ++i) kinds.push_back(Step(w).kind);
  EXPECT_EQ(kinds,
            (std::vector<int16_t>{LeftClick, LeftRelease, DoubleClick, LeftRelease, KeyPress}));
  EXPECT_EQ(+list.cursorRow, 0);
  EXPECT_EQ(+w.focus, 0);
}

}  // namespace
}  // namespace toolkit_test
