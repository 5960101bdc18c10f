#pragma once
// The PC services below the program that are not ports: the mouse driver (interrupt 0x33),
// the BIOS keyboard (interrupt 0x16) and the BIOS data area in conventional memory.
#include <cstdint>

namespace platform {

// The timer chip's input clock: the tick interrupt and the speaker divide it.
constexpr uint64_t kPitInputHz = 1193182;

// BIOS data area (segment 0x40) as physical addresses.
constexpr uint32_t kBiosData = 0x400;
constexpr uint32_t kBiosParallelPorts = 0x408;  // three 16-bit LPT base addresses
constexpr uint32_t kBiosKeyHead = 0x41A;        // 16-bit offset into segment 0x40
constexpr uint32_t kBiosKeyTail = 0x41C;
constexpr uint16_t kBiosKeyRingFirst = 0x1E;  // ring of 16 key words, offsets 0x1E..0x3D
constexpr uint16_t kBiosKeyRingEnd = 0x3E;
constexpr uint32_t kBiosTickCount = 0x46C;  // 32-bit, ~18.2 per second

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
