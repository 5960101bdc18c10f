#include "hardware/analog/resampler.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace hardware {

ResampleKernel::ResampleKernel(uint32_t inRate, uint32_t outRate) {
  // Cut-off (the half-amplitude point) at 92 % of the lower Nyquist frequency, as a fraction of the
  // input rate; with 32 zero crossings the band is flat to about 84 % and what lies above the
  // lower Nyquist frequency is gone.
  double scale = 0.92 * double(std::min(inRate, outRate)) / double(inRate);
  halfWidth_ = kZeroCrossings / scale;
  size_t n = size_t(std::ceil(halfWidth_ * kStepsPerSample)) + 2;
  table_.resize(n);
  for (size_t i = 0; i < n; ++i) {
    double x = double(i) / kStepsPerSample;
    if (x >= halfWidth_) {
      table_[i] = 0.0;
      continue;
    }
    double a = std::numbers::pi * scale * x;
    double sinc = x == 0 ? 1.0 : std::sin(a) / a;
    double u = x / halfWidth_;  // 0 at the centre, 1 at the edge
    double window =
        0.42 + 0.5 * std::cos(std::numbers::pi * u) + 0.08 * std::cos(2 * std::numbers::pi * u);
    table_[i] = scale * sinc * window;
  }
}

}  // namespace hardware
