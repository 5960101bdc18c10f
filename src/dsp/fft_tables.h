#pragma once
// What the transforms of every vector unit share about their tables: the bit-reversed index and
// the check that a plan cached for a length was built from the caller's tables as they are now.
#include <cstddef>
#include <cstring>
#include <vector>

namespace fft_tables {

inline int ReverseBits(int value, int bits) {
  int reversed = 0;
  for (int b = 0; b < bits; ++b) reversed |= ((value >> b) & 1) << (bits - 1 - b);
  return reversed;
}

// Callers may change their tables in place between calls (or pass the inverse's), so a cached
// plan holds a copy of them and is used only while they match.
template <typename T>
bool SameTables(const std::vector<T>& keptSines, const std::vector<T>& keptCosines, const T* sines,
                const T* cosines, size_t half) {
  return keptSines.size() == half && keptCosines.size() == half &&
         std::memcmp(keptSines.data(), sines, half * sizeof(T)) == 0 &&
         std::memcmp(keptCosines.data(), cosines, half * sizeof(T)) == 0;
}

}  // namespace fft_tables
