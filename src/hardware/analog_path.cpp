#include "hardware/analog_path.h"

#include <cmath>
#include <numbers>

#include "hardware/fft.h"

namespace hardware {

AnalogPath::AnalogPath() : load_(&openLoad_) {}

void AnalogPath::SetSampleRate(uint32_t rate) {
  rate_ = rate;
  for (auto& channel : modes_)
    for (Mode& m : channel) m.perTick = std::exp(m.pole / double(rate_));
}

void AnalogPath::Restart(double atSec) {
  BuildSteady(active_);
  LoadModes(atSec);
}

void AnalogPath::SetGain(double voltsPerCode) {
  active_.signal.voltsPerCode = voltsPerCode;
  if (!active_.signal.silent) BuildSteady(active_);
}

void AnalogPath::BuildSteady(Segment& segment) const {
  const Stimulus& s = segment.signal;
  if (s.silent || s.voltsPerCode == 0.0) {
    segment.spectrum.clear();
    segment.steady[0].clear();
    segment.steady[1].clear();
    return;
  }
  size_t n = s.block.size();
  segment.spectrum.resize(n);
  for (size_t i = 0; i < n; ++i) segment.spectrum[i] = double(s.block[i]) * s.voltsPerCode;
  Dft(segment.spectrum, false);
  // Both channels through one inverse transform: A in the real part, B in the imaginary part.
  std::vector<Complex> both(n);
  double binRad = 2 * std::numbers::pi * double(rate_) / double(n);
  for (size_t b = 0; b <= n / 2; ++b) {
    double omega = binRad * double(b);
    Complex ha = load_->Response(0, omega), hb = load_->Response(1, omega);
    if (2 * b == n) {
      // The Nyquist bin stands for a cosine: half at +fs/2, half at -fs/2.
      ha = ha.real();
      hb = hb.real();
    }
    const Complex i(0, 1);
    both[b] = segment.spectrum[b] * (ha + i * hb);
    if (b != 0 && 2 * b != n)
      both[n - b] = segment.spectrum[n - b] * (std::conj(ha) + i * std::conj(hb));
  }
  Dft(both, true);
  for (int c = 0; c < 2; ++c) segment.steady[c].resize(n);
  for (size_t k = 0; k < n; ++k) {
    segment.steady[0][k] = both[k].real() / double(n);
    segment.steady[1][k] = both[k].imag() / double(n);
  }
}

void AnalogPath::ModeSteadyAt(const Segment& segment, double atSec,
                              std::array<std::vector<Complex>, 2>& out) const {
  for (int c = 0; c < 2; ++c) out[c].assign(modes_[c].size(), 0.0);
  if (segment.signal.silent || segment.spectrum.empty()) return;
  if (modes_[0].empty() && modes_[1].empty()) return;
  size_t n = segment.signal.block.size();
  double phase = (atSec - segment.signal.startSec) * double(rate_);  // in samples, from block[0]
  phase = std::fmod(phase, double(n));
  double binRad = 2 * std::numbers::pi * double(rate_) / double(n);
  // Each mode y' = p y + r g follows the periodic input with y = sum G r / (j w - p) e^(j w t).
  // e^(j w_b t) for bin b is step^b, renewed exactly now and then to keep rounding down.
  const Complex step = std::polar(1.0, 2 * std::numbers::pi * phase / double(n));
  const Complex wrap = std::polar(1.0, -2 * std::numbers::pi * phase);
  const Complex nyquistNegative = std::polar(1.0, -std::numbers::pi * phase);
  Complex rotB = 1.0;
  for (size_t b = 0; b < n; ++b) {
    if (b % 256 == 0) rotB = std::polar(1.0, 2 * std::numbers::pi * double(b) * phase / double(n));
    long k = (2 * b <= n) ? long(b) : long(b) - long(n);
    double weight = (2 * b == n) ? 0.5 : 1.0;
    // Bins above n/2 stand for negative frequencies: their rotation is step^b e^(-j 2 pi phase).
    Complex rotK = (2 * b <= n) ? rotB : rotB * wrap;
    for (int half = 0; half < (2 * b == n ? 2 : 1); ++half) {
      long kk = half ? -k : k;
      Complex rot = half ? nyquistNegative : rotK;
      Complex g = segment.spectrum[b] * rot * (weight / double(n));
      Complex jw(0, binRad * double(kk));
      for (int c = 0; c < 2; ++c)
        for (size_t m = 0; m < modes_[c].size(); ++m) {
          // g r / (j w - p), divided by hand: the library's division guards against
          // infinities and costs more than the rest of this loop.
          Complex d = jw - modes_[c][m].pole;
          Complex num = g * modes_[c][m].residue * std::conj(d);
          out[c][m] += num / std::norm(d);
        }
    }
    rotB *= step;
  }
}

void AnalogPath::AdvanceModes(double toSec) {
  if (toSec == modesSec_) return;
  double dt = toSec - modesSec_;
  for (auto& channel : modes_)
    for (Mode& m : channel) m.excess *= std::exp(m.pole * dt);
  modesSec_ = toSec;
}

void AnalogPath::Switch(Stimulus&& next, double atSec, double frameSec) {
  Segment incoming;
  incoming.signal = std::move(next);
  BuildSteady(incoming);
  // The modes carry on through the switch; only their distance from the new steady state
  // changes: excess' = excess + steady_old(t) - steady_new(t).
  bool anyModes = !modes_[0].empty() || !modes_[1].empty();
  if (anyModes) {
    AdvanceModes(atSec);
    std::array<std::vector<Complex>, 2> before, after;
    ModeSteadyAt(active_, atSec, before);
    ModeSteadyAt(incoming, atSec, after);
    for (int c = 0; c < 2; ++c)
      for (size_t m = 0; m < modes_[c].size(); ++m)
        modes_[c][m].excess += before[c][m] - after[c][m];
  }
  const bool tapped = !load_->Model(0).taps.empty() || !load_->Model(1).taps.empty();
  if (tapped) {
    past_.push_back({std::move(active_), activeSinceSec_, atSec, activeExcessSince_});
    // Nothing plays longer ago than the longest delay; one second is far beyond any bench path.
    while (!past_.empty() && past_.front().untilSec < atSec - 1.0) past_.pop_front();
  }
  active_ = std::move(incoming);
  NoteSegmentStart(atSec);
  activeIndex_ = 0;
  if (!active_.signal.silent) {
    // The frame of the current tick is the first one on the new signal when the switch falls
    // on it; an earlier switch time (a stop between ticks) rounds to the nearest sample.
    double samples = (frameSec - active_.signal.startSec) * double(rate_);
    long k = std::lround(samples);
    long n = long(active_.signal.block.size());
    activeIndex_ = size_t(((k % n) + n) % n);
  }
}

void AnalogPath::LoadModes(double atSec) {
  for (int c = 0; c < 2; ++c) {
    const ChannelModel& model = load_->Model(c);
    modes_[c].clear();
    for (size_t m = 0; m < model.poles.size(); ++m) {
      Mode mode;
      mode.pole = model.poles[m];
      mode.residue = model.residues[m];
      mode.excess = 0.0;
      mode.perTick = std::exp(mode.pole / double(rate_));
      modes_[c].push_back(mode);
    }
  }
  modesSec_ = atSec;
  // A network that starts from rest is all excess: it has yet to reach the steady state.
  std::array<std::vector<Complex>, 2> steady;
  ModeSteadyAt(active_, atSec, steady);
  for (int c = 0; c < 2; ++c)
    for (size_t m = 0; m < modes_[c].size(); ++m) modes_[c][m].excess = -steady[c][m];
  past_.clear();
  restSec_ = atSec;
  NoteSegmentStart(atSec);
}

void AnalogPath::NoteSegmentStart(double atSec) {
  activeSinceSec_ = atSec;
  for (int c = 0; c < 2; ++c) {
    activeExcessSince_[c].resize(modes_[c].size());
    for (size_t m = 0; m < modes_[c].size(); ++m) activeExcessSince_[c][m] = modes_[c][m].excess;
  }
}

double AnalogPath::OutputAt(int channel, double atSec) const {
  if (atSec < restSec_) return 0.0;
  const Segment* segment = &active_;
  double since = activeSinceSec_;
  const std::vector<Complex>* excess = &activeExcessSince_[channel];
  if (atSec < activeSinceSec_) {
    segment = nullptr;
    for (auto it = past_.rbegin(); it != past_.rend(); ++it)
      if (atSec >= it->sinceSec) {
        segment = &it->segment;
        since = it->sinceSec;
        excess = &it->excessSince[channel];
        break;
      }
    if (!segment) return 0.0;
  }
  double v = 0.0;
  const std::vector<double>& steady = segment->steady[channel];
  if (!steady.empty()) {
    long n = long(steady.size());
    long k = std::lround((atSec - segment->signal.startSec) * double(rate_));
    v = steady[size_t(((k % n) + n) % n)];
  }
  const std::vector<Mode>& modes = modes_[channel];
  for (size_t m = 0; m < modes.size() && m < excess->size(); ++m)
    if ((*excess)[m] != 0.0) v += ((*excess)[m] * std::exp(modes[m].pole * (atSec - since))).real();
  return v;
}

double AnalogPath::TappedVolts(int channel, double atSec) const {
  double v = 0.0;
  for (const ChannelTap& tap : load_->Model(channel).taps) {
    double delay = std::round(tap.delaySec * double(rate_)) / double(rate_);
    v += tap.gain * OutputAt(channel, atSec - delay);
  }
  return v;
}

}  // namespace hardware
