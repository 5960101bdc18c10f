#pragma once
// The state of the board's steady fast path: the frames of a steady capture computed a block
// ahead, and the stretch of ticks a capture loop's polls may take without the full tick.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace hardware {

// Frames computed ahead while the path plays one block: what StoreFrame would make
// of each (volts, the four bytes as a little-endian word, overrange bits) and the noise
// generator after it. Dropped by anything that could change them: a register write, a signal
// switch, a new load, a jump over unread ticks. A block is kFewest frames after a drop and
// doubles each time one is used up.
struct FramesAhead {
  static constexpr int kFewest = 8, kMost = 64;

  alignas(16) std::array<std::array<double, kMost>, 2> volts;
  alignas(16) std::array<uint32_t, kMost> words;
  std::array<uint32_t, kMost> noise;
  std::array<uint8_t, kMost> over;
  int pos = 0;  // the next frame to take
  int end = 0;  // past the last frame computed
  int size = kFewest;
  int frameBytes = 4;
  // A block of a transient: frame i belongs to tick `serial + i` alone, since the modes move on
  // with the time between frames.
  bool transient = false;
  int64_t serial = 0;

  bool Pending() const { return pos != end; }
  // Frames computed for nothing: the next block starts small again.
  void Drop() {
    if (pos != end) size = kFewest;
    pos = end = 0;
  }
  // A new block: twice the last when all of it was used. Returns its size; FillAhead sets `end`.
  int Next() {
    if (end != 0) size = std::min(2 * size, int(kMost));
    pos = end = 0;
    return size;
  }
};

// The stretch of steady ticks a poll may take: how many, the block the DMA should feed and its
// length, bytes per play sample, and the DMA controller's write count it holds for.
struct SteadyStretch {
  // After a poll that found a transient still playing, this many ticks go the full way
  // without looking again.
  static constexpr int kWait = 15;

  int64_t left = 0;
  const int16_t* block = nullptr;
  size_t length = 0;
  int bytes = 2;
  uint64_t dmaWrites = 0;
  int wait = 0;
};

}  // namespace hardware
