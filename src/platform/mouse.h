#pragma once
// The mouse driver behind interrupt 0x33 (interrupts.h): its state as the backends feed it and as
// the display draws the pointer.
#include <cstdint>

namespace platform {

struct PointerOverlay {
  bool visible = false;  // the driver's show counter is 0
  int x = 0, y = 0;      // pointer position; the shape's hot spot sits here
  int hotX = 0, hotY = 0;
  uint16_t screenMask[16] = {};  // ANDed with the picture, bit 15 = leftmost column
  uint16_t cursorMask[16] = {};  // then XORed
};

// Whether a driver answers the reset call; present by default.
void SetMousePresent(bool present);
// Back to the driver's state at load time.
void ResetMouseDriver();

// From the backends: a pointer position (clamped into the driver's range) and the buttons
// (bit 0 left, bit 1 right, bit 2 middle).
void MouseDriverMove(int x, int y);
void MouseDriverButtons(uint8_t buttons);
uint8_t MouseDriverButtonState();
// Set by a button change, cleared when the program reads the state (function 3): a press is
// never replaced by the release before the program has seen it.
bool MouseChangeUnseen();

PointerOverlay CurrentPointer();
// The driver's show counter: 0 shown, -n hidden by n more hides than shows (read out by the
// script's "report", for the long-run test).
int PointerShowCounter();
// Changes whenever anything in CurrentPointer() changes.
uint64_t PointerSerial();

// The two shapes the program uses, in the driver's format (16 screen words, 16 cursor words).
extern const uint16_t kArrowMasks[32];
extern const uint16_t kHourglassMasks[32];

// Draws the pointer into a copy of the picture, as the driver would into display memory: the
// colour index is ANDed with the screen mask (all planes) and XORed with the cursor mask.
void ComposePointer(const PointerOverlay& pointer, uint8_t* indices, int width, int height);

}  // namespace platform
