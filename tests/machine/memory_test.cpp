#include "machine/memory.h"

#include <gtest/gtest.h>

namespace machine {
namespace {

constexpr uint32_t kStart = 0x20000;
constexpr uint32_t kSize = 0x10000;

TEST(Heap, BlocksStartOnParagraphsAndSizesRoundUp) {
  Memory memory(kStart + 3, kSize);  // an odd start is moved to the next paragraph
  EXPECT_EQ(memory.HeapStart(), kStart + 16);
  uint32_t a = memory.Allocate(1);
  uint32_t b = memory.Allocate(17);
  uint32_t c = memory.Allocate(16);
  EXPECT_EQ(a, kStart + 16);
  EXPECT_EQ(b, a + 16);  // 1 byte takes a whole paragraph
  EXPECT_EQ(c, b + 32);  // 17 bytes take two
  for (uint32_t address : {a, b, c}) EXPECT_EQ(address % 16, 0u);
  EXPECT_EQ(memory.HeapTop(), c + 16);
}

TEST(Heap, FreeFigureAndLargestBlockFollowHoles) {
  Memory memory(kStart, kSize);
  EXPECT_EQ(memory.FreeBytes(), kSize);
  uint32_t a = memory.Allocate(0x100);
  uint32_t b = memory.Allocate(0x200);
  uint32_t c = memory.Allocate(0x100);
  EXPECT_EQ(memory.FreeBytes(), kSize - 0x400);

  memory.Free(b, 0x200);  // a hole in the middle
  EXPECT_EQ(memory.FreeBytes(), kSize - 0x200);
  EXPECT_EQ(memory.LargestFreeBlock(), kSize - 0x400);
  EXPECT_EQ(memory.HeapTop(), c + 0x100);

  // A small request fills the hole from its low end; a request larger than the hole goes on top.
  EXPECT_EQ(memory.Allocate(0x80), b);
  EXPECT_EQ(memory.Allocate(0x300), c + 0x100);

  // Freeing the neighbours joins everything back; the top sinks to the start.
  memory.Free(c + 0x100, 0x300);
  memory.Free(b, 0x80);
  memory.Free(a, 0x100);
  memory.Free(c, 0x100);
  EXPECT_EQ(memory.HeapTop(), kStart);
  EXPECT_EQ(memory.FreeBytes(), kSize);
  EXPECT_EQ(memory.LargestFreeBlock(), kSize);
}

TEST(Heap, RefusesWhatDoesNotFitAndBadFrees) {
  Memory memory(kStart, 0x1000);
  EXPECT_EQ(memory.Allocate(0), 0u);
  EXPECT_EQ(memory.Allocate(0x1001), 0u);
  uint32_t a = memory.Allocate(0x1000);
  EXPECT_EQ(a, kStart);
  EXPECT_EQ(memory.Allocate(1), 0u);
  EXPECT_EQ(memory.FreeBytes(), 0u);
  memory.Free(a + 16, 16);  // not a block
  memory.Free(a, 0x800);    // wrong size
  EXPECT_EQ(memory.FreeBytes(), 0u);
  memory.Free(a, 0x1000);
  memory.Free(a, 0x1000);  // twice: the second is ignored
  EXPECT_EQ(memory.FreeBytes(), 0x1000u);
  EXPECT_EQ(memory.Allocate(0x1000), kStart);
}

TEST(Heap, ReleaseFreesAboveTheMarkAndKeepsHolesBelow) {
  Memory memory(kStart, kSize);
  uint32_t a = memory.Allocate(0x100);
  uint32_t b = memory.Allocate(0x100);
  memory.Allocate(0x100);
  memory.Free(b, 0x100);  // hole below the mark
  uint32_t mark = memory.Mark();
  uint32_t d = memory.Allocate(0x400);
  uint32_t e = memory.Allocate(0x40);
  EXPECT_GE(d, mark);
  EXPECT_EQ(e, b);  // came from the hole below the mark: it survives the release
  memory.Release(mark);
  EXPECT_EQ(memory.HeapTop(), mark);
  EXPECT_EQ(memory.FreeBytes(), kSize - 0x240);
  memory.Free(d, 0x400);  // released already: ignored
  EXPECT_EQ(memory.FreeBytes(), kSize - 0x240);
  // Releasing to a mark below a hole drops the hole too.
  memory.Release(a);
  EXPECT_EQ(memory.HeapTop(), a);
  EXPECT_EQ(memory.FreeBytes(), kSize);
}

TEST(Heap, ConfiguredSizeIsCutAtOneMegabyte) {
  Memory small(0x10000, 0x8000);
  EXPECT_EQ(small.LargestFreeBlock(), 0x8000u);
  Memory big(0xF0000, 0x80000);
  EXPECT_EQ(big.HeapEnd(), kConventionalBytes);
  EXPECT_EQ(big.FreeBytes(), 0x10000u);
}

TEST(ConventionalMemory, WordsAreLittleEndianAndAddressesWrapAtOneMegabyte) {
  Memory memory;
  memory.Write16(0x1234, 0xBEEF);
  EXPECT_EQ(memory.Read8(0x1234), 0xEF);
  EXPECT_EQ(memory.Read8(0x1235), 0xBE);
  memory.Write32(0x2000, 0x11223344);
  EXPECT_EQ(memory.Read16(0x2002), 0x1122);
  memory.Write8(kConventionalBytes + 5, 0x5A);
  EXPECT_EQ(*memory.At(5), 0x5A);
}

}  // namespace
}  // namespace machine
