/*
 * Checks how host keys and typed characters become BIOS key words, with the scan code in the high
 * byte and the character in the low byte. KeyWordForKey takes an SDL keycode with its modifiers,
 * and KeyWordForChar takes a character code. A key that types text gives 0 from the first function
 * and gets its word from the second: the unmodified A key is 0 as a key and 0x1E61 as the
 * character 'a'.
 */
#include "platform/keyboard.h"

#include <SDL.h>
#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(KeyMapping, KeysGiveTheBiosKeyWords) {
  struct Case {
    int32_t keycode;
    unsigned mods;
    // Enter is 0x1C0D: scan code 0x1C, character 0x0D. Keys without a character leave the low byte
    // 0, so keypad 1 with Num Lock gives 0x4F31 while End gives 0x4F00.
    uint16_t word;
  } cases[] = {
      {SDLK_F1, 0, 0x3B00},
      {SDLK_F10, 0, 0x4400},
      {SDLK_F1, kModShift, 0x5400},
      {SDLK_F4, kModShift, 0x5700},
      {SDLK_F10, kModShift, 0x5D00},
      {SDLK_F1, kModCtrl, 0x5E00},
      {SDLK_F10, kModCtrl, 0x6700},
      {SDLK_F1, kModAlt, 0x6800},
      {SDLK_F10, kModAlt, 0x7100},
      {SDLK_UP, 0, 0x4800},
      {SDLK_DOWN, 0, 0x5000},
      {SDLK_LEFT, 0, 0x4B00},
      {SDLK_RIGHT, 0, 0x4D00},
      {SDLK_LEFT, kModCtrl, 0x7300},
      {SDLK_RIGHT, kModCtrl, 0x7400},
      {SDLK_UP, kModCtrl, 0x8D00},
      {SDLK_DOWN, kModCtrl, 0x9100},
      {SDLK_HOME, 0, 0x4700},
      {SDLK_END, 0, 0x4F00},
      {SDLK_PAGEUP, 0, 0x4900},
      {SDLK_PAGEDOWN, 0, 0x5100},
      {SDLK_DELETE, 0, 0x5300},
      {SDLK_INSERT, 0, 0x5200},
      {SDLK_ESCAPE, 0, 283},
      {SDLK_RETURN, 0, 0x1C0D},
      {SDLK_KP_ENTER, 0, 0x1C0D},
      {SDLK_TAB, 0, 0x0F09},
      {SDLK_TAB, kModShift, 0x0F00},
      {SDLK_BACKSPACE, 0, 0x0E08},
      {SDLK_p, kModAlt, 0x1900},
      {SDLK_a, kModAlt, 0x1E00},
      {SDLK_z, kModAlt, 0x2C00},
      {SDLK_1, kModAlt, 0x7800},
      {SDLK_2, kModAlt, 0x7900},
      {SDLK_0, kModAlt, 0x8100},
      {SDLK_c, kModCtrl, 0x2E03},
      {SDLK_KP_8, 0, 0x4800},
      {SDLK_KP_3, 0, 0x5100},
      {SDLK_KP_1, kModNumLock, 0x4F31},
      {SDLK_KP_PERIOD, kModNumLock, 0x532E},
      {SDLK_KP_MINUS, 0, 0x4A2D},
      {SDLK_KP_PLUS, kModNumLock, 0x4E2B},
      // Keys that type text are left to the text event.
      {SDLK_a, 0, 0},
      {SDLK_a, kModShift, 0},
      {SDLK_1, 0, 0},
      {SDLK_SPACE, 0, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(KeyWordForKey(c.keycode, c.mods), c.word)
        << "key " << c.keycode << " mods " << c.mods;
}

TEST(KeyMapping, TypedCharactersCarryTheirUsScanCode) {
  struct Case {
    char character;
    // Both characters of one key share its scan code: '1' is 0x0231 and '!' is 0x0221.
    uint16_t word;
  } cases[] = {
      {' ', 0x3920}, {'a', 0x1E61}, {'A', 0x1E41}, {'p', 0x1970}, {'z', 0x2C7A},
      {'1', 0x0231}, {'0', 0x0B30}, {'!', 0x0221}, {'-', 0x0C2D}, {'.', 0x342E},
      {',', 0x332C}, {'/', 0x352F}, {'?', 0x353F}, {';', 0x273B}, {'\'', 0x2827},
      {'[', 0x1A5B}, {'=', 0x0D3D}, {'~', 0x297E}, {'_', 0x0C5F}, {'\\', 0x2B5C},
  };
  for (const Case& c : cases)
    EXPECT_EQ(KeyWordForChar(static_cast<uint8_t>(c.character)), c.word) << c.character;
  // 234 is 0xEA, so the word is the bare character under scan code 0.
  EXPECT_EQ(KeyWordForChar(234), 0x00EA);  // the ohm sign has no key of its own
}

}  // namespace
}  // namespace platform
