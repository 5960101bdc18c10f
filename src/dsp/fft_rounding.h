#pragma once
// The fixed-point transform's two roundings, shared by the portable loops and the vector
// kernels so that both round alike.
#include <cstdint>

// p / 16384 rounded half away from zero: a Q14 product back to the data's scale.
inline int32_t Qround(int32_t p) {
  return p / 16384 + (2 * (p % 16384)) / 16384;
}

// v / 2 rounded half away from zero: the block scaling's halving.
inline int16_t HalveRounded(int16_t v) {
  return static_cast<int16_t>(v / 2 + v % 2);
}
