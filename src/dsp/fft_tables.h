#pragma once
// What the transforms of every vector unit share about their tables: the bit-reversed index and
// the check that a plan cached for a length was built from the caller's tables as they are now.
#include <cstddef>
#include <cstdint>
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

// A per-thread buffer of at least count values starting on a cache line (two, by slot).
template <class T>
T* Scratch(int slot, size_t count) {
  static thread_local std::vector<T> buffers[2];
  std::vector<T>& b = buffers[slot];
  constexpr size_t kLine = 64 / sizeof(T);
  if (b.size() < count + kLine) b.resize(count + kLine);
  const uintptr_t at = reinterpret_cast<uintptr_t>(b.data());
  return b.data() + ((64 - at % 64) % 64) / sizeof(T);
}

// Whether a float is +-0 or +-1, so that its products are exact in float as well.
inline bool ExactInFloat(float v) {
  uint32_t bits = 0;
  std::memcpy(&bits, &v, sizeof bits);
  bits &= 0x7fffffffu;
  return bits == 0 || bits == 0x3f800000u;
}

}  // namespace fft_tables
