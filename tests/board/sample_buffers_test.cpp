#include "board/sample_buffers.h"

#include <gtest/gtest.h>

#include "machine/memory.h"
#include "platform/platform.h"

namespace {

// Only the two pages stay taken: the pad that lifted the record buffer to its boundary is back
// in the heap, and the figure reported for the moment before counts it as taken.
TEST(SampleBuffers, BothStartOnAPageAndThePadIsGivenBack) {
  struct Case {
    uint32_t heapStart;
    uint32_t pad;
  };
  for (const Case& c : {Case{0x10000, 0}, Case{0x10100, 0xFF00}, Case{0x2FFF0, 0x10}}) {
    platform::ResetPlatform({.heapStart = c.heapStart, .heapBytes = 0x60000});
    machine::Memory& memory = machine::TheMemory();
    const uint32_t startFree = memory.FreeBytes();
    uint32_t freeWithPad = 0;
    ASSERT_TRUE(AllocateSampleBuffers(&freeWithPad)) << std::hex << c.heapStart;
    EXPECT_EQ(RecordBuffer, (c.heapStart + 0xFFFF) & ~0xFFFFu) << std::hex << c.heapStart;
    EXPECT_EQ(PlayBuffer, RecordBuffer + 0x10000);
    EXPECT_EQ(RecordPage, RecordBuffer >> 16);
    EXPECT_EQ(PlayPage, RecordPage + 1);
    EXPECT_EQ(memory.FreeBytes(), startFree - 2 * 0x10000) << std::hex << c.heapStart;
    EXPECT_EQ(freeWithPad, startFree - 2 * 0x10000 - c.pad) << std::hex << c.heapStart;
    if (c.pad != 0) {
      EXPECT_EQ(memory.Allocate(c.pad), c.heapStart) << "the pad's room is free";
    }
  }
}

}  // namespace
