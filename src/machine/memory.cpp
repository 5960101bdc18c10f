#include "machine/memory.h"

#include <algorithm>
#include <cstring>

#include "machine/pc.h"

namespace machine {

namespace {
constexpr uint32_t kMask = kConventionalBytes - 1;
uint32_t RoundUp(uint32_t bytes) {
  return (bytes + kParagraph - 1) & ~(kParagraph - 1);
}
}  // namespace

// 64 KiB beyond the top, where the high memory area would be: a caller that walks past 1 MiB
// through a pointer from At() stays inside our allocation.
Memory::Memory(uint32_t heapStart, uint32_t heapBytes)
    : bytes_(new uint8_t[kConventionalBytes + 0x10000]()) {
  heapStart_ = std::min(RoundUp(heapStart), kConventionalBytes);
  uint64_t end = uint64_t{heapStart_} + heapBytes;
  heapEnd_ = static_cast<uint32_t>(std::min<uint64_t>(end, kConventionalBytes)) & ~(kParagraph - 1);
  heapEnd_ = std::max(heapEnd_, heapStart_);
  heapTop_ = heapStart_;
}

uint8_t Memory::Read8(uint32_t physical) const {
  return bytes_[physical & kMask];
}
uint16_t Memory::Read16(uint32_t physical) const {
  return static_cast<uint16_t>(Read8(physical) | (Read8(physical + 1) << 8));
}
uint32_t Memory::Read32(uint32_t physical) const {
  return Read16(physical) | (uint32_t{Read16(physical + 2)} << 16);
}
void Memory::Write8(uint32_t physical, uint8_t value) {
  bytes_[physical & kMask] = value;
}
void Memory::Write16(uint32_t physical, uint16_t value) {
  Write8(physical, static_cast<uint8_t>(value));
  Write8(physical + 1, static_cast<uint8_t>(value >> 8));
}
void Memory::Write32(uint32_t physical, uint32_t value) {
  Write16(physical, static_cast<uint16_t>(value));
  Write16(physical + 2, static_cast<uint16_t>(value >> 16));
}

uint32_t Memory::Allocate(uint32_t bytes) {
  if (bytes == 0 || bytes > heapEnd_ - heapStart_) return 0;
  uint32_t size = RoundUp(bytes);
  // Holes first, lowest address first, as the runtime's free list does.
  for (auto it = holes_.begin(); it != holes_.end(); ++it) {
    if (it->second < size) continue;
    uint32_t address = it->first;
    uint32_t rest = it->second - size;
    holes_.erase(it);
    if (rest) holes_[address + size] = rest;
    blocks_[address] = size;
    return address;
  }
  if (heapEnd_ - heapTop_ < size) return 0;
  uint32_t address = heapTop_;
  heapTop_ += size;
  blocks_[address] = size;
  return address;
}

void Memory::Free(uint32_t physical, uint32_t bytes) {
  auto block = blocks_.find(physical);
  if (block == blocks_.end() || block->second != RoundUp(bytes)) return;
  uint32_t address = physical;
  uint32_t size = block->second;
  blocks_.erase(block);

  // Join with the hole after and the hole before.
  auto next = holes_.find(address + size);
  if (next != holes_.end()) {
    size += next->second;
    holes_.erase(next);
  }
  auto after = holes_.lower_bound(address);
  if (after != holes_.begin()) {
    auto before = std::prev(after);
    if (before->first + before->second == address) {
      address = before->first;
      size += before->second;
      holes_.erase(before);
    }
  }
  if (address + size == heapTop_)
    heapTop_ = address;  // the top sinks; the space above it is free anyway
  else
    holes_[address] = size;
}

uint32_t Memory::HeapTop() const {
  return heapTop_;
}

void Memory::Release(uint32_t mark) {
  mark = std::clamp(RoundUp(mark), heapStart_, heapEnd_);
  if (mark >= heapTop_) return;
  blocks_.erase(blocks_.lower_bound(mark), blocks_.end());
  holes_.erase(holes_.lower_bound(mark), holes_.end());
  // A hole that reaches across the mark ends there now.
  if (!holes_.empty()) {
    auto last = std::prev(holes_.end());
    if (last->first + last->second > mark) last->second = mark - last->first;
  }
  heapTop_ = mark;
  // Holes right below the new top are part of the free top.
  while (!holes_.empty()) {
    auto last = std::prev(holes_.end());
    if (last->first + last->second != heapTop_) break;
    heapTop_ = last->first;
    holes_.erase(last);
  }
}

uint32_t Memory::FreeBytes() const {
  uint32_t total = heapEnd_ - heapTop_;
  for (const auto& [address, size] : holes_) total += size;
  return total;
}

uint32_t Memory::LargestFreeBlock() const {
  uint32_t largest = heapEnd_ - heapTop_;
  for (const auto& [address, size] : holes_) largest = std::max(largest, size);
  return largest;
}

Memory& TheMemory() {
  // Power-on state of the BIOS key ring, so the machine works before anyone resets it.
  static Memory memory = [] {
    Memory fresh;
    fresh.Write16(kBiosKeyHead, kBiosKeyRingFirst);
    fresh.Write16(kBiosKeyTail, kBiosKeyRingFirst);
    return fresh;
  }();
  return memory;
}

}  // namespace machine
