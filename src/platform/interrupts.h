#pragma once
// The PC services below the program that are not ports: the mouse driver (interrupt 0x33),
// the BIOS keyboard (interrupt 0x16) and the BIOS data area in conventional memory.
#include <cstdint>

namespace platform {

// Interrupt 0x33: functions 0-4 and 7-9. For function 9, masks points at 32 words (16 screen
// mask words then 16 cursor mask words); BX, CX are the hot spot.
struct MouseRegisters {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
  const uint16_t* masks = nullptr;
};
void MouseInterrupt(MouseRegisters& regs);

// Interrupt 0x16 function 1: true and the word when a key waits (it stays in the ring).
bool BiosKeyAvailable(uint16_t* keyWord);
// Interrupt 0x16 function 0: waits (idle passes, pumping input) and removes the key.
uint16_t BiosReadKey();
// The tick count at 0x46C, brought up to the clock first.
uint32_t BiosTicks();

// Delivers pending window and script events (keys into the BIOS ring, mouse state). Every
// keyboard or mouse query calls it; so does the clock's pump.
void PollInput();

// True once the operator closed the window (the program then leaves through its exit path).
bool QuitRequested();

}  // namespace platform
