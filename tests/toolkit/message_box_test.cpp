#include "toolkit/message_box.h"

#include <gtest/gtest.h>

#include <cstring>

#include "hardware/speaker.h"
#include "platform/key_words.h"
#include "platform/script.h"
#include "toolkit_fixture.h"

namespace toolkit_test {
namespace {

using namespace toolkit;

using MessageBoxTest = ToolkitTest;

// The middle x of a button control of the last box, relative to the box.
int ButtonCentre(int index) {
  return MessageControls[index].column + 35;
}

TEST_F(MessageBoxTest, ASingleOkWithShortTextsIsOneHundredSixtyWide) {
  PushKey(platform::kKeyEnter);
  int16_t code = MessageBox(kBoxOk, "INFO", "Hi", "", false, -1, -1);
  EXPECT_EQ(code, kOkCode);
  EXPECT_EQ(+MessageWindow.width, 160);
  EXPECT_EQ(+MessageWindow.height, 53);
  EXPECT_EQ(+MessageWindow.left, (639 - 160) / 2);
  EXPECT_EQ(+MessageWindow.top, (479 - 53) / 2);
  EXPECT_EQ(ButtonCentre(2), 80);
  EXPECT_EQ(+MessageControls[2].row, 2 * 53 / 3);
  EXPECT_EQ(+MessageControls[3].kind, EndOfTable);
  EXPECT_EQ(+MessageControls[0].row, 53 / 3);
  EXPECT_EQ(+MessageControls[1].row, 4 * 53 / 9);
  EXPECT_EQ(+MessageControls[0].column, (160 - 16) / 2);
}

TEST_F(MessageBoxTest, YesAndNoWithAWideTextSpreadTheButtonsEvenly) {
  char text[26];
  std::memset(text, 'w', 25);
  text[25] = '\0';  // 200 pixels
  PushKey(platform::kKeyEnter);
  int16_t code = MessageBox(kBoxYes | kBoxNo, "QUESTION", text, "", false, 10, 20);
  EXPECT_EQ(code, kYesCode);  // the first button has the focus
  EXPECT_EQ(+MessageWindow.width, 240);
  EXPECT_EQ(+MessageWindow.height, 80);
  EXPECT_EQ(+MessageWindow.left, 10);
  EXPECT_EQ(+MessageWindow.top, 20);
  EXPECT_EQ(ButtonCentre(2), 80);
  EXPECT_EQ(ButtonCentre(3), 160);
  EXPECT_EQ(+MessageControls[0].column, 20);
}

TEST_F(MessageBoxTest, ThePreselectedButtonHasTheFocusAtOnce) {
  PushKey(platform::kKeyEnter);
  EXPECT_EQ(MessageBox(kBoxYes | kBoxNo | kBoxDefaultNo, "Q", "Sure?", "", false, -1, -1), kNoCode);
  PushKey(platform::kKeyEnter);
  EXPECT_EQ(MessageBox(0x11, "WARNING", "Something", "went wrong", false, -1, -1), kOkCode);
  EXPECT_EQ(+MessageWindow.focus, 2);
  // Several default bits: the last present button in table order wins.
  PushKey(platform::kKeyEnter);
  EXPECT_EQ(MessageBox(kBoxYes | kBoxCancel | kBoxDefaultYes | kBoxDefaultCancel | 0x40, "Q", "x",
                       "", false, -1, -1),
            kCancelCode);
}

// A notice with nothing to choose but Ok is acknowledged by Esc as by Ok.
TEST_F(MessageBoxTest, EscOnANoticeWithOnlyOkClosesItAsOk) {
  for (uint16_t flags : {kBoxOk, uint16_t(kBoxOk | kBoxDefaultOk)}) {
    PushKey(platform::kKeyEsc);
    EXPECT_EQ(MessageBox(flags, "WARNING", "Something", "", false, -1, -1), kOkCode) << flags;
    EXPECT_FALSE(KeyWaiting()) << flags;
  }
}

TEST_F(MessageBoxTest, EscChoosesCancelOnlyWhenThereIsOne) {
  PushKey(platform::kKeyEsc);
  EXPECT_EQ(MessageBox(kBoxOk | kBoxCancel, "Q", "x", "", false, -1, -1), kCancelCode);
  PushKey(platform::kKeyEsc);  // ignored: no Cancel
  PushKey(platform::ScanKey(platform::kScanRight));
  PushKey(platform::kKeyTab);
  PushKey(platform::kKeyEnter);
  EXPECT_EQ(MessageBox(kBoxYes | kBoxNo, "Q", "x", "", false, -1, -1), kNoCode);
}

TEST_F(MessageBoxTest, AClickOnAButtonChoosesIt) {
  // Centred box of 240 x 80 with Yes, No, Cancel.
  const int left = (639 - 240) / 2, top = (479 - 80) / 2;
  const int bx = left + 120, by = top + 2 * 80 / 3 + 7;  // the middle button
  Run({Press(bx, by), Release(bx, by)});
  EXPECT_EQ(MessageBox(kBoxYes | kBoxNo | kBoxCancel, "Q", "x", "", false, -1, -1), kNoCode);
}

TEST_F(MessageBoxTest, SaveUnderPutsBackThePictureBelowTheBox) {
  for (int y = 0; y < 480; ++y) {
    gfx::SetColor(y % 15 + 1);
    gfx::Line(0, y, 639, y);
  }
  std::vector<uint8_t> before(gfx::Framebuffer(), gfx::Framebuffer() + 640 * 480);
  PushKey(platform::kKeyEnter);
  MessageBox(kBoxOk, "INFO", "A line of text", "", true, -1, -1);
  EXPECT_TRUE(std::equal(before.begin(), before.end(), gfx::Framebuffer()));
}

class PromptTest : public ToolkitTest {
 protected:
  char answer[9] = "        ";
};

TEST_F(PromptTest, TheFieldHasTheFocusAndEnterChoosesOk) {
  PushKey(0x1E61);
  PushKey(0x3062);
  PushKey(platform::kKeyEnter);
  EXPECT_EQ(MessageBox(0x8019, "NAME", "Enter a name", answer, true, -1, -1), kOkCode);
  EXPECT_STREQ(answer, "ab      ");
  // Prompt layout: H = W / 2, the field at H / 2, the buttons at 3 H / 4.
  const int W = MessageWindow.width, H = MessageWindow.height;
  EXPECT_EQ(W, std::max(80 * 3, 8 * 12 + 40));
  EXPECT_EQ(H, W / 2);
  EXPECT_EQ(+MessageWindow.top, (479 - W / 3) / 2);
  EXPECT_EQ(+MessageControls[0].row, H / 4);
  EXPECT_EQ(+MessageControls[1].kind, EditField);
  EXPECT_EQ(+MessageControls[1].row, H / 2);
  EXPECT_EQ(+MessageControls[2].row, 3 * H / 4);
  EXPECT_EQ(MessageControls[2].flags & Default, Default);
}

TEST_F(PromptTest, OkOnABlankFieldBeepsAndKeepsTheBoxThenEscCancels) {
  hardware::Speaker speaker;
  PushKey(platform::kKeyEnter);
  PushKey(platform::kKeyEsc);
  EXPECT_EQ(MessageBox(0x8019, "NAME", "Enter a name", answer, false, -1, -1), kCancelCode);
  int tones = 0;
  for (const hardware::ToneEvent& e : speaker.Record()) tones += e.on;
  EXPECT_EQ(tones, 3);
}

TEST_F(PromptTest, AfterTheBeepTheFocusIsBackInTheField) {
  PushKey(platform::kKeyEnter);  // beeps
  PushKey(0x2D78);               // 'x' goes into the field again
  PushKey(platform::kKeyEnter);
  EXPECT_EQ(MessageBox(0x8019, "NAME", "Enter a name", answer, false, -1, -1), kOkCode);
  EXPECT_EQ(answer[0], 'x');
}

TEST_F(PromptTest, CancelKeepsWhatWasTyped) {
  PushKey(0x1E61);
  PushKey(platform::kKeyEsc);
  EXPECT_EQ(MessageBox(0x8019, "NAME", "Enter a name", answer, false, -1, -1), kCancelCode);
  EXPECT_STREQ(answer, "a       ");
}

TEST_F(PromptTest, APlatformScriptTypesTheAnswerAndClicksOk) {
  SetIdleHook(nullptr);
  // Box of 240 x 120 centred with W / 3 = 80: left 199, top 199; Ok's face at 45, 90.
  const char* script =
      "wait 100\n"
      "type ab\n"
      "click left 280 296\n";
  std::string error;
  ASSERT_TRUE(platform::LoadScriptText(script, &error)) << error;
  EXPECT_EQ(MessageBox(0x8019, "NAME", "Enter a name", answer, false, -1, -1), kOkCode);
  EXPECT_STREQ(answer, "ab      ");
  EXPECT_EQ(+MessageWindow.left, 199);
  EXPECT_EQ(+MessageWindow.top, 199);
}

using ProgressTest = ToolkitTest;

TEST_F(ProgressTest, HalfWayIsABarOfOneHundredNineteenPixelsAndTheNumber) {
  const uint8_t text[] = {9, 'M', 'e', 'a', 's', 'u', 'r', 'i', 'n', 'g'};
  ProgressBox(text, 0, ProgressOpen);
  const int L = 170, T = 180, W = 280, H = 80;
  EXPECT_EQ(Pixel(L + 20, T + H / 2 + 5), 1);  // bar frame
  EXPECT_EQ(Pixel(L + W - 20, T + H / 2 + 5), 1);
  EXPECT_EQ(Pixel(L + 21, T + H / 2 + 5), FaceColour);
  ProgressBox(text, 50, ProgressUpdate);
  for (int x = L + 21; x <= L + 21 + 119; ++x) EXPECT_EQ(Pixel(x, T + H / 2 + 10), FrameColour);
  EXPECT_EQ(Pixel(L + 21 + 120, T + H / 2 + 10), FaceColour);
  EXPECT_EQ(Pixel(L + 21, T + H / 2), 1);
  EXPECT_EQ(Pixel(L + 21, T + H / 2 + 20), 1);
  // "   50%" centred at W / 2: the digits and the sign lie right of the centre.
  int ink = 0;
  for (int x = L + W / 2; x < L + W / 2 + 24; ++x) {
    for (int y = T + H - 14; y < T + H - 6; ++y) ink += Pixel(x, y) == 1;
  }
  EXPECT_GT(ink, 15);
  int leftInk = 0;
  for (int x = L + W / 2 - 24; x < L + W / 2; ++x) {
    for (int y = T + H - 14; y < T + H - 6; ++y) leftInk += Pixel(x, y) == 1;
  }
  EXPECT_EQ(leftInk, 0);  // three leading blanks
  // The bar never shrinks.
  ProgressBox(text, 10, ProgressUpdate);
  EXPECT_EQ(Pixel(L + 21 + 100, T + H / 2 + 10), FrameColour);
  ProgressBox(text, 100, ProgressUpdate);
  EXPECT_EQ(Pixel(L + 21 + 238, T + H / 2 + 10), FrameColour);
  ProgressBox(text, 0, ProgressClose);
  EXPECT_EQ(Pixel(L + 21 + 100, T + H / 2 + 10), 15);
  EXPECT_EQ(Pixel(L, T), 15);
  EXPECT_EQ(Pixel(L + W, T + H), 15);
}

TEST_F(ProgressTest, TheCallersViewportSurvives) {
  gfx::SetViewPort(10, 20, 300, 400, false);
  const uint8_t text[] = {1, 'x'};
  ProgressBox(text, 0, ProgressOpen);
  ProgressBox(text, 30, ProgressUpdate);
  gfx::ViewPort v = gfx::GetViewSettings();
  EXPECT_EQ(v.left, 10);
  EXPECT_EQ(v.top, 20);
  EXPECT_FALSE(v.clip);
  EXPECT_EQ(HideDepth, 0);
}

// A caller that already hid the pointer (a measurement screen drawing in its own viewport) gets
// that viewport back from every mode, and the box is still drawn where it belongs.
TEST_F(ProgressTest, ACallerWithThePointerHiddenKeepsItsViewport) {
  Paint(FaceColour);
  HidePointer();
  gfx::SetViewPort(10, 20, 300, 400, false);
  const uint8_t text[] = {1, 'x'};
  const int L = 170, T = 180, H = 80;
  for (uint8_t mode : {ProgressOpen, ProgressUpdate, ProgressClose}) {
    ProgressBox(text, 50, mode);
    const gfx::ViewPort v = gfx::GetViewSettings();
    EXPECT_EQ(v.left, 10) << int(mode);
    EXPECT_EQ(v.top, 20) << int(mode);
    EXPECT_EQ(v.right, 300) << int(mode);
    EXPECT_EQ(v.bottom, 400) << int(mode);
    EXPECT_FALSE(v.clip) << int(mode);
    // The window's frame, the bar, and the cleared box, each at the box's own place.
    const int expected[] = {FaceColour, FrameColour, FrameColour};  // by mode: close, open, update
    const int x = mode == ProgressUpdate ? L + 21 + 100 : L;
    const int y = mode == ProgressUpdate ? T + H / 2 + 10 : T + H / 2;
    EXPECT_EQ(Pixel(x, y), expected[mode]) << int(mode);
  }
  ShowPointer();
}

}  // namespace
}  // namespace toolkit_test
