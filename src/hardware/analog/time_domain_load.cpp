#include "hardware/analog/time_domain_load.h"

#include <algorithm>
#include <cmath>

namespace hardware {

void TimeDomainRun::Restart(double atSec, uint32_t rate) {
  originSec_ = atSec;
  rate_ = rate;
  done_ = 0;
  volts_ = {0.0, 0.0};
  if (load_) load_->Start(rate);
}

void TimeDomainRun::SetRate(uint32_t rate) {
  if (rate == rate_) return;
  // Sample numbers go on from here at the new rate.
  originSec_ += double(done_) / double(rate_) - double(done_) / double(rate);
  rate_ = rate;
  if (load_) load_->SetRate(rate);
}

int64_t TimeDomainRun::SampleAt(double atSec) const {
  return std::llround((atSec - originSec_) * double(rate_));
}

int64_t TimeDomainRun::SampleBefore(double atSec) const {
  // A switch between samples falls on the nearest one, as the path's exact form has it; that
  // sample belongs to the signal that starts there.
  return SampleAt(atSec) - 1;
}

void TimeDomainRun::RunTo(int64_t last, const std::vector<int16_t>& block, double voltsPerCode,
                          double startSec, bool silent) {
  if (!load_ || last <= done_) return;
  const bool quiet = silent || voltsPerCode == 0.0 || block.empty();
  if (quiet && load_->AtRest()) {
    // A long silence costs nothing once everything has settled.
    done_ = last;
    volts_ = {0.0, 0.0};
    return;
  }
  const int half = load_->HalfWindow();
  window_.resize(size_t(2 * half));
  const int64_t n = int64_t(block.size());
  // Where sample 0 of this run falls in the block.
  const int64_t offset = quiet ? 0 : std::llround((originSec_ - startSec) * double(rate_));
  while (done_ < last) {
    ++done_;
    if (quiet) {
      if (load_->AtRest()) {
        done_ = last;
        volts_ = {0.0, 0.0};
        return;
      }
      std::fill(window_.begin(), window_.end(), 0.0);
    } else {
      const int64_t first = offset + done_ - half;
      int64_t at = ((first % n) + n) % n;
      for (int j = 0; j < 2 * half; ++j) {
        window_[size_t(j)] = double(block[size_t(at)]) * voltsPerCode;
        if (++at == n) at = 0;
      }
    }
    volts_ = load_->Step(window_.data());
  }
}

}  // namespace hardware
