/*
 * Checks the toolkit's text helpers, its number parser and its drawing routines. The text tests
 * are plain tables of input and expected result that need no screen, and they cover both
 * zero-terminated and length-prefixed strings. The drawing tests run on the fixture's graphics
 * screen and judge each routine by the pixels it leaves, the pointer's state and the viewport the
 * caller gets back.
 */
#include "toolkit/text_utils.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/mouse.h"
#include "toolkit_fixture.h"

namespace toolkit_test {
namespace {

using namespace toolkit;

TEST(ToolkitText, SmallHelpers) {
  EXPECT_EQ(TextLength(""), 0);
  EXPECT_EQ(TextLength("abc"), 3);
  EXPECT_EQ(UpperLetter('q'), 'Q');
  EXPECT_EQ(UpperLetter('7'), '7');
  EXPECT_EQ(UpperLetter('Q'), 'Q');
  EXPECT_EQ(FindChar("O&k", '&'), 1);
  EXPECT_EQ(FindChar("Ok", '&'), kNotFound);
  EXPECT_TRUE(IsBlank(""));
  EXPECT_TRUE(IsBlank("   "));
  EXPECT_FALSE(IsBlank("  x "));

  char text[16];
  // The size counts the terminator: 5 gives four blanks and the zero byte.
  BlankText(text, ' ', 5);
  EXPECT_STREQ(text, "    ");
  CopyText(text, "ab  ");
  TrimTrailingBlanks(text);
  EXPECT_STREQ(text, "ab");
  CopyText(text, "abcd");
  // Shifting keeps the length. To the left the first character is lost and a blank fills the end;
  // to the right the last is lost and the first stays doubled.
  ShiftText(text, ShiftLeft);
  EXPECT_STREQ(text, "bcd ");
  CopyText(text, "abcd");
  ShiftText(text, ShiftRight);
  EXPECT_STREQ(text, "aabc");
}

struct CutCase {
  const char* text;
  const char* expected;
};

TEST(ToolkitText, CutAfterFirstWordKeepsLeadingBlanksAndTheFirstWord) {
  // Text of blanks alone comes back one shorter, so three blanks become two.
  const CutCase cases[] = {
      {"  ab cd", "  ab"}, {"abc", "abc"}, {"   ", "  "}, {"one two", "one"}, {"x", "x"},
  };
  for (const CutCase& c : cases) {
    // Byte 0 holds the length and the characters start at 1; no zero byte ends the string.
    uint8_t counted[256] = {};
    counted[0] = static_cast<uint8_t>(std::strlen(c.text));
    std::memcpy(counted + 1, c.text, counted[0]);
    CutAfterFirstWord(counted);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(counted + 1), counted[0]), c.expected)
        << "'" << c.text << "'";
  }
}

// 255 is the largest length the count byte can hold, and no blank stops the scan before the end of
// the array.
TEST(ToolkitText, CutAfterFirstWordOnAFullLengthWordStaysInsideTheString) {
  uint8_t counted[256];
  counted[0] = 255;
  std::memset(counted + 1, 'w', 255);
  CutAfterFirstWord(counted);
  EXPECT_EQ(counted[0], 255);
}

struct ParseCase {
  const char* field;
  float value;
  int16_t error;
};

// The error is a position counted from 1, with 0 for success, and a failed parse sets the value to
// 0. In "12x" the x gives 3; "1e" also gives 3, one past its end, because the exponent has no
// digits. An all-blank field gives 1 however long it is.
TEST(ToolkitText, ParseNumberFieldTakesTheFirstTokenAndReportsTheBadPosition) {
  const ParseCase cases[] = {
      {"  12.5   ", 12.5f, 0}, {"1,5", 0.0f, 2}, {"-3e2 rest", -300.0f, 0}, {"  +0.25", 0.25f, 0},
      {"12x", 0.0f, 3},        {"", 0.0f, 1},    {"      ", 0.0f, 1},       {"1e", 0.0f, 3},
      {"7", 7.0f, 0},          {"abc", 0.0f, 1}, {"2.5E-1", 0.25f, 0},
  };
  for (const ParseCase& c : cases) {
    // Neither -1 is an expected result, so an output the parser forgot to set fails the case.
    float value = -1.0f;
    int16_t error = -1;
    ParseNumberField(c.field, value, error);
    EXPECT_EQ(error, c.error) << "'" << c.field << "'";
    EXPECT_FLOAT_EQ(value, c.value) << "'" << c.field << "'";
  }
}

TEST(ToolkitText, ParseNumberFieldReadsOnlyTwentySixCharacters) {
  // 26 blanks then a digit: the digit lies beyond the field.
  std::string field(26, ' ');
  field += "5";
  float value = -1.0f;
  int16_t error = -1;
  ParseNumberField(field.c_str(), value, error);
  EXPECT_EQ(error, 1);
  EXPECT_EQ(value, 0.0f);
}

using ToolkitDrawing = ToolkitTest;

struct DrawingCase {
  const char* name;
  void (*draw)();  // draws in colour 4 within 10, 10 to 30, 20 of the full screen
};

// Counts colour 4 in the drawing area plus a margin of two pixels, shifted by the given origin.
int InkAround(int left, int top) {
  int ink = 0;
  for (int y = top + 8; y <= top + 22; ++y) {
    for (int x = left + 8; x <= left + 32; ++x) ink += Pixel(x, y) == 4;
  }
  return ink;
}

// Each routine hides the pointer around its drawing, and so draws in full-screen coordinates
// whatever viewport the caller left set; the caller gets that viewport back.
TEST_F(ToolkitDrawing, EveryDrawingRoutineHidesThePointerAndDrawsOnTheFullScreen) {
  const DrawingCase cases[] = {
      {"FillBox", [] { FillBox(4, 10, 10, 30, 20); }},
      {"DrawLine", [] { DrawLine(10, 15, 30, 15, 4); }},
      {"DottedRectangle", [] { DottedRectangle(10, 10, 30, 20, 4); }},
      {"DrawText",
       [] {
         // DrawText takes neither colour nor alignment, so both are set beforehand through the
         // graphics kernel.
         gfx::SetColor(4);
         gfx::SetTextJustify(gfx::LeftText, gfx::TopText);
         DrawText(10, 11, "abc");
       }},
  };
  for (const DrawingCase& c : cases) {
    // Painting needs the full viewport to wipe the last case's ink. The small one set afterwards
    // would move a viewport-relative drawing from 10, 10 to 210, 110, where the second InkAround
    // call looks.
    gfx::SetViewPort(0, 0, gfx::kMaxX, gfx::kMaxY, true);
    Paint(FaceColour);
    gfx::SetViewPort(200, 100, 400, 300, true);
    ASSERT_TRUE(platform::CurrentPointer().visible);
    const uint64_t serial = platform::PointerSerial();
    c.draw();
    EXPECT_GT(InkAround(0, 0), 8) << c.name;
    EXPECT_EQ(InkAround(200, 100), 0) << c.name;
    EXPECT_EQ(platform::PointerSerial(), serial + 2) << c.name << ": hidden once, shown once";
    EXPECT_TRUE(platform::CurrentPointer().visible) << c.name;
    const gfx::ViewPort v = gfx::GetViewSettings();
    EXPECT_EQ(v.left, 200) << c.name;
    EXPECT_EQ(v.top, 100) << c.name;
    EXPECT_EQ(v.right, 400) << c.name;
    EXPECT_TRUE(v.clip) << c.name;
  }
}

}  // namespace
}  // namespace toolkit_test
