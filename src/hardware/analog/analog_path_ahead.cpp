// Frames of a transient computed a block ahead: the same steps Frame takes, frame after frame,
// on a copy of the modes, with the modes' state after each frame kept for StepAhead.
#include "hardware/analog/analog_path.h"

namespace hardware {

bool AnalogPath::CanFrameAhead() const {
  // A block not yet transformed has no period to copy (Frame sums its first frames); a load
  // stepped through time, a stage with memory, a delayed tap or an input with a signal of its
  // own makes its frames as they come.
  if (!active_.built || timeDomain_.Active() || (nonlinear_ && !nonlinear_->Memoryless()))
    return false;
  for (int c = 0; c < 2; ++c)
    if (!models_[c]->taps.empty() || models_[c]->ambient) return false;
  return true;
}

bool AnalogPath::TransientAhead(size_t count, const double* atSec, double* a, double* b) {
  if (!CanFrameAhead()) return false;
  double* out[2] = {a, b};
  const bool hasSteady = !active_.steady[0].empty();
  const size_t length = active_.signal.silent ? 0 : active_.signal.block.size();
  for (int c = 0; c < 2; ++c) {
    std::vector<Mode>& modes = aheadModes_[c];
    modes = modes_[c];
    const size_t n = modes.size();
    aheadExcess_[c].resize(count * n);
    aheadLive_[c].resize(count);
    size_t live = liveModes_[c];
    double sinceSec = modesSec_;
    size_t index = activeIndex_;
    for (size_t i = 0; i < count; ++i) {
      double v = hasSteady ? active_.steady[c][index] : 0.0;
      if (n != 0) v += live ? StepModes(modes, atSec[i] - sinceSec, rate_, live) : 0.0;
      out[c][i] = v;
      sinceSec = atSec[i];
      for (size_t m = 0; m < n; ++m) aheadExcess_[c][i * n + m] = modes[m].excess;
      aheadLive_[c][i] = live;
      if (length != 0 && ++index == length) index = 0;
    }
  }
  if (nonlinear_) nonlinear_->ProcessAhead(a, b, count);
  return true;
}

void AnalogPath::StepFrames(size_t count, const double* atSec) {
  if (count == 0) return;
  for (int c = 0; c < 2; ++c) {
    if (modes_[c].empty()) continue;
    double sinceSec = modesSec_;
    for (size_t i = 0; i < count && liveModes_[c]; ++i) {
      (void)StepModes(modes_[c], atSec[i] - sinceSec, rate_, liveModes_[c]);
      sinceSec = atSec[i];
    }
  }
  modesSec_ = atSec[count - 1];
  boundValid_ = false;
  ++peakVersion_;
  SkipFrames(count);
}

void AnalogPath::StepAhead(size_t i, double atSec) {
  for (int c = 0; c < 2; ++c) {
    const size_t n = modes_[c].size();
    const Complex* excess = aheadExcess_[c].data() + i * n;
    for (size_t m = 0; m < n; ++m) modes_[c][m].excess = excess[m];
    liveModes_[c] = aheadLive_[c][i];
  }
  StepSteady(atSec);
}

}  // namespace hardware
