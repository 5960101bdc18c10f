/*
 * Exercises the polled capture that copies codec frames into a 64K page. Numbered frames are
 * queued in a fake codec, ReadSamples moves them to memory, and the tests check which frames
 * arrived, where they were put and what stayed untouched. The arguments are last index, page,
 * offset, frames to skip, sync flag and channel mode. In these runs one stale frame is discarded
 * before any skipping, so the first stored value is 101, not 100.
 */
#include "board/sample_transfer.h"

#include <gtest/gtest.h>

#include <cstring>

#include "board/board_registers.h"
#include "fake_codec.h"
#include "machine/memory.h"
#include "platform/platform.h"

namespace {

constexpr uint8_t kPage = 3;
// Pages are 64K, so page 3 starts at 0x30000.
constexpr uint32_t kPageBase = kPage << 16;

class SampleTransfer : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ResetPlatform();
    SetBoardBase(kPrimaryBoardBase);
    NoBoard = false;
    // A capture changes this global while it runs, so each test starts from the enabled state and
    // can check what it is afterwards.
    InterruptsEnabled = true;
    // Guard pattern so stray writes show.
    std::memset(machine::TheMemory().At(kPageBase), 0xEE, 0x10000);
  }
  int16_t Word(uint32_t offset) {
    int16_t v;
    std::memcpy(&v, machine::TheMemory().At(kPageBase + offset), 2);
    return v;
  }
  uint8_t Byte(uint32_t offset) { return *machine::TheMemory().At(kPageBase + offset); }
  // Frame n carries A = 100 + n and B = -(100 + n); frame 0 is the stale one that is dropped.
  void QueueNumbered(FakeCodec& codec, int count) {
    // Frames go straight into the fake's queue, four bytes each, without touching the bus, so
    // queueing leaves nothing in a trace.
    for (int n = 0; n < count; ++n)
      codec.QueueFrame(static_cast<int16_t>(100 + n), static_cast<int16_t>(-100 - n));
  }
};

// The first argument is the last index, not a count, so 0 still stores one sample. Of five frames
// one is dropped and one stored, which leaves three of four bytes each in the queue.
TEST_F(SampleTransfer, LastIndexZeroStoresOneFrameAfterTheDroppedOne) {
  FakeCodec codec;
  QueueNumbered(codec, 5);
  ReadSamples(0, kPage, 0, 0, 0, kTransferChannelA);
  EXPECT_EQ(Word(0), 101);
  EXPECT_EQ(Byte(2), 0xEE);
  EXPECT_EQ(codec.frames.size(), 3u * 4);
}

TEST_F(SampleTransfer, SkipDropsFramesBeforeStoringAtTheOffset) {
  FakeCodec codec;
  QueueNumbered(codec, 20);
  // Three frames of two words fill 0x100 to 0x10B, so the guard bytes at 0xFF and 0x10C must
  // survive.
  ReadSamples(2, kPage, 0x100, 3, 0, kTransferBoth);
  // After the dropped frame 0 and three skipped: frames 4, 5, 6, A then B.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Word(0x100 + 4 * i), 104 + i);
    EXPECT_EQ(Word(0x100 + 4 * i + 2), -104 - i);
  }
  EXPECT_EQ(Byte(0xFF), 0xEE);
  EXPECT_EQ(Byte(0x10C), 0xEE);
}

// The difference is A minus B, so 100 and 300 give -200. A result of 32768, from 0 and -32768, no
// longer fits and is stored as 32767, while -1 minus 32767 is exactly -32768 and still fits.
TEST_F(SampleTransfer, ChannelModesAndDifferenceSaturation) {
  const struct {
    uint8_t mode;
    int16_t a, b, stored;
  } cases[] = {
      {kTransferChannelA, 1234, -5, 1234},         {kTransferChannelB, 1234, -5, -5},
      {kTransferDifference, 100, 300, -200},       {kTransferDifference, 20000, -20000, 32767},
      {kTransferDifference, -20000, 20000, 32767}, {kTransferDifference, -32768, 0, -32768},
      {kTransferDifference, 0, -32768, 32767},     {kTransferDifference, -1, 32767, -32768}};
  for (const auto& c : cases) {
    FakeCodec codec;
    codec.QueueFrame(0, 0);
    codec.QueueFrame(c.a, c.b);
    ReadSamples(0, kPage, 0, 0, 0, c.mode);
    EXPECT_EQ(Word(0), c.stored) << int(c.mode) << " " << c.a << " " << c.b;
    EXPECT_EQ(Byte(2), 0xEE);
  }
}

TEST_F(SampleTransfer, ModeTwoWithLastIndexNineWritesExactlyFortyBytes) {
  FakeCodec codec;
  QueueNumbered(codec, 12);
  // Ten frames of four bytes starting at offset 8 end at byte 47, so byte 48 is the first that
  // must keep its guard value.
  ReadSamples(9, kPage, 8, 0, 0, kTransferBoth);
  for (uint32_t offset = 0; offset < 8; ++offset) EXPECT_EQ(Byte(offset), 0xEE);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(Word(8 + 4 * i), 101 + i);
  EXPECT_EQ(Byte(48), 0xEE);
}

// Both refusals must come before any port access, even with sync requested. An unknown mode must
// also leave InterruptsEnabled false, since enabling it would end the caller's critical section
// early.
TEST_F(SampleTransfer, UnknownModeAndNoBoardDoNothing) {
  FakeCodec codec;
  QueueNumbered(codec, 4);
  machine::ThePorts().SetTrace(true);
  InterruptsEnabled = false;  // as a caller inside its own critical section would have it
  ReadSamples(1, kPage, 0, 0, 1, 4);
  EXPECT_FALSE(InterruptsEnabled);
  NoBoard = true;
  ReadSamples(1, kPage, 0, 0, 1, kTransferChannelA);
  EXPECT_TRUE(machine::ThePorts().Trace().empty());
  EXPECT_EQ(Byte(0), 0xEE);
}

TEST_F(SampleTransfer, SyncClearsPendingAndWaitsForTheInterruptThenPollsReady) {
  FakeCodec codec;
  QueueNumbered(codec, 4);
  // The pending bit appears on the third status poll, so the trace holds one status write, three
  // status reads and then the first data read.
  codec.pendingAfterPolls = 3;
  codec.readyEvery = 2;  // every other poll finds no sample yet
  machine::ThePorts().SetTrace(true);
  ReadSamples(1, kPage, 0, 0, 1, kTransferChannelB);
  ASSERT_EQ(codec.statusWrites.size(), 1u);
  EXPECT_EQ(codec.statusWrites[0], 1);
  std::vector<std::string> lines = TraceLines();
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[0], "W 302 01");
  // Polls until the pending bit, then the stale frame is read without looking at ready.
  EXPECT_EQ(lines[1].substr(0, 5), "R 302");
  EXPECT_EQ(lines[3].substr(0, 5), "R 302");
  EXPECT_EQ(lines[4].substr(0, 5), "R 303");
  EXPECT_EQ(Word(0), -101);
  EXPECT_EQ(Word(2), -102);
  EXPECT_TRUE(InterruptsEnabled);
}

// The offset wraps at 16 bits: after 0xFFFE the third word goes to offset 0 of the same page. Only
// this page was filled with the guard pattern, so an untouched next page still reads 0.
TEST_F(SampleTransfer, ABlockPastTheEndOfThePageWrapsInsideIt) {
  FakeCodec codec;
  QueueNumbered(codec, 4);
  ReadSamples(2, kPage, 0xFFFC, 0, 0, kTransferChannelA);
  EXPECT_EQ(Word(0xFFFC), 101);
  EXPECT_EQ(Word(0xFFFE), 102);
  EXPECT_EQ(Word(0x0000), 103);
  EXPECT_EQ(*machine::TheMemory().At(kPageBase + 0x10000), 0) << "next page untouched";
}

// Once the queue is empty the ready bit never comes, so the wait must be bounded. Samples already
// stored are kept, the missing eight are not padded, and interrupts are enabled again on this way
// out too.
TEST_F(SampleTransfer, ABoardThatStopsDeliveringDoesNotHangTheCapture) {
  FakeCodec codec;
  QueueNumbered(codec, 3);  // two frames for a request of ten
  ReadSamples(9, kPage, 0, 0, 0, kTransferChannelA);
  EXPECT_EQ(Word(0), 101);
  EXPECT_EQ(Word(2), 102);
  EXPECT_EQ(Byte(4), 0xEE);
  EXPECT_TRUE(InterruptsEnabled);
}

}  // namespace
