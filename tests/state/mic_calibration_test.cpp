/*
 * Checks how calibration text becomes a header of three numbers and a table of rows of three. The
 * parser leaves its results in the globals MicCalHeader, MicCalTable and MicCalCount, which carry
 * over from one parse to the next. Most tests pass text straight from memory, and the last one
 * goes through MIC.CAL in the program directory.
 */
#include "state/mic_calibration.h"

#include <gtest/gtest.h>

#include <string>

#include "shell/shell_fixture.h"

namespace {

void Parse(const std::string& text) {
  ParseMicCalibration(text.data(), static_cast<uint32_t>(text.size()));
}

// Builds a header and then rows with evenly spaced frequencies, the first at firstHz.
std::string Rows(int count, float firstHz, float stepHz) {
  std::string text = "1 2 3\n";
  for (int i = 0; i < count; ++i)
    text += std::to_string(firstHz + i * stepHz) + " " + std::to_string(-0.5 * i) + " 0\n";
  return text;
}

TEST(MicCalibration, TitleLinesAreSkippedUpToTheFirstThreeNumbers) {
  // MIC-7 contains a digit but is a word as a whole. Words behind the three numbers of a header or
  // row are ignored, and tabs separate as well as spaces do.
  Parse(
      "BRAND MIC-7 free field\ndB Hz deg\n94.0 1e3 -2.5 trailing words\n"
      "20 -1.5 3\n1000\t0.0\t0 note\n20000 2.25 -45\n");
  EXPECT_FLOAT_EQ(MicCalHeader[0], 94.0f);
  EXPECT_FLOAT_EQ(MicCalHeader[1], 1000.0f);
  EXPECT_FLOAT_EQ(MicCalHeader[2], -2.5f);
  ASSERT_EQ(MicCalCount, 3);
  // Rows are stored from index 1, so MicCalCount is also the index of the last row.
  EXPECT_FLOAT_EQ(MicCalTable[1][0], 20.0f);
  EXPECT_FLOAT_EQ(MicCalTable[1][1], -1.5f);
  EXPECT_FLOAT_EQ(MicCalTable[2][0], 1000.0f);
  EXPECT_FLOAT_EQ(MicCalTable[3][2], -45.0f);
}

// Numbers are decimal or exponent notation; what else the C library reads as one is a word.
TEST(MicCalibration, OnlyDecimalAndExponentNotationAreNumbers) {
  // The whole token has to be a number: 12dB does not count as 12, nor 1e as 1.
  const struct {
    const char* token;
    bool number;
    float value;
  } cases[] = {{"94", true, 94.0f},    {"-2.5", true, -2.5f},    {"+3", true, 3.0f},
               {"1e3", true, 1000.0f}, {"2.5E-2", true, 0.025f}, {".5", true, 0.5f},
               {"7.", true, 7.0f},     {"nan", false, 0},        {"NAN", false, 0},
               {"inf", false, 0},      {"-Infinity", false, 0},  {"0x10", false, 0},
               {"0X1p3", false, 0},    {"1e", false, 0},         {"e5", false, 0},
               {".", false, 0},        {"-", false, 0},          {"1.2.3", false, 0},
               {"1e5x", false, 0},     {"12dB", false, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.token);
    // The token ends the first line: as a number it completes the header, as a word the header
    // is the next line.
    Parse(std::string("5 6 ") + c.token + "\n7 8 9\n100 1 1\n");
    // With 94 the header is 5 6 94 and 7 8 9 becomes the first row. With nan the header is 7 8 9
    // and the first row starts at 100.
    if (c.number) {
      EXPECT_FLOAT_EQ(MicCalHeader[2], c.value);
      EXPECT_FLOAT_EQ(MicCalTable[1][0], 7.0f);
    } else {
      EXPECT_FLOAT_EQ(MicCalHeader[0], 7.0f);
      EXPECT_FLOAT_EQ(MicCalTable[1][0], 100.0f);
    }
  }
  // In a row a word ends the table there, and the row still counts.
  Parse("1 2 3\n100 1 1\n200 nan 1\n300 1 1\n");
  // The row at 100 reads, the one at 200 fails but counts, and the one at 300 is not reached.
  EXPECT_EQ(MicCalCount, 2);
}

// Two numbers then a word are no header: the search starts again after the word.
TEST(MicCalibration, ABrokenRunOfNumbersIsNoHeader) {
  Parse("10 20 ref 7 8 9\n100 1 1\n");
  // Numbers on both sides of a word are never joined, so the header is not 10 20 7. It may also
  // start in the middle of a line.
  EXPECT_FLOAT_EQ(MicCalHeader[0], 7.0f);
  ASSERT_EQ(MicCalCount, 1);
  EXPECT_FLOAT_EQ(MicCalTable[1][0], 100.0f);
}

TEST(MicCalibration, WhereTheTableEnds) {
  struct Case {
    std::string text;
    uint16_t count;
    const char* why;
  };
  // Rows(30, 1000, 1000) runs up to 30000 Hz. Row 20 is exactly 20000 and does not end the table,
  // but row 21 at 21000 does. Rows(150, 10, 10) stops at 1500 Hz, so only the limit of 100 can cut
  // it.
  const Case cases[] = {
      {Rows(30, 1000, 1000), 21, "the first row above 20000 Hz is kept as the last"},
      {Rows(150, 10, 10), 100, "at most 100 rows"},
      {"1 2 3\n50 1 1\n0 0 0\n60 1 1\n", 2, "a row at 0 Hz ends the table and counts"},
      {"1 2 3\n50 1 1\n60 x 1\n70 1 1\n", 2, "a row that does not read ends the table and counts"},
      {"1 2 3\n50 1 1\n60 1 1\n\n\n", 2, "blank lines at the end are the end of the file"},
      {"1 2 3\n", 1, "after a header alone the one row read fails, and counts"},
      {"no numbers at all\n", 0, "no header"},
  };
  for (const Case& c : cases) {
    // A value no case expects, so the count of 0 without a header must have been set by the
    // parser.
    MicCalCount = 999;
    Parse(c.text);
    EXPECT_EQ(MicCalCount, c.count) << c.why;
  }
}

// Uses the shell fixture because loading needs a program directory, which starts out empty for the
// test.
class MicCalibrationFile : public shell_test::ShellTest {};

TEST_F(MicCalibrationFile, MissingFileLeavesTheTableEmpty) {
  // A missing file keeps the old count, unlike a text without a header, which sets it to 0.
  MicCalCount = 5;
  LoadMicCalibration();
  EXPECT_EQ(MicCalCount, 5) << "nothing is read without the file";
  // The CR has to count as white space. If it stuck to the 3, that token would be a word and the
  // header would be lost.
  const std::string text = "1 2 3\r\n40 0.5 1\r\n";
  ASSERT_TRUE(dos::WriteFile("MIC.CAL", text.data(), static_cast<uint32_t>(text.size())));
  LoadMicCalibration();
  EXPECT_EQ(MicCalCount, 1);
  EXPECT_FLOAT_EQ(MicCalTable[1][1], 0.5f);
}

}  // namespace
