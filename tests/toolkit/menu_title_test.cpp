#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "hardware/speaker.h"
#include "platform/key_words.h"
#include "toolkit/controls.h"
#include "toolkit_fixture.h"

namespace toolkit_test {
namespace {

using namespace toolkit;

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
  WindowRecord w{0, 0, 479, 639, kControlsTitle, 0, controls, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  std::vector<uint8_t> before;

  void SetUp() override {
    ToolkitTest::SetUp();
    ShowWindow(w);
    Step(w);
    ASSERT_EQ(+w.focus, 3);  // no title is a tab stop: the focus rests on the terminator
    before.assign(gfx::Framebuffer(), gfx::Framebuffer() + 640 * 480);
  }
  bool ScreenAsBefore() { return std::equal(before.begin(), before.end(), gfx::Framebuffer()); }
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
  EXPECT_EQ(r.code, 0);
  int tones = 0;
  for (const hardware::ToneEvent& e : speaker.Record()) tones += e.on;
  EXPECT_EQ(tones, 6);  // two error beeps of three tones
  Step(w);
  EXPECT_TRUE(ScreenAsBefore());
}

TEST_F(MenuTest, ItemLettersAndItemHotKeysChoose) {
  Open(0x2064);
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
  EXPECT_EQ(OpenPullDown, nullptr);
  Step(w);
  EXPECT_EQ(+w.focus, 3);
  EXPECT_TRUE(ScreenAsBefore());
}

TEST_F(MenuTest, ADisabledTitleIsGreyAndDeaf) {
  controls[1].flags = TabStop;  // like "&QC": not enabled
  DrawWindow(w);
  Step(w);
  int grey = 0;
  for (int yy = 22; yy <= 34; ++yy) {
    for (int xx = 68; xx < 100; ++xx) grey += Pixel(xx, yy) == DisabledTextColour;
  }
  EXPECT_GT(grey, 10);
  PushKey(0x2166);  // 'f'
  Result r = Step(w);
  EXPECT_EQ(r.kind, KeyPress);
}

TEST(MenuItems, CheckingWritesTheMarkIntoTheSecondCharacter) {
  char analyze[] = "  &Analyze     ";
  char waterfall[] = "  &Waterfall   ";
  MenuItem items[] = {{0, analyze, 60, 0}, {0, waterfall, 61, 0}, {kMenuItemEnd, nullptr, 0, 0}};
  SetMenuItemFlags(items, 61, kMenuItemChecked);
  EXPECT_EQ(static_cast<uint8_t>(waterfall[1]), kCheckMark);
  EXPECT_EQ(+items[1].itemFlags, kMenuItemChecked);
  EXPECT_EQ(analyze[1], ' ');
  SetMenuItemFlags(items, 61, kMenuItemDisabled);
  EXPECT_EQ(waterfall[1], ' ');
  EXPECT_EQ(+items[1].itemFlags, kMenuItemDisabled);
}

// A click on another title while a pull-down is open closes it and opens the other one, also
// when it comes within the double-click time of the click that opened the first.
TEST_F(MenuTest, AClickOnAnotherTitleOpensItQuickOrSlow) {
  for (bool quick : {true, false}) {
    SCOPED_TRACE(quick ? "quick" : "slow");
    Run({Press(20, 28), Release(20, 28)});
    if (!quick) Run({WaitSincePress(6)});
    Run({Press(130, 28), Release(130, 28)});
    Result r = Step(w);
    EXPECT_EQ(r.kind, FocusRequest);
    r = Step(w);
    EXPECT_EQ(r.kind, FocusMoved);
    EXPECT_EQ(r.code, 0);  // &Disk open
    r = Step(w);
    EXPECT_EQ(r.kind, FocusRequest);
    r = Step(w);
    EXPECT_EQ(r.kind, FocusMoved);
    EXPECT_EQ(r.code, 2);  // &Tools open in its place
    EXPECT_EQ(OpenPullDown, &tools);
    Run({KeyAction(platform::kKeyEsc)});
    r = Step(w);  // the release on the title is taken; Esc closes
    EXPECT_EQ(r.kind, Command);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(Step(w).code, 3);
    EXPECT_TRUE(ScreenAsBefore());
    Run({WaitSincePress(6)});  // the next round starts with a single click
  }
}

}  // namespace
}  // namespace toolkit_test
