#pragma once
// Band-limited interpolation between two sample rates: the board's converters run at their own
// rates (1600 Hz to 51.2 kHz), a sound card at its own (44.1 kHz, 48 kHz, ...).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace hardware {

// A Blackman-windowed sinc that passes 84 % of the lower rate's Nyquist band, read from a
// table. Positions are in samples of the input rate.
class ResampleKernel {
 public:
  ResampleKernel(uint32_t inRate, uint32_t outRate);
  // Input samples on each side of an output instant that take part.
  double HalfWidth() const { return halfWidth_; }
  double Weight(double x) const {
    double at = (x < 0 ? -x : x) * kStepsPerSample;
    size_t i = size_t(at);
    if (i + 1 >= table_.size()) return 0.0;
    double f = at - double(i);
    return table_[i] + f * (table_[i + 1] - table_[i]);
  }

  // The value at position t (input samples) of the signal whose samples get(k) gives for k in
  // [first, last]; samples outside the range count as zero. The weights are normalised so that
  // a constant passes exactly whatever the fraction of t.
  template <typename Get>
  double At(double t, int64_t first, int64_t last, Get&& get) const {
    int64_t lo = int64_t(std::ceil(t - halfWidth_));
    int64_t hi = int64_t(std::floor(t + halfWidth_));
    double sum = 0, weights = 0;
    for (int64_t k = lo; k <= hi; ++k) {
      double w = Weight(t - double(k));
      weights += w;
      if (k >= first && k <= last) sum += w * get(k);
    }
    return weights > 0 ? sum / weights : 0.0;
  }

 private:
  static constexpr int kStepsPerSample = 256;
  static constexpr double kZeroCrossings = 32;
  double halfWidth_ = 0;
  std::vector<double> table_;
};

}  // namespace hardware
