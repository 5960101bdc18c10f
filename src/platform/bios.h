#pragma once
// The BIOS side of the PC services of interrupts.h, for the backends that feed the keyboard ring
// and for start-up code that fills the data area.
#include <cstdint>

namespace platform {

// Zeroes the data area and empties the key ring (head = tail = 0x1E).
void InitBiosData();
// The port-address words at 0x408 (0 = no port), as the BIOS found them at power-on.
void SetBiosParallelPorts(uint16_t lpt1, uint16_t lpt2 = 0, uint16_t lpt3 = 0);

// What the keyboard interrupt handler does with a key: into the ring at the tail; false when
// the ring is full (15 keys) and the key is dropped.
bool BiosPushKey(uint16_t keyWord);
// The key at the head without input polling; Pop removes it.
bool BiosPeekKey(uint16_t* keyWord);
bool BiosPopKey(uint16_t* keyWord);

}  // namespace platform
