#pragma once
// Code page 437, the character set of every text the program shows, and its Unicode meaning.
#include <cstdint>
#include <string>

namespace platform {

// The character's Unicode code point; 0x00 is NUL, 0x01-0x1F and 0x7F are the glyphs the
// display shows for them (smileys, arrows, the house).
uint32_t Cp437ToUnicode(uint8_t character);
// The code page 437 character for a code point, or -1. Signs that look alike are folded in:
// the ohm sign U+2126 is omega 234, the check mark U+2713 is 251.
int UnicodeToCp437(uint32_t codePoint);

std::string Cp437ToUtf8(const std::string& text);
// Characters without a place in the code page become '?'; broken UTF-8 too.
std::string Utf8ToCp437(const std::string& text);

}  // namespace platform
