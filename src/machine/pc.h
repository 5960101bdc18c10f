#pragma once
// Fixed facts of the PC/AT that both the platform services and the emulated devices rely on.
#include <cstdint>

namespace machine {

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

}  // namespace machine
