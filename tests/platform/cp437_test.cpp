// Code page 437 at the platform's edge: typed UTF-8 into the program's characters and back.
#include "platform/cp437.h"

#include <gtest/gtest.h>

#include <string>

namespace platform {
namespace {

TEST(CodePage437, TypedTextBecomesTheProgramsCharacters) {
  EXPECT_EQ(Utf8ToCp437("Ohm \u2126 \u03A9, 20 \u00B0C, 5 \u00B5F, ok \u2713"),
            "Ohm \xEA \xEA, 20 \xF8"
            "C, 5 \xE6"
            "F, ok \xFB");
  EXPECT_EQ(Utf8ToCp437("M\u00FCller \u2191\u2193\u25B2\u25BC"), "M\x81ller \x18\x19\x1E\x1F");
  EXPECT_EQ(Utf8ToCp437("\u20AC \xFF x"), "? ? x");  // no euro in 437; broken UTF-8
  for (int c = 1; c < 256; ++c) {
    std::string one(1, static_cast<char>(c));
    if (c < 0x20 || c == 0x7F) continue;  // controls stay controls on the way out
    EXPECT_EQ(Utf8ToCp437(Cp437ToUtf8(one)), one) << c;
  }
  EXPECT_EQ(Cp437ToUnicode(0x1E), 0x25B2u);
  EXPECT_EQ(Cp437ToUnicode(0xEA), 0x03A9u);
}

}  // namespace
}  // namespace platform
