/*
 * Pins the exact text FrdText builds: header lines, then one line per point whose three columns
 * take their decimals from the last argument.
 */
#include "modules/response/frd_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(FrdText, HeaderLinesThenOnePointALineEachEndingInCrLf) {
  const std::vector<std::string> header = {"* VARO test", "* Hz dB degrees"};
  const std::vector<FrdPoint> points = {{10.0f, -0.5f, 12.25f}, {19953.1f, -60.0625f, -179.5f}};
  EXPECT_EQ(FrdText(header, points, {4, 4, 3}),
            "* VARO test\r\n* Hz dB degrees\r\n10.0000 -0.5000 12.250\r\n"
            "19953.0996 -60.0625 -179.500\r\n");
  // -60.0625 is an exact tie at three decimals and goes to the even digit, -60.062.
  EXPECT_EQ(FrdText(header, points, {3, 3, 2}),
            "* VARO test\r\n* Hz dB degrees\r\n10.000 -0.500 12.25\r\n"
            "19953.100 -60.062 -179.50\r\n");
  EXPECT_EQ(FrdText(header, {}, {3, 3, 2}), "* VARO test\r\n* Hz dB degrees\r\n");
}

}  // namespace
