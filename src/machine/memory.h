#pragma once
// 1 MiB of conventional memory addressed physically (segment x 16 + offset), and the program's
// heap inside it with DOS-like paragraph granularity.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>

namespace machine {

constexpr uint32_t kConventionalBytes = 1u << 20;
constexpr uint32_t kParagraph = 16;

class Memory {
 public:
  // The heap occupies [heapStart, heapStart + heapBytes); the start is rounded up and the end
  // down to paragraphs, and the heap is cut at the end of conventional memory.
  explicit Memory(uint32_t heapStart = 0x10000, uint32_t heapBytes = 0x80000);
  Memory(Memory&&) noexcept = default;
  Memory& operator=(Memory&&) noexcept = default;

  uint8_t* Bytes() { return bytes_.get(); }
  uint8_t* At(uint32_t physical) { return bytes_.get() + (physical & (kConventionalBytes - 1)); }
  uint8_t Read8(uint32_t physical) const;
  uint16_t Read16(uint32_t physical) const;  // little-endian
  uint32_t Read32(uint32_t physical) const;
  void Write8(uint32_t physical, uint8_t value);
  void Write16(uint32_t physical, uint16_t value);
  void Write32(uint32_t physical, uint32_t value);

  // Heap, as the runtime's GetMem/FreeMem/Mark/Release/MemAvail/MaxAvail. Addresses are
  // physical, always on a paragraph; sizes are rounded up to whole paragraphs. Allocate
  // returns 0 when no block is large enough (and for a request of 0 bytes). Free takes the
  // address and size of one earlier allocation; anything else is ignored so a wrong pointer
  // cannot corrupt the free list.
  uint32_t Allocate(uint32_t bytes);
  void Free(uint32_t physical, uint32_t bytes);
  uint32_t HeapTop() const;  // first free paragraph above every allocation (physical)
  uint32_t Mark() const { return HeapTop(); }
  void Release(uint32_t mark);  // frees everything at and above the mark
  uint32_t FreeBytes() const;   // total free, holes included
  uint32_t LargestFreeBlock() const;
  uint32_t HeapStart() const { return heapStart_; }
  uint32_t HeapEnd() const { return heapEnd_; }

 private:
  std::unique_ptr<uint8_t[]> bytes_;
  uint32_t heapStart_;
  uint32_t heapEnd_;
  uint32_t heapTop_;                     // everything from here to heapEnd_ is free
  std::map<uint32_t, uint32_t> holes_;   // free blocks below heapTop_: address -> bytes
  std::map<uint32_t, uint32_t> blocks_;  // live allocations: address -> bytes
};

Memory& TheMemory();

}  // namespace machine
