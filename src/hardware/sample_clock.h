#pragma once
// The codec's sample clock on the machine's timeline: from the moment it last started, tick t
// falls at TickUs(t) microseconds of virtual time and at Seconds(t) on the analogue path's
// timeline. Ticks are counted from power-on, so the count carries on across restarts.
#include <cstdint>

namespace hardware {

class SampleClock {
 public:
  uint32_t Rate() const { return rate_; }
  void SetRate(uint32_t rate) {
    rate_ = rate;
    rateDouble_ = double(rate);
    rateShift_ = -1;
    for (int shift = 0; shift < 16; ++shift)
      if (rate_ == (100u << shift)) rateShift_ = shift;
  }
  // Tick `tick` falls at nowUs.
  void Start(uint64_t nowUs, int64_t tick) {
    originUs_ = nowUs;
    originSec_ = double(nowUs) * 1e-6;
    originTick_ = tick;
  }

  // The first microsecond at or after the tick.
  uint64_t TickUs(int64_t tick) const {
    const int64_t n = tick - originTick_;
    // The board's rates are 100 times a power of two: a shift instead of a division.
    if (rateShift_ >= 0)
      return originUs_ + uint64_t((n * 10000 + (1 << rateShift_) - 1) >> rateShift_);
    return originUs_ + uint64_t((n * 1000000 + rate_ - 1) / rate_);
  }
  // The tick's moment in seconds, as the analogue path counts time.
  double Seconds(int64_t tick) const {
    return originSec_ + double(tick - originTick_) / rateDouble_;
  }
  // The last tick with TickUs(tick) <= untilUs.
  int64_t LastTickBy(uint64_t untilUs) const {
    // TickUs(t) <= untilUs exactly when (t - originTick_) 1e6 <= (untilUs - originUs_) rate_;
    // split so that no product overflows.
    const uint64_t span = untilUs - originUs_;
    return originTick_ + int64_t(span / 1000000 * rate_ + span % 1000000 * rate_ / 1000000);
  }

 private:
  uint32_t rate_ = 1600;
  int rateShift_ = 4;         // rate_ is 100 << rateShift_, or -1 when it is not
  double rateDouble_ = 1600;  // rate_, converted once
  uint64_t originUs_ = 0;
  double originSec_ = 0;  // originUs_ in seconds
  int64_t originTick_ = 0;
};

}  // namespace hardware
