// The BIOS data area and the BIOS keyboard and timer services.
#include "platform/bios.h"

#include "machine/clock.h"
#include "machine/memory.h"
#include "machine/pc.h"
#include "platform/interrupts.h"
#include "platform/key_words.h"

namespace platform {

namespace {
constexpr uint32_t kTicksPerDay = 0x1800B0;
constexpr uint32_t kBiosMidnightFlag = 0x470;

// The ring's head and tail are offsets from the start of the data area, not full addresses: 0x1E
// becomes 0x41E.
uint32_t KeyAddress(uint16_t offset) {
  return machine::kBiosData + offset;
}
}  // namespace

void InitBiosData() {
  machine::Memory& memory = machine::TheMemory();
  for (uint32_t address = machine::kBiosData; address < machine::kBiosData + 0x100; ++address)
    memory.Write8(address, 0);
  // Comes after the zeroing, which would otherwise leave both pointers at offset 0, outside the
  // ring.
  memory.Write16(machine::kBiosKeyHead, machine::kBiosKeyRingFirst);
  memory.Write16(machine::kBiosKeyTail, machine::kBiosKeyRingFirst);
}

void SetBiosParallelPorts(uint16_t lpt1, uint16_t lpt2, uint16_t lpt3) {
  machine::Memory& memory = machine::TheMemory();
  memory.Write16(machine::kBiosParallelPorts, lpt1);
  memory.Write16(machine::kBiosParallelPorts + 2, lpt2);
  memory.Write16(machine::kBiosParallelPorts + 4, lpt3);
}

bool BiosPushKey(uint16_t keyWord) {
  machine::Memory& memory = machine::TheMemory();
  uint16_t head = memory.Read16(machine::kBiosKeyHead);
  uint16_t tail = memory.Read16(machine::kBiosKeyTail);
  uint16_t next = static_cast<uint16_t>(tail + 2);
  if (next == machine::kBiosKeyRingEnd) next = machine::kBiosKeyRingFirst;
  // One of the 16 slots stays free, because head equal to tail already means an empty ring. A
  // sixteenth key would make them equal and lose all the others.
  if (next == head) return false;  // full: the BIOS beeps and drops it
  memory.Write16(KeyAddress(tail), keyWord);
  memory.Write16(machine::kBiosKeyTail, next);
  return true;
}

// `keyWord` may be null when only the presence of a key matters, and it is left unchanged when the
// ring is empty.
bool BiosPeekKey(uint16_t* keyWord) {
  machine::Memory& memory = machine::TheMemory();
  uint16_t head = memory.Read16(machine::kBiosKeyHead);
  if (head == memory.Read16(machine::kBiosKeyTail)) return false;
  if (keyWord) *keyWord = memory.Read16(KeyAddress(head));
  return true;
}

bool BiosPopKey(uint16_t* keyWord) {
  if (!BiosPeekKey(keyWord)) return false;
  machine::Memory& memory = machine::TheMemory();
  uint16_t next = static_cast<uint16_t>(memory.Read16(machine::kBiosKeyHead) + 2);
  if (next >= machine::kBiosKeyRingEnd) next = machine::kBiosKeyRingFirst;
  memory.Write16(machine::kBiosKeyHead, next);
  return true;
}

// Polls first, so that a key which has arrived but is not yet in the ring can be seen.
bool BiosKeyAvailable(uint16_t* keyWord) {
  PollInput();
  return BiosPeekKey(keyWord);
}

// Blocks until a key comes. Keys already in the ring are handed out before a quit request turns
// into Esc.
uint16_t BiosReadKey() {
  for (;;) {
    PollInput();
    uint16_t keyWord = 0;
    if (BiosPopKey(&keyWord)) return keyWord;
    // Nobody is left to type: hand back Esc so waiting loops unwind toward the exit.
    if (QuitRequested()) return kKeyEsc;
    machine::TheClock().IdlePass();
  }
}

uint32_t BiosTicks() {
  uint64_t now = machine::TheClock().NowUs();
  // Ticks are microseconds x the timer's input clock / (65536 x 1000000), so one second gives 18.
  // The product is taken in 128 bits, since it would overflow 64 bits after about 179 days.
  uint64_t ticks = static_cast<uint64_t>(static_cast<unsigned __int128>(now) *
                                         machine::kPitInputHz / (uint64_t{65536} * 1000000));
  machine::Memory& memory = machine::TheMemory();
  // The count starts again at 0 after a day of 1573040 ticks; tick 1573041 reads as 1.
  uint32_t count = static_cast<uint32_t>(ticks % kTicksPerDay);
  if (ticks >= kTicksPerDay) memory.Write8(kBiosMidnightFlag, 1);
  memory.Write32(machine::kBiosTickCount, count);
  return count;
}

}  // namespace platform
