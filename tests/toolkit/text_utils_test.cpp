#include "toolkit/text_utils.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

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
