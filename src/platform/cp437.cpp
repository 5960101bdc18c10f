/*
 * Converts single characters and whole strings between code page 437 and Unicode, with UTF-8 as
 * the string form. Cp437ToUnicode reads the tables, and UnicodeToCp437 searches through it
 * backwards, so a changed table entry affects both directions. Control codes are treated in two
 * ways: a single byte below 0x20 maps to its graphic sign, while in strings it stays a control.
 * Nothing is stored between calls, so they can come in any order.
 */
#include "platform/cp437.h"

namespace platform {

namespace {

constexpr uint16_t kLow[32] = {0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
                               0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
                               0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
                               0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};

// Indexed by the byte less 0x80, so the order of the entries is the mapping: byte 0x82 reads entry
// 2, 0x00E9.
constexpr uint16_t kHigh[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

// Used from Unicode to the code page only; converting back gives the table's own sign, not the
// look-alike.
struct Alias {
  uint32_t codePoint;
  uint8_t character;
};
// Look-alikes people type for the signs the program uses.
constexpr Alias kAliases[] = {
    {0x2126, 234},                 // ohm sign
    {0x2713, 251},                 // check mark
    {0x2714, 251},                 // heavy check mark
    {0x03BC, 230},                 // Greek small mu for micro
    {0x03B2, 225},                 // beta for sharp s, as the code page draws it
    {0x2205, 237},                 // empty set for phi
    {0x00D8, 237}, {0x2211, 228},  // n-ary sum for sigma
    {0x220F, 227},                 // n-ary product for pi
};

}  // namespace

uint32_t Cp437ToUnicode(uint8_t character) {
  if (character < 0x20) return kLow[character];
  if (character == 0x7F) return 0x2302;
  if (character < 0x80) return character;
  return kHigh[character - 0x80];
}

int UnicodeToCp437(uint32_t codePoint) {
  // Plain ASCII and the control characters keep their codes.
  if (codePoint < 0x80) return static_cast<int>(codePoint);
  // Signs from the low table come back as bytes below 0x20: 0x2192 gives 26. Cp437ToUtf8 would
  // then write that byte as a control, not as the arrow.
  for (int c = 0; c < 256; ++c)
    if (c != 0 && Cp437ToUnicode(static_cast<uint8_t>(c)) == codePoint) return c;
  // Tried after the tables, so an alias cannot displace a character the code page really has.
  for (const Alias& alias : kAliases)
    if (alias.codePoint == codePoint) return alias.character;
  return -1;
}

std::string Cp437ToUtf8(const std::string& text) {
  std::string out;
  for (char byte : text) {
    uint32_t cp = Cp437ToUnicode(static_cast<uint8_t>(byte));
    // Control characters stay controls on a terminal (tab, newline).
    if (static_cast<uint8_t>(byte) < 0x20 || byte == 0x7F) cp = static_cast<uint8_t>(byte);
    // Three bytes are enough, as the table entries are 16 bits wide. Byte 0xE6 maps to 0x00B5,
    // which takes two: 0xC0 | 2 and 0x80 | 0x35, giving C2 B5.
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

std::string Utf8ToCp437(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    uint8_t lead = static_cast<uint8_t>(text[i]);
    // The lead byte's high bits tell the length of the sequence; 0 marks a byte that cannot start
    // one, such as a stray continuation byte.
    int length = lead < 0x80         ? 1
                 : (lead >> 5) == 6  ? 2
                 : (lead >> 4) == 14 ? 3
                 : (lead >> 3) == 30 ? 4
                                     : 0;
    uint32_t cp = length == 1   ? lead
                  : length == 2 ? lead & 0x1F
                  : length == 3 ? lead & 0x0F
                                : lead & 0x07;
    // Checked before the continuation bytes are read, so a sequence cut off at the end of the text
    // is not read past it.
    bool valid = length > 0 && i + length <= text.size();
    for (int k = 1; valid && k < length; ++k) {
      uint8_t next = static_cast<uint8_t>(text[i + k]);
      if ((next & 0xC0) != 0x80) valid = false;
      cp = (cp << 6) | (next & 0x3F);
    }
    // Only the lead byte is skipped, so decoding picks up again at the next one: E2 41 gives '?'
    // and then 'A'.
    if (!valid) {
      out += '?';
      ++i;
      continue;
    }
    int c = UnicodeToCp437(cp);
    // A well-formed character the code page lacks becomes one '?', however many bytes it took.
    out += c < 0 ? '?' : static_cast<char>(c);
    i += length;
  }
  return out;
}

}  // namespace platform
