#pragma once
// Key words as the BIOS keyboard hands them over (interrupt 0x16): scan code x 256 + character.
// The program compares against these; the keyboard backend and the scripts produce them.
#include <cstdint>

namespace platform {

constexpr uint16_t kKeyEsc = 0x011B;
constexpr uint16_t kKeyEnter = 0x1C0D;
constexpr uint16_t kKeyTab = 0x0F09;
constexpr uint16_t kKeyShiftTab = 0x0F00;
constexpr uint16_t kKeyBackspace = 0x0E08;
constexpr uint16_t kKeySpace = 0x3920;
constexpr uint16_t kKeyF1 = 0x3B00;
constexpr uint16_t kKeyF2 = 0x3C00;
constexpr uint16_t kKeyF3 = 0x3D00;
constexpr uint16_t kKeyF4 = 0x3E00;
constexpr uint16_t kKeyF5 = 0x3F00;
constexpr uint16_t kKeyF6 = 0x4000;
constexpr uint16_t kKeyF7 = 0x4100;
constexpr uint16_t kKeyF8 = 0x4200;
constexpr uint16_t kKeyF9 = 0x4300;
constexpr uint16_t kKeyF10 = 0x4400;
constexpr uint16_t kKeyShiftF1 = 0x5400;
constexpr uint16_t kKeyShiftF2 = 0x5500;
constexpr uint16_t kKeyShiftF3 = 0x5600;
constexpr uint16_t kKeyShiftF4 = 0x5700;
constexpr uint16_t kKeyShiftF7 = 0x5A00;
constexpr uint16_t kKeyShiftF8 = 0x5B00;
constexpr uint16_t kKeyCtrlF1 = 0x5E00;
constexpr uint16_t kKeyAltP = 0x1900;
constexpr uint16_t kKeyPlus = 0x0D2B;   // the '+' of the main row
constexpr uint16_t kKeyMinus = 0x0C2D;  // the '-' of the main row

// Scan codes of keys without a character; their key word is the scan code alone.
constexpr uint8_t kScanUp = 0x48;
constexpr uint8_t kScanDown = 0x50;
constexpr uint8_t kScanLeft = 0x4B;
constexpr uint8_t kScanRight = 0x4D;
constexpr uint8_t kScanHome = 0x47;
constexpr uint8_t kScanEnd = 0x4F;
constexpr uint8_t kScanDelete = 0x53;
constexpr uint8_t kScanTab = 0x0F;
constexpr uint8_t kScanPageUp = 0x49;
constexpr uint8_t kScanPageDown = 0x51;
constexpr uint8_t kScanCtrlLeft = 0x73;
constexpr uint8_t kScanCtrlRight = 0x74;
constexpr uint8_t kScanAlt1 = 0x78;
constexpr uint16_t ScanKey(uint8_t scan) {
  return static_cast<uint16_t>(scan << 8);
}

// Alt with a letter gives the letter's scan code and no character: the keyboard's letter rows
// from Q (scan 0x10), the gaps between the rows zero.
constexpr char kAltLetterRows[] = "QWERTYUIOP\0\0\0\0ASDFGHJKL\0\0\0\0\0ZXCVBNM";
constexpr uint8_t kAltFirstScan = 0x10;

// The letter ('A' to 'Z') of such a key word, or 0 for any other word.
constexpr char AltLetter(uint16_t keyWord) {
  const uint8_t scan = static_cast<uint8_t>(keyWord >> 8);
  if ((keyWord & 0xFF) != 0 || scan < kAltFirstScan ||
      scan >= kAltFirstScan + sizeof kAltLetterRows - 1)
    return 0;
  return kAltLetterRows[scan - kAltFirstScan];
}
// The key word of Alt with `letter` ('A' to 'Z'), or 0 for anything else.
constexpr uint16_t AltKey(char letter) {
  for (uint8_t i = 0; letter != 0 && i < sizeof kAltLetterRows - 1; ++i)
    if (kAltLetterRows[i] == letter) return ScanKey(static_cast<uint8_t>(kAltFirstScan + i));
  return 0;
}
static_assert(AltKey('P') == kKeyAltP && AltKey('W') == 0x1100 && AltKey('M') == 0x3200);

}  // namespace platform
