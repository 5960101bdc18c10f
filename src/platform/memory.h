#pragma once
// 1 MiB of conventional memory addressed physically (segment x 16 + offset), and the program's
// heap inside it with DOS-like paragraph granularity.
#include <cstddef>
#include <cstdint>

namespace platform {

constexpr uint32_t kConventionalBytes = 1u << 20;

class Memory {
 public:
  // The heap occupies [heapStart, heapStart + heapBytes); both are rounded to paragraphs.
  explicit Memory(uint32_t heapStart = 0x10000, uint32_t heapBytes = 0x80000);

  uint8_t* Bytes() { return bytes_; }
  uint8_t* At(uint32_t physical) { return bytes_ + (physical & (kConventionalBytes - 1)); }
  uint8_t Read8(uint32_t physical) const;
  uint16_t Read16(uint32_t physical) const;  // little-endian
  void Write8(uint32_t physical, uint8_t value);
  void Write16(uint32_t physical, uint16_t value);

  // Heap, as the runtime's GetMem/FreeMem/Mark/Release/MemAvail/MaxAvail. Addresses are
  // physical, always on a paragraph; sizes are rounded up to whole paragraphs. Allocate
  // returns 0 when no block is large enough.
  uint32_t Allocate(uint32_t bytes);
  void Free(uint32_t physical, uint32_t bytes);
  uint32_t HeapTop() const;    // first free paragraph above every allocation (physical)
  uint32_t Mark() const { return HeapTop(); }
  void Release(uint32_t mark);  // frees everything at and above the mark
  uint32_t FreeBytes() const;   // total free, holes included
  uint32_t LargestFreeBlock() const;

 private:
  // (private layout is the heap implementation's own)
};

Memory& TheMemory();

}  // namespace platform
