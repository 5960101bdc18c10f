#pragma once
// What the transforms of every vector unit share about their tables: the bit-reversed index and
// the check that a plan cached for a length was built from the caller's tables as they are now.
#include <cstddef>
#include <cstring>
#include <memory>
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

// The plan kept in `slot` for the caller's tables: as kept when they still match (`build`
// false), else a plan holding a fresh copy of them for the caller to fill (`build` true).
template <typename Plan, typename T>
Plan& KeptPlan(std::unique_ptr<Plan>& slot, const T* sines, const T* cosines, size_t half,
               bool& build) {
  build = !(slot && SameTables(slot->sines, slot->cosines, sines, cosines, half));
  if (!build) return *slot;
  if (!slot) slot = std::make_unique<Plan>();
  slot->sines.assign(sines, sines + half);
  slot->cosines.assign(cosines, cosines + half);
  return *slot;
}

}  // namespace fft_tables
