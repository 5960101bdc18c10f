/*
 * Builds a fixed table of Gaussian noise on first use, finds its peak, and jumps the 32-bit noise
 * generator over many draws in logarithmic time.
 */
#include "hardware/adc_codes.h"

#include <numbers>

namespace hardware {

const NoiseTableArray& NoiseTable() {
  static const NoiseTableArray table = [] {
    NoiseTableArray t{};
    uint64_t s = 0x853C49E6748FEA9Bull;
    auto uniform = [&s] {
      s = s * 6364136223846793005ull + 1442695040888963407ull;
      // Adding 1 gives the range (0, 1], so the logarithm below never meets zero.
      return (double((s >> 11) + 1)) / double(1ull << 53);
    };
    for (size_t i = 0; i < t.size(); i += 2) {
      double r = std::sqrt(-2.0 * std::log(uniform()));
      double a = 2 * std::numbers::pi * uniform();
      t[i] = float(r * std::cos(a));
      t[i + 1] = float(r * std::sin(a));
    }
    return t;
  }();
  return table;
}

double NoisePeak() {
  static const double peak = [] {
    double p = 0;
    for (float v : NoiseTable()) p = std::max(p, std::fabs(double(v)));
    return p;
  }();
  return peak;
}

// The composition of x -> a x + c with itself, by squaring.
uint32_t NoiseStateAfter(uint32_t state, uint64_t steps) {
  uint32_t a = kNoiseMultiplier, c = kNoiseIncrement, accA = 1, accC = 0;
  for (; steps; steps >>= 1) {
    if (steps & 1) {
      accA *= a;
      accC = accC * a + c;
    }
    // c goes first because it needs the old a: a(ax + c) + c = a^2 x + (a + 1)c.
    c = (a + 1) * c;
    a *= a;
  }
  return accA * state + accC;
}

}  // namespace hardware
