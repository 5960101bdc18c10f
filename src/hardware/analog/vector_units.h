#pragma once
// The vector units the analogue model's loops may use. Each vector loop does what its portable
// loop does, lane by lane and in the same order, so every choice gives the same bits; the
// choice lets tests run the portable loops on a processor that has the units.
namespace hardware {

struct VectorUnits {
  bool avx = false;
  bool avx512 = false;  // 512-bit vectors; only together with avx
};

// No vector unit: the portable loops.
constexpr VectorUnits kPortableLoops{};

// The units this processor has.
inline VectorUnits ProcessorVectorUnits() {
  static const VectorUnits units = [] {
    const bool avx = __builtin_cpu_supports("avx");
    return VectorUnits{avx, avx && __builtin_cpu_supports("avx512f")};
  }();
  return units;
}

// The widest units analogue paths made from now on may use: all the processor has, unless a
// benchmark limits them to time one unit on a processor that has more.
inline VectorUnits& VectorUnitsLimit() {
  static VectorUnits limit{true, true};
  return limit;
}

inline VectorUnits AllowedVectorUnits() {
  const VectorUnits have = ProcessorVectorUnits(), limit = VectorUnitsLimit();
  return VectorUnits{have.avx && limit.avx, have.avx512 && limit.avx512};
}

}  // namespace hardware
