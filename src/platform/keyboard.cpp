#include "platform/keyboard.h"

#include <SDL.h>

namespace platform {

namespace {

// Scan codes of the US layout for the printable ASCII characters 0x20..0x7E.
constexpr uint8_t kAsciiScan[95] = {
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28,  //   ! " # $ % & '
    0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,  // ( ) * + , - . /
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,  // 0 1 2 3 4 5 6 7
    0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35,  // 8 9 : ; < = > ?
    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // @ A B C D E F G
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // H I J K L M N O
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,  // P Q R S T U V W
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C,  // X Y Z [ \ ] ^ _
    0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // ` a b c d e f g
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // h i j k l m n o
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,  // p q r s t u v w
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29,        // x y z { | } ~
};

uint8_t ScanOf(int32_t ascii) {
  return ascii >= 0x20 && ascii < 0x7F ? kAsciiScan[ascii - 0x20] : 0;
}

uint16_t Word(uint8_t scan, uint8_t character) {
  return static_cast<uint16_t>(scan << 8 | character);
}

// Keys that never type text: their words for no modifier, Shift, Ctrl and Alt (0 = none).
struct SpecialKey {
  int32_t keycode;
  uint16_t plain, shift, ctrl, alt;
};

constexpr SpecialKey kSpecialKeys[] = {
    {SDLK_F1, 0x3B00, 0x5400, 0x5E00, 0x6800},        {SDLK_F2, 0x3C00, 0x5500, 0x5F00, 0x6900},
    {SDLK_F3, 0x3D00, 0x5600, 0x6000, 0x6A00},        {SDLK_F4, 0x3E00, 0x5700, 0x6100, 0x6B00},
    {SDLK_F5, 0x3F00, 0x5800, 0x6200, 0x6C00},        {SDLK_F6, 0x4000, 0x5900, 0x6300, 0x6D00},
    {SDLK_F7, 0x4100, 0x5A00, 0x6400, 0x6E00},        {SDLK_F8, 0x4200, 0x5B00, 0x6500, 0x6F00},
    {SDLK_F9, 0x4300, 0x5C00, 0x6600, 0x7000},        {SDLK_F10, 0x4400, 0x5D00, 0x6700, 0x7100},
    {SDLK_HOME, 0x4700, 0x4700, 0x7700, 0},           {SDLK_UP, 0x4800, 0x4800, 0x8D00, 0},
    {SDLK_PAGEUP, 0x4900, 0x4900, 0x8400, 0},         {SDLK_LEFT, 0x4B00, 0x4B00, 0x7300, 0},
    {SDLK_RIGHT, 0x4D00, 0x4D00, 0x7400, 0},          {SDLK_END, 0x4F00, 0x4F00, 0x7500, 0},
    {SDLK_DOWN, 0x5000, 0x5000, 0x9100, 0},           {SDLK_PAGEDOWN, 0x5100, 0x5100, 0x7600, 0},
    {SDLK_INSERT, 0x5200, 0x5200, 0x9200, 0},         {SDLK_DELETE, 0x5300, 0x5300, 0x9300, 0},
    {SDLK_ESCAPE, 0x011B, 0x011B, 0x011B, 0x0100},    {SDLK_RETURN, 0x1C0D, 0x1C0D, 0x1C0A, 0x1C00},
    {SDLK_KP_ENTER, 0x1C0D, 0x1C0D, 0x1C0A, 0},       {SDLK_TAB, 0x0F09, 0x0F00, 0x9400, 0xA500},
    {SDLK_BACKSPACE, 0x0E08, 0x0E08, 0x0E7F, 0x0E00},
};

// The keypad's navigation keys, when Num Lock is off.
constexpr struct {
  int32_t keycode;
  int32_t acts;
} kKeypadNavigation[] = {
    {SDLK_KP_7, SDLK_HOME},        {SDLK_KP_8, SDLK_UP},       {SDLK_KP_9, SDLK_PAGEUP},
    {SDLK_KP_4, SDLK_LEFT},        {SDLK_KP_6, SDLK_RIGHT},    {SDLK_KP_1, SDLK_END},
    {SDLK_KP_2, SDLK_DOWN},        {SDLK_KP_3, SDLK_PAGEDOWN}, {SDLK_KP_0, SDLK_INSERT},
    {SDLK_KP_PERIOD, SDLK_DELETE},
};

// Ctrl with a key that is not a letter: the few the BIOS gives a word.
constexpr struct {
  int32_t keycode;
  uint16_t word;
} kCtrlSymbols[] = {
    {SDLK_LEFTBRACKET, 0x1A1B}, {SDLK_RIGHTBRACKET, 0x1B1D},
    {SDLK_BACKSLASH, 0x2B1C},   {SDLK_MINUS, 0x0C1F},
    {SDLK_2, 0x0300},           {SDLK_6, 0x071E},
    {SDLK_SPACE, 0x3920},
};

// Alt with the top row: Alt+1 .. Alt+0, Alt+-, Alt+= have scan codes of their own.
uint16_t AltTopRow(int32_t keycode) {
  if (keycode >= SDLK_1 && keycode <= SDLK_9) return Word(0x78 + (keycode - SDLK_1), 0);
  if (keycode == SDLK_0) return 0x8100;
  if (keycode == SDLK_MINUS) return 0x8200;
  if (keycode == SDLK_EQUALS) return 0x8300;
  return 0;
}

// The keypad's own scan codes for what it types (digits with Num Lock on, the operators always).
constexpr struct {
  int32_t keycode;
  uint16_t word;
  bool needsNumLock;
} kKeypadText[] = {
    {SDLK_KP_7, 0x4737, true},       {SDLK_KP_8, 0x4838, true},
    {SDLK_KP_9, 0x4939, true},       {SDLK_KP_4, 0x4B34, true},
    {SDLK_KP_5, 0x4C35, true},       {SDLK_KP_6, 0x4D36, true},
    {SDLK_KP_1, 0x4F31, true},       {SDLK_KP_2, 0x5032, true},
    {SDLK_KP_3, 0x5133, true},       {SDLK_KP_0, 0x5230, true},
    {SDLK_KP_PERIOD, 0x532E, true},  {SDLK_KP_MINUS, 0x4A2D, false},
    {SDLK_KP_PLUS, 0x4E2B, false},   {SDLK_KP_MULTIPLY, 0x372A, false},
    {SDLK_KP_DIVIDE, 0x352F, false},
};

}  // namespace

uint16_t KeyWordForKey(int32_t keycode, unsigned modifiers) {
  if (!(modifiers & (kModAlt | kModCtrl)))
    for (const auto& pad : kKeypadText)
      if (pad.keycode == keycode && (!pad.needsNumLock || (modifiers & kModNumLock)))
        return pad.word;
  if (!(modifiers & kModNumLock))
    for (const auto& pad : kKeypadNavigation)
      if (pad.keycode == keycode) keycode = pad.acts;

  for (const SpecialKey& key : kSpecialKeys) {
    if (key.keycode != keycode) continue;
    if (modifiers & kModAlt) return key.alt;
    if (modifiers & kModCtrl) return key.ctrl;
    if (modifiers & kModShift) return key.shift;
    return key.plain;
  }

  if (modifiers & kModAlt) {
    if (keycode >= SDLK_a && keycode <= SDLK_z) return Word(ScanOf(keycode), 0);
    if (uint16_t word = AltTopRow(keycode)) return word;
    if (keycode >= 0x20 && keycode < 0x7F) return Word(ScanOf(keycode), 0);
    return 0;
  }
  if (modifiers & kModCtrl) {
    if (keycode >= SDLK_a && keycode <= SDLK_z)
      return Word(ScanOf(keycode), static_cast<uint8_t>(keycode - SDLK_a + 1));
    for (const auto& symbol : kCtrlSymbols)
      if (symbol.keycode == keycode) return symbol.word;
    return 0;
  }
  return 0;  // the text event brings it
}

uint16_t KeyWordForChar(uint8_t character) {
  if (character >= 0x20 && character < 0x7F) return Word(ScanOf(character), character);
  return Word(0, character);
}

}  // namespace platform
