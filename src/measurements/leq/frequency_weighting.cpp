#include "measurements/leq/frequency_weighting.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

using Complex = std::complex<double>;

// The weightings' poles in Hz, from the corner frequencies fL = 10^1.5 Hz and fH = 10^3.9 Hz of
// the low and high -3 dB points (D^2 = 1/2 at fr = 1 kHz), and fA = 10^2.45 Hz of A's middle pair.
struct Poles {
  double f1, f2, f3, f4;
};
Poles WeightingPoles() {
  const double fr = 1000.0, fL = std::pow(10.0, 1.5), fH = std::pow(10.0, 3.9), d = std::sqrt(0.5);
  const double b = (fr * fr + fL * fL * fH * fH / (fr * fr) - d * (fL * fL + fH * fH)) / (1 - d);
  const double c = fL * fL * fH * fH;
  const double root = std::sqrt(b * b - 4 * c);
  const double fA = std::pow(10.0, 2.45);
  const double s5 = std::sqrt(5.0);
  return {std::sqrt((-b - root) / 2), (3 - s5) / 2 * fA, (3 + s5) / 2 * fA,
          std::sqrt((-b + root) / 2)};
}

// The analogue network before its gain at 1 kHz is taken out.
Complex Unnormalized(FrequencyWeighting weighting, double hz) {
  static const Poles p = WeightingPoles();
  const Complex s(0.0, hz);  // in Hz: j f, the poles' 2 pi cancels against the zeros'
  auto pole = [&](double f) { return s + f; };
  const Complex highs = p.f4 * p.f4 / (pole(p.f4) * pole(p.f4));
  const Complex lows = s * s / (pole(p.f1) * pole(p.f1));
  if (weighting == FrequencyWeighting::C) return lows * highs;
  return lows * highs * s / pole(p.f2) * s / pole(p.f3);
}

}  // namespace

Complex WeightingResponse(FrequencyWeighting weighting, double hz) {
  if (weighting == FrequencyWeighting::Z) return 1.0;
  static const double a1000 = std::abs(Unnormalized(FrequencyWeighting::A, 1000.0));
  static const double c1000 = std::abs(Unnormalized(FrequencyWeighting::C, 1000.0));
  return Unnormalized(weighting, hz) / (weighting == FrequencyWeighting::A ? a1000 : c1000);
}

double WeightingDb(FrequencyWeighting weighting, double hz) {
  return 20 * std::log10(std::abs(WeightingResponse(weighting, hz)));
}

namespace {
constexpr size_t kDelay = 256;  // samples
}  // namespace

WeightingFilter::WeightingFilter(FrequencyWeighting weighting, double sampleRate,
                                 const std::function<Complex(double)>& correction)
    : rate_(sampleRate) {
  flat_ = weighting == FrequencyWeighting::Z && !correction;
  if (flat_) return;
  // The response at every bin, with its conjugate at the negative frequencies. Above 20.5 kHz
  // it fades to nothing at the Nyquist frequency: a response that stopped there short would
  // ring through every tap, and the ringing is far above A's -70 dB at 10 Hz.
  const double nyquist = sampleRate / 2;
  const double fadeFrom = std::min(20500.0, 0.9 * nyquist);
  std::vector<Complex> bins(kGrid);
  for (size_t k = 0; k <= kGrid / 2; ++k) {
    const double hz = sampleRate * double(k) / double(kGrid);
    Complex h = WeightingResponse(weighting, hz);
    if (correction) h /= correction(hz);
    if (hz > fadeFrom) {
      const double c = std::cos(std::numbers::pi / 2 * (hz - fadeFrom) / (nyquist - fadeFrom));
      h *= c * c;
    }
    // A band-limited response rings before its analogue impulse as well as after: the delay
    // keeps that ringing inside the taps.
    h *= std::polar(1.0, -2 * std::numbers::pi * double(k * kDelay) / double(kGrid));
    bins[k] = h;
    if (k > 0 && k < kGrid / 2) bins[kGrid - k] = std::conj(h);
  }
  fft_.Inverse(bins.data());
  taps_.resize(kTaps);
  for (size_t i = 0; i < kTaps; ++i) taps_[i] = bins[i].real() / double(kGrid);
  spectrum_.assign(kGrid, 0.0);
  std::copy(taps_.begin(), taps_.end(), spectrum_.begin());
  fft_.Forward(spectrum_.data());
  window_.assign(kGrid, 0.0);
  work_.resize(kGrid);
}

Complex WeightingFilter::ResponseAt(double hz) const {
  if (flat_) return 1.0;
  Complex sum = 0;
  const double w = -2 * std::numbers::pi * hz / rate_;
  for (size_t i = 0; i < taps_.size(); ++i) sum += taps_[i] * std::polar(1.0, w * double(i));
  return sum;
}

// Overlap-save: outputs from index kTaps - 1 on take no wrapped input, so the fresh inputs at
// kTaps and after come out exact; the window past them is zeros.
void WeightingFilter::Block(std::vector<double>& out) {
  for (size_t i = 0; i < kGrid; ++i) work_[i] = i < kTaps + fresh_ ? window_[i] : 0.0;
  fft_.Forward(work_.data());
  for (size_t k = 0; k < kGrid; ++k) work_[k] *= spectrum_[k];
  fft_.Inverse(work_.data());
  for (size_t i = kTaps + emitted_; i < kTaps + fresh_; ++i)
    out.push_back(work_[i].real() / double(kGrid));
  emitted_ = fresh_;
}

void WeightingFilter::Push(const double* samples, size_t count, std::vector<double>& out) {
  if (flat_) {
    out.insert(out.end(), samples, samples + count);
    return;
  }
  for (size_t i = 0; i < count; ++i) {
    window_[kTaps + fresh_++] = samples[i];
    if (fresh_ == kStep) {
      Block(out);
      std::copy(window_.begin() + kStep, window_.end(), window_.begin());
      fresh_ = emitted_ = 0;
    }
  }
}

void WeightingFilter::Flush(std::vector<double>& out) {
  if (!flat_ && fresh_ > emitted_) Block(out);
}
