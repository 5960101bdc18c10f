#pragma once
// From the host's keys to BIOS key words (scan code x 256 + character), as a US keyboard on
// the BIOS of a PC/AT delivers them through interrupt 0x16 function 0.
#include <cstdint>

namespace platform {

// Modifier bits of KeyWordForKey.
constexpr unsigned kModShift = 1, kModCtrl = 2, kModAlt = 4, kModNumLock = 8;

// The key word for a key press given by its SDL key code, or 0 when the key's meaning is its
// text, which arrives separately (letters, digits and punctuation without Ctrl or Alt). The
// keypad is answered here, text included, because its keys have scan codes of their own.
uint16_t KeyWordForKey(int32_t sdlKeycode, unsigned modifiers);

// The key word for a typed code page 437 character: the scan code of the US key that types it
// (0 for characters no key has, as when typed with Alt and the keypad).
uint16_t KeyWordForChar(uint8_t character);

}  // namespace platform
