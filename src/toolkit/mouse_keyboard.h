#pragma once
// The lowest layer of the toolkit: the pointer driver, the BIOS keyboard and tick count, and
// the speaker. Every drawing routine of the program brackets its drawing with HidePointer /
// ShowPointer; the pairs nest and only the outermost pair hides, shows and keeps the caller's
// viewport.
#include <cstdint>

#include "platform/graphics.h"

namespace toolkit {

extern bool MousePresent;
extern int16_t HideDepth;
extern gfx::ViewPort SavedViewPort;

// Mouse buttons as reported by MouseState.
constexpr int kLeftButton = 1;
constexpr int kRightButton = 2;
constexpr int kMiddleButton = 4;

enum PointerShape : int { ArrowPointer = 0, HourglassPointer = 1 };
// Screen mask words then cursor mask words, as the driver's function 9 takes them.
extern const uint16_t kPointerShapes[2][32];

int16_t MouseReset();  // number of buttons, or -1 without a driver
void HidePointer();
void ShowPointer();
int MouseState(int16_t& x, int16_t& y);  // button bits; x, y untouched without a mouse
void SetPointerShape(int shape);
void SetPointerPosition(int16_t y, int16_t x);
void SetPointerRange(int16_t top, int16_t left, int16_t bottom, int16_t right);

// Key words are scan code x 256 + character code.
bool KeyWaiting();
uint16_t ReadKey();
void PushKey(uint16_t keyWord);  // drops the key when the ring is full (15 keys)
uint32_t Ticks();
// Waits until `ticks` BIOS ticks have passed since `start`, without spinning a core.
void WaitTicks(uint32_t start, uint32_t ticks);

// Each tone sounds for a fixed 50 ms of clock time: a counted busy loop would make the length
// depend on the host's speed. `duration` is kept for the callers' sake.
void Tone(uint16_t divisor, uint16_t duration);
void ErrorBeep();

}  // namespace toolkit
