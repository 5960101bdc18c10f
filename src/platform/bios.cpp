// The BIOS data area and the BIOS keyboard and timer services.
#include "platform/bios.h"

#include "platform/clock.h"
#include "platform/memory.h"
#include "platform/pc.h"

namespace platform {

namespace {
constexpr uint32_t kTicksPerDay = 0x1800B0;
constexpr uint32_t kBiosMidnightFlag = 0x470;

uint32_t KeyAddress(uint16_t offset) {
  return kBiosData + offset;
}
}  // namespace

void InitBiosData() {
  Memory& memory = TheMemory();
  for (uint32_t address = kBiosData; address < kBiosData + 0x100; ++address)
    memory.Write8(address, 0);
  memory.Write16(kBiosKeyHead, kBiosKeyRingFirst);
  memory.Write16(kBiosKeyTail, kBiosKeyRingFirst);
}

void SetBiosParallelPorts(uint16_t lpt1, uint16_t lpt2, uint16_t lpt3) {
  Memory& memory = TheMemory();
  memory.Write16(kBiosParallelPorts, lpt1);
  memory.Write16(kBiosParallelPorts + 2, lpt2);
  memory.Write16(kBiosParallelPorts + 4, lpt3);
}

bool BiosPushKey(uint16_t keyWord) {
  Memory& memory = TheMemory();
  uint16_t head = memory.Read16(kBiosKeyHead);
  uint16_t tail = memory.Read16(kBiosKeyTail);
  uint16_t next = static_cast<uint16_t>(tail + 2);
  if (next == kBiosKeyRingEnd) next = kBiosKeyRingFirst;
  if (next == head) return false;  // full: the BIOS beeps and drops it
  memory.Write16(KeyAddress(tail), keyWord);
  memory.Write16(kBiosKeyTail, next);
  return true;
}

bool BiosPeekKey(uint16_t* keyWord) {
  Memory& memory = TheMemory();
  uint16_t head = memory.Read16(kBiosKeyHead);
  if (head == memory.Read16(kBiosKeyTail)) return false;
  if (keyWord) *keyWord = memory.Read16(KeyAddress(head));
  return true;
}

bool BiosPopKey(uint16_t* keyWord) {
  if (!BiosPeekKey(keyWord)) return false;
  Memory& memory = TheMemory();
  uint16_t next = static_cast<uint16_t>(memory.Read16(kBiosKeyHead) + 2);
  if (next >= kBiosKeyRingEnd) next = kBiosKeyRingFirst;
  memory.Write16(kBiosKeyHead, next);
  return true;
}

bool BiosKeyAvailable(uint16_t* keyWord) {
  PollInput();
  return BiosPeekKey(keyWord);
}

uint16_t BiosReadKey() {
  for (;;) {
    PollInput();
    uint16_t keyWord = 0;
    if (BiosPopKey(&keyWord)) return keyWord;
    // Nobody is left to type: hand back Esc so waiting loops unwind toward the exit.
    if (QuitRequested()) return kKeyEscape;
    TheClock().IdlePass();
  }
}

uint32_t BiosTicks() {
  uint64_t now = TheClock().NowUs();
  uint64_t ticks = static_cast<uint64_t>(static_cast<unsigned __int128>(now) * kPitInputHz /
                                         (uint64_t{65536} * 1000000));
  Memory& memory = TheMemory();
  uint32_t count = static_cast<uint32_t>(ticks % kTicksPerDay);
  if (ticks >= kTicksPerDay) memory.Write8(kBiosMidnightFlag, 1);
  memory.Write32(kBiosTickCount, count);
  return count;
}

}  // namespace platform
