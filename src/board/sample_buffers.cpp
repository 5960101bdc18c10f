#include "board/sample_buffers.h"

#include "platform/memory.h"

uint32_t RecordBuffer = 0;
uint32_t PlayBuffer = 0;
uint8_t RecordPage = 0;
uint8_t PlayPage = 0;

namespace {

// A block of 65535 bytes starting on a page boundary: pad the heap up to the boundary first.
uint32_t AllocateAlignedPage(platform::Memory& memory) {
  uint32_t top = memory.HeapTop();
  uint32_t boundary = (top + 0xFFFF) & ~0xFFFFu;
  if (boundary > top && memory.Allocate(boundary - top) == 0) return 0;
  uint32_t block = memory.Allocate(kSampleBufferBytes);
  if (block == 0 || (block & 0xFFFF) != 0) return 0;
  return block;
}

}  // namespace

bool AllocateSampleBuffers() {
  platform::Memory& memory = platform::TheMemory();
  uint32_t record = AllocateAlignedPage(memory);
  if (record == 0) return false;
  uint32_t play = AllocateAlignedPage(memory);
  if (play == 0) return false;
  RecordBuffer = record;
  PlayBuffer = play;
  RecordPage = static_cast<uint8_t>(record >> 16);
  PlayPage = static_cast<uint8_t>(play >> 16);
  return true;
}
