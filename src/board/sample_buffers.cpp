#include "board/sample_buffers.h"

#include "machine/memory.h"

uint32_t RecordBuffer = 0;
uint32_t PlayBuffer = 0;
uint8_t RecordPage = 0;
uint8_t PlayPage = 0;

namespace {

struct Pad {
  uint32_t address = 0, bytes = 0;
};

// A block of 65535 bytes starting on a page boundary: pad the heap up to the boundary first.
// The pad is handed back to the caller, who frees it once the block is in place.
uint32_t AllocateAlignedPage(machine::Memory& memory, Pad& pad) {
  uint32_t top = memory.HeapTop();
  uint32_t boundary = (top + 0xFFFF) & ~0xFFFFu;
  if (boundary > top) {
    pad.address = memory.Allocate(boundary - top);
    if (pad.address == 0) return 0;
    pad.bytes = boundary - top;
  }
  uint32_t block = memory.Allocate(kSampleBufferBytes);
  if (block == 0 || (block & 0xFFFF) != 0) return 0;
  return block;
}

void ReleasePads(machine::Memory& memory, const Pad (&pads)[2]) {
  for (const Pad& pad : pads) {
    if (pad.bytes != 0) memory.Free(pad.address, pad.bytes);
  }
}

}  // namespace

bool AllocateSampleBuffers(uint32_t* freeWhilePadHeld) {
  machine::Memory& memory = machine::TheMemory();
  // The play buffer follows the record buffer's whole page, so only the first needs a pad; the
  // second slot is there in case the heap ever hands out odd sizes.
  Pad pads[2];
  uint32_t record = AllocateAlignedPage(memory, pads[0]);
  uint32_t play = record == 0 ? 0 : AllocateAlignedPage(memory, pads[1]);
  if (freeWhilePadHeld != nullptr) *freeWhilePadHeld = memory.FreeBytes();
  ReleasePads(memory, pads);
  if (play == 0) return false;
  RecordBuffer = record;
  PlayBuffer = play;
  RecordPage = static_cast<uint8_t>(record >> 16);
  PlayPage = static_cast<uint8_t>(play >> 16);
  return true;
}
