#pragma once
// How the codec's ADC turns an input into a code: rounding to the converter's range, the
// overrange code I11 latches, and the input noise, drawn from a fixed table by a generator the
// capture of each frame steps on.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace hardware {

// Below this magnitude (1.5 dB under full scale) a sample's overrange code is 0.
constexpr double kOverrangeThreshold = 32768.0 * 0.8414;
// Up to this magnitude (1.5 dB over full scale) it is 2; beyond, 3.
constexpr double kOverrangeLimit = 32768.0 * 1.1885;

// The CS4231 overrange code of a sample: 0 below -1.5 dB, 1 up to full scale, 2 up to 1.5 dB
// over, 3 beyond.
inline uint8_t OverrangeCode(double codes) {
  const double m = std::fabs(codes);
  if (m < kOverrangeThreshold) return 0;
  if (m < 32768.0) return 1;
  if (m < kOverrangeLimit) return 2;
  return 3;
}

// Adding and taking away 1.5 x 2^52 rounds a double of magnitude below 2^51 to an integer.
constexpr double kRoundingMagic = 6755399441055744.0;

// Nearest code, ties to even, clipped to the converter's range; the magic number keeps the
// rounding in registers on the hottest line of the emulator.
inline double RoundToCode(double x) {
  x = std::clamp(x, -32768.0, 32767.0);
  const double shifted = x + kRoundingMagic;
  return shifted - kRoundingMagic;
}

// Gaussian noise without a transcendental per sample: a fixed table of unit deviation, read at
// random, and the largest magnitude in it.
using NoiseTableArray = std::array<float, 4096>;
const NoiseTableArray& NoiseTable();
double NoisePeak();

// The input noise generator: x -> a x + c on 32 bits, its top 12 bits picking a table entry.
constexpr uint32_t kNoiseMultiplier = 1664525u, kNoiseIncrement = 1013904223u;
constexpr int kNoiseIndexShift = 20;
inline uint32_t NextNoise(uint32_t state) {
  return state * kNoiseMultiplier + kNoiseIncrement;
}
// The generator moved on by `steps` draws at once.
uint32_t NoiseStateAfter(uint32_t state, uint64_t steps);

}  // namespace hardware
