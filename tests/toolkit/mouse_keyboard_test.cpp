#include "toolkit/mouse_keyboard.h"

#include <gtest/gtest.h>

#include <cstring>

#include "machine/memory.h"
#include "platform/mouse.h"
#include "platform/interrupts.h"
#include "hardware/speaker.h"
#include "toolkit/text_utils.h"
#include "toolkit_fixture.h"
#include "machine/pc.h"

namespace toolkit_test {
namespace {

using namespace toolkit;

using ToolkitPointer = ToolkitTest;

TEST_F(ToolkitPointer, NestedHideShowHidesOnceAndRestoresTheOuterViewport) {
  ASSERT_TRUE(MousePresent);
  gfx::SetViewPort(100, 50, 300, 200, false);
  ASSERT_TRUE(platform::CurrentPointer().visible);

  HidePointer();
  EXPECT_FALSE(platform::CurrentPointer().visible);
  gfx::ViewPort full = gfx::GetViewSettings();
  EXPECT_EQ(full.left, 0);
  EXPECT_EQ(full.right, gfx::kMaxX);
  EXPECT_TRUE(full.clip);
  HidePointer();
  gfx::SetViewPort(10, 10, 20, 20, true);  // replaced by the outer pair's saved viewport
  ShowPointer();
  EXPECT_FALSE(platform::CurrentPointer().visible);
  ShowPointer();
  EXPECT_TRUE(platform::CurrentPointer().visible);
  EXPECT_EQ(HideDepth, 0);

  gfx::ViewPort v = gfx::GetViewSettings();
  EXPECT_EQ(v.left, 100);
  EXPECT_EQ(v.top, 50);
  EXPECT_EQ(v.right, 300);
  EXPECT_EQ(v.bottom, 200);
  EXPECT_FALSE(v.clip);
}

TEST_F(ToolkitPointer, WithoutADriverThePairStillKeepsTheViewportAndStateReportsNoButtons) {
  platform::SetMousePresent(false);
  EXPECT_EQ(MouseReset(), -1);
  EXPECT_FALSE(MousePresent);
  gfx::SetViewPort(5, 6, 70, 80, true);
  HidePointer();
  EXPECT_EQ(gfx::GetViewSettings().left, 0);
  ShowPointer();
  EXPECT_EQ(gfx::GetViewSettings().left, 5);
  int16_t x = 123, y = 45;
  EXPECT_EQ(MouseState(x, y), 0);
  EXPECT_EQ(x, 123);
  EXPECT_EQ(y, 45);
}

TEST_F(ToolkitPointer, ShapesReachTheDriverWithHotSpotOneOne) {
  SetPointerShape(HourglassPointer);
  platform::PointerOverlay p = platform::CurrentPointer();
  EXPECT_EQ(p.hotX, 1);
  EXPECT_EQ(p.hotY, 1);
  EXPECT_EQ(p.screenMask[2], 0x8007);
  EXPECT_EQ(p.cursorMask[11], 0x1DE0);
  SetPointerShape(ArrowPointer);
  p = platform::CurrentPointer();
  EXPECT_EQ(p.screenMask[0], 0x3FFF);
  EXPECT_EQ(p.cursorMask[8], 0x7F80);
  SetPointerShape(7);  // not a shape: nothing changes
  EXPECT_EQ(platform::CurrentPointer().screenMask[0], 0x3FFF);
}

TEST_F(ToolkitPointer, PositionAndStateGoThroughTheDriver) {
  SetPointerPosition(200, 300);
  int16_t x = 0, y = 0;
  EXPECT_EQ(MouseState(x, y), 0);
  EXPECT_EQ(x, 300);
  EXPECT_EQ(y, 200);
  SetPointerRange(10, 20, 100, 120);
  SetPointerPosition(400, 400);
  MouseState(x, y);
  EXPECT_EQ(x, 120);
  EXPECT_EQ(y, 100);
}

using ToolkitKeyboard = ToolkitTest;

TEST_F(ToolkitKeyboard, PushKeyWrapsTheRingAtItsEnd) {
  machine::Memory& memory = machine::TheMemory();
  memory.Write16(machine::kBiosKeyHead, 0x3A);
  memory.Write16(machine::kBiosKeyTail, 0x3C);
  PushKey(0x1E61);
  EXPECT_EQ(memory.Read16(machine::kBiosData + 0x3C), 0x1E61);
  EXPECT_EQ(memory.Read16(machine::kBiosKeyTail), 0x1E);
  EXPECT_TRUE(KeyWaiting());
}

TEST_F(ToolkitKeyboard, TheRingHoldsFifteenKeysAndDropsTheSixteenth) {
  for (uint16_t k = 1; k <= 16; ++k) PushKey(static_cast<uint16_t>(0x1000 + k));
  for (uint16_t k = 1; k <= 15; ++k) {
    ASSERT_TRUE(KeyWaiting());
    EXPECT_EQ(ReadKey(), 0x1000 + k);
  }
  EXPECT_FALSE(KeyWaiting());
}

TEST_F(ToolkitKeyboard, ToneProgramsChannelTwoAndLastsFiftyMillisecondsOfClockTime) {
  hardware::Speaker speaker;
  uint64_t before = machine::TheClock().NowUs();
  ErrorBeep();
  uint64_t elapsed = machine::TheClock().NowUs() - before;
  EXPECT_GE(elapsed, 150000u);
  EXPECT_LT(elapsed, 160000u);

  std::vector<uint16_t> sounded;
  for (const hardware::ToneEvent& e : speaker.Record()) {
    if (e.on) sounded.push_back(e.divisor);
  }
  EXPECT_EQ(sounded, (std::vector<uint16_t>{1200, 800, 1000}));
  EXPECT_FALSE(speaker.Sounding());
  EXPECT_EQ(speaker.Divisor(), 0x0533);  // left programmed with the resting divisor
}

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
  BlankText(text, ' ', 5);
  EXPECT_STREQ(text, "    ");
  CopyText(text, "ab  ");
  TrimTrailingBlanks(text);
  EXPECT_STREQ(text, "ab");
  CopyText(text, "abcd");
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
  const CutCase cases[] = {
      {"  ab cd", "  ab"}, {"abc", "abc"}, {"   ", "  "}, {"one two", "one"}, {"x", "x"},
  };
  for (const CutCase& c : cases) {
    uint8_t counted[256] = {};
    counted[0] = static_cast<uint8_t>(std::strlen(c.text));
    std::memcpy(counted + 1, c.text, counted[0]);
    CutAfterFirstWord(counted);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(counted + 1), counted[0]), c.expected)
        << "'" << c.text << "'";
  }
}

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

TEST(ToolkitText, ParseNumberFieldTakesTheFirstTokenAndReportsTheBadPosition) {
  const ParseCase cases[] = {
      {"  12.5   ", 12.5f, 0}, {"1,5", 0.0f, 2}, {"-3e2 rest", -300.0f, 0}, {"  +0.25", 0.25f, 0},
      {"12x", 0.0f, 3},        {"", 0.0f, 1},    {"      ", 0.0f, 1},       {"1e", 0.0f, 3},
      {"7", 7.0f, 0},          {"abc", 0.0f, 1}, {"2.5E-1", 0.25f, 0},
  };
  for (const ParseCase& c : cases) {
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

}  // namespace
}  // namespace toolkit_test
