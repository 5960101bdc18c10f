#include "platform/bios.h"

#include <gtest/gtest.h>

#include "machine/memory.h"
#include "machine/pc.h"
#include "platform/input.h"
#include "platform/interrupts.h"
#include "platform/key_words.h"
#include "platform/platform.h"

namespace platform {
namespace {

uint16_t Head() {
  return machine::TheMemory().Read16(machine::kBiosKeyHead);
}
uint16_t Tail() {
  return machine::TheMemory().Read16(machine::kBiosKeyTail);
}

// The program's own PushKey writes the ring directly; this is that algorithm, so the test
// checks that our BIOS and the program agree on the layout.
void ProgramPushKey(uint16_t keyWord) {
  machine::Memory& m = machine::TheMemory();
  uint16_t tail = Tail();
  uint16_t next = static_cast<uint16_t>(tail + 2);
  if (next == 0x3E) next = 0x1E;
  if (next != Head()) {
    m.Write16(0x400 + tail, keyWord);
    m.Write16(machine::kBiosKeyTail, next);
  }
}

TEST(BiosKeyboard, RingStartsEmptyAtItsFirstWord) {
  ResetPlatform();
  EXPECT_EQ(Head(), 0x1E);
  EXPECT_EQ(Tail(), 0x1E);
  uint16_t key = 0;
  EXPECT_FALSE(BiosKeyAvailable(&key));
}

TEST(BiosKeyboard, TailAt3CStoresThereAndWrapsTo1E) {
  ResetPlatform();
  machine::Memory& m = machine::TheMemory();
  m.Write16(machine::kBiosKeyHead, 0x3C);
  m.Write16(machine::kBiosKeyTail, 0x3C);
  ProgramPushKey(0x3B00);  // F1 by the program's own hand
  EXPECT_EQ(m.Read16(0x43C), 0x3B00);
  EXPECT_EQ(Tail(), 0x1E);
  ASSERT_TRUE(BiosPushKey(0x011B));  // Esc by the keyboard backend
  EXPECT_EQ(m.Read16(0x41E), 0x011B);
  EXPECT_EQ(Tail(), 0x20);

  uint16_t key = 0;
  ASSERT_TRUE(BiosKeyAvailable(&key));
  EXPECT_EQ(key, 0x3B00);
  EXPECT_EQ(Head(), 0x3C);  // function 1 leaves the key in the ring
  EXPECT_EQ(BiosReadKey(), 0x3B00);
  EXPECT_EQ(Head(), 0x1E);
  EXPECT_EQ(BiosReadKey(), 0x011B);
  EXPECT_FALSE(BiosKeyAvailable(&key));
}

TEST(BiosKeyboard, HoldsFifteenKeysAndDropsTheSixteenth) {
  ResetPlatform();
  for (uint16_t i = 0; i < 15; ++i) EXPECT_TRUE(BiosPushKey(0x1E61 + i)) << i;
  EXPECT_FALSE(BiosPushKey(0x2C7A));
  for (uint16_t i = 0; i < 15; ++i) EXPECT_EQ(BiosReadKey(), 0x1E61 + i);
}

TEST(BiosKeyboard, QueuedKeysWaitWhileTheRingIsFull) {
  ResetPlatform();
  for (uint16_t i = 0; i < 20; ++i) PostInputEvent({InputEvent::Kind::Key, uint16_t(0x0231 + i)});
  PollInput();
  EXPECT_EQ(PendingInputEvents(), 5u);
  for (uint16_t i = 0; i < 20; ++i) EXPECT_EQ(BiosReadKey(), 0x0231 + i);
}

TEST(BiosKeyboard, ReadKeyReturnsEscOnceTheOperatorHasLeft) {
  ResetPlatform();
  RequestQuit();
  EXPECT_EQ(BiosReadKey(), platform::kKeyEsc);
}

TEST(BiosTimer, TicksRunAtAboutEighteenPerSecondAndSitAt46C) {
  ResetPlatform();
  EXPECT_EQ(BiosTicks(), 0u);
  machine::TheClock().DelayMs(1000);
  EXPECT_EQ(BiosTicks(), 18u);  // 18.2065 per second
  machine::TheClock().DelayMs(9000);
  EXPECT_EQ(BiosTicks(), 182u);
  EXPECT_EQ(machine::TheMemory().Read32(machine::kBiosTickCount), 182u);
  machine::TheClock().DelayMs(3600u * 1000u);
  EXPECT_EQ(BiosTicks(), 65725u);  // one hour = 65543 ticks more
}

TEST(BiosTimer, CountRestartsAtMidnight) {
  ResetPlatform();
  machine::TheClock().DelayMs(23ull * 3600 * 1000);
  EXPECT_EQ(BiosTicks(), 1507499u);
  EXPECT_EQ(machine::TheMemory().Read8(0x470), 0);
  // A BIOS day is 0x1800B0 ticks, a little short of 24 hours: 86400 s are 1573042 ticks.
  machine::TheClock().DelayMs(3600ull * 1000);
  EXPECT_EQ(BiosTicks(), 2u);
  EXPECT_EQ(machine::TheMemory().Read8(0x470), 1);
}

TEST(BiosData, ParallelPortWordsAt408) {
  ResetPlatform();
  EXPECT_EQ(machine::TheMemory().Read16(machine::kBiosParallelPorts), 0);
  SetBiosParallelPorts(0x378, 0x278);
  EXPECT_EQ(machine::TheMemory().Read16(0x408), 0x378);
  EXPECT_EQ(machine::TheMemory().Read16(0x40A), 0x278);
  EXPECT_EQ(machine::TheMemory().Read16(0x40C), 0);
}

}  // namespace
}  // namespace platform
