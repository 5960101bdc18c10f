/*
 * Drives edit fields through the real event loop: keys and mouse actions are queued, a step lets
 * the focused field consume them, and the tests then compare the text buffer, the caret index, the
 * global caret pixel position and framebuffer pixels. A window must be shown and stepped once, so
 * that its first field has the focus, before typing reaches it.
 */
#include <gtest/gtest.h>

#include "platform/key_words.h"
#include "toolkit/controls.h"
#include "toolkit_fixture.h"

namespace toolkit_test {
namespace {

using namespace toolkit;

constexpr int L = kControlsLeft, T = kControlsTop;

class EditTest : public ToolkitTest {
 protected:
  // Field text has a fixed length padded with blanks, here 8 characters plus the terminating null,
  // so the expected strings include the trailing blanks.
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
  WindowRecord w = ControlsWindow(controls);

  // Editing keys produce no result of their own, so a single step consumes the whole queue and
  // returns only at the closing Esc.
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
  // Field left edge plus a 4-pixel inset plus two characters of 8 pixels.
  EXPECT_EQ(CaretX, L + 100 + 4 + 16);
}

TEST_F(EditTest, BackspaceAsTheFirstKeyEmptiesTheField) {
  ShowWindow(w);
  Step(w);
  Type({platform::kKeyBackspace});
  EXPECT_STREQ(buffer, "        ");
  EXPECT_EQ(+field.caret, 0);
}

TEST_F(EditTest, InsertDeleteAndBackspaceKeepTheLength) {
  ShowWindow(w);
  Step(w);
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
  // From caret 2, six keys fill positions 2 to 7; the last two overwrite position 7.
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
  // Blanks inside the text count: "a b " gives 3. A full "abcd" would give 4 but is held at 3, the
  // last place.
  const EndCase cases[] = {{"ab  ", 2}, {"abcd", 3}, {"    ", 0}, {"a b ", 3}};
  ShowAndTabOnce(w);
  ASSERT_EQ(+w.focus, 1);
  for (const EndCase& c : cases) {
    CopyText(other, c.text);
    second.caret = 0;
    // The text is swapped under a focused field, so the pixel position must be reset along with
    // the caret index.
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
  // Each move takes two steps: the request, then the move, whose code is the new control index.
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
  EXPECT_EQ(Pixel(x + 4 + 8 * 2 + 2, y - 10), FaceColour);
  EXPECT_TRUE(EditFresh);
  // An offset of 43 pixels falls in column 43 / 8 = 5, among the trailing blanks; the caret is not
  // pulled back to the text's end.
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

}  // namespace
}  // namespace toolkit_test
