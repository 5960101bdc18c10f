/*
 * Builds the two-tone stimulus and works out both intermodulation figures from a captured block.
 * Bin places the tones and the products looked for on the same grid, so a block of whole periods
 * can be read one bin at a time, without a window.
 */
#include "measurements/distortion/distortion_imd.h"

#include <cmath>
#include <numbers>

#include "measurements/distortion/distortion_analysis.h"

namespace {

// At 51.2 kHz and 12800 samples, 60 Hz is bin 15 and 7 kHz bin 1750.
int64_t Bin(double hz, size_t n, double rate) {
  return std::llround(hz * double(n) / rate);
}

double Magnitude(const std::vector<double>& volts, double hz, double rate) {
  return BinMagnitude(volts.data(), int32_t(volts.size()), Bin(hz, volts.size(), rate));
}

}  // namespace

std::vector<int16_t> TwoToneBlock(const TwoTone& t, double amplitude, double rate) {
  std::vector<int16_t> block(kTwoToneBlock);
  const int64_t low = Bin(t.lowHz, block.size(), rate), high = Bin(t.highHz, block.size(), rate);
  for (size_t j = 0; j < block.size(); ++j) {
    // Whole turns taken out before the sine, so that the phase stays exact over the block.
    auto phase = [&](int64_t bin) {
      return 2 * std::numbers::pi * double(int64_t(j) * bin % kTwoToneBlock) / kTwoToneBlock;
    };
    // The shares add up to 1, so the sum stays within the amplitude, which must itself fit 16
    // bits.
    const double v = t.lowShare * std::sin(phase(low)) + (1.0 - t.lowShare) * std::sin(phase(high));
    block[j] = int16_t(std::lrint(amplitude * v));
  }
  return block;
}

double SmptePercent(const std::vector<double>& volts, double rate) {
  const double carrier = Magnitude(volts, kSmpte.highHz, rate);
  double sum = 0;
  for (int n = 1; n <= 4; ++n)
    for (int side : {-1, 1}) {
      const double m = Magnitude(volts, kSmpte.highHz + side * n * kSmpte.lowHz, rate);
      sum += m * m;
    }
  return carrier > 0 ? 100.0 * std::sqrt(sum) / carrier : 0.0;
}

double CcifPercent(const std::vector<double>& volts, double rate) {
  // Tones of 0.5 V each and a difference tone of 0.01 V give 1 %.
  const double tones = Magnitude(volts, kCcif.lowHz, rate) + Magnitude(volts, kCcif.highHz, rate);
  const double difference = Magnitude(volts, kCcif.highHz - kCcif.lowHz, rate);
  return tones > 0 ? 100.0 * difference / tones : 0.0;
}
