// The band-limited conversion between the board's rates and a sound card's.
#include "hardware/analog/resampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace hardware {
namespace {

// The band is flat to about 0.84 of the lower rate's Nyquist frequency (20 kHz between 48 and
// 51.2 kHz).
TEST(Resampler, ASineInTheBandAndAConstantComeThroughAtEveryPairOfRates) {
  const struct {
    uint32_t in, out;
    double hz;
  } cases[] = {{51200, 48000, 20000}, {48000, 51200, 20000}, {1600, 48000, 640},
               {48000, 1600, 640},    {44100, 51200, 18000}, {51200, 44100, 18000},
               {48000, 25600, 10000}};
  for (const auto& c : cases) {
    const ResampleKernel kernel(c.in, c.out);
    const double w = 2 * std::numbers::pi * c.hz / c.in;
    auto sine = [&](int64_t k) { return std::sin(w * double(k) + 0.3); };
    double worst = 0, constant = 0;
    // Output instants well inside the input, at fractions the rates give.
    for (int64_t n = 0; n < 400; ++n) {
      const double t = 2 * kernel.HalfWidth() + double(n) * c.in / c.out;
      const double got = kernel.At(t, 0, 1 << 20, sine);
      worst = std::max(worst, std::fabs(got - std::sin(w * t + 0.3)));
      constant = std::max(constant,
                          std::fabs(kernel.At(t, 0, 1 << 20, [](int64_t) { return 1.0; }) - 1.0));
    }
    EXPECT_LT(worst, 2e-3) << c.in << " -> " << c.out << " at " << c.hz << " Hz";
    EXPECT_LT(constant, 1e-12) << c.in << " -> " << c.out;
  }
}

TEST(Resampler, WhatLiesAboveTheLowerBandIsTakenOut) {
  // 30 kHz sampled at 96 kHz, on its way to 48 kHz, must not fold back to 18 kHz.
  const ResampleKernel kernel(96000, 48000);
  const double w = 2 * std::numbers::pi * 30000.0 / 96000.0;
  double peak = 0;
  for (int64_t n = 0; n < 400; ++n) {
    const double t = 2 * kernel.HalfWidth() + 2.0 * double(n);
    peak = std::max(peak, std::fabs(kernel.At(t, 0, 1 << 20,
                                              [&](int64_t k) { return std::sin(w * double(k)); })));
  }
  EXPECT_LT(peak, 1e-3);
}

}  // namespace
}  // namespace hardware
