/*
 * Turns blocks of samples into fractional-octave band powers. The constructor works out, for each
 * band, the filter gains over one run of consecutive FFT bins. Add then transforms a block,
 * weights and sums its bin powers per band, and updates the last, average and peak values, which
 * share the band list's index.
 */
#include "measurements/rta/rta_analysis.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {
// Bins where a band's filter passes less than this (-100 dB) add nothing it could show.
constexpr double kWeightFloor = 1e-10;
}  // namespace

RtaAnalyzer::RtaAnalyzer(const RtaSettings& settings, double sampleRate, size_t blockSize,
                         bool periodic)
    : settings_(settings),
      size_(blockSize),
      fft_(blockSize),
      bands_(OctaveBands(settings.fraction, sampleRate)),
      work_(blockSize),
      binPower_(blockSize / 2) {
  if (!periodic) {
    window_.resize(blockSize);
    double sum = 0;
    for (size_t i = 0; i < blockSize; ++i) {
      window_[i] = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * double(i) / double(blockSize));
      sum += window_[i] * window_[i];
    }
    windowPower_ = sum / double(blockSize);
  }
  const double binHz = sampleRate / double(blockSize);
  for (const OctaveBand& band : bands_) {
    Weights w{0, {}};
    size_t k = 1;
    // Skips the lower skirt, starting above DC. Stopping at the mid-band keeps the search from
    // running past a band so narrow that no bin reaches the floor.
    while (k < blockSize / 2 && BandPowerGain(band, sampleRate, binHz * double(k)) < kWeightFloor &&
           binHz * double(k) < band.exact)
      ++k;
    w.first = k;
    for (; k < blockSize / 2; ++k) {
      const double g = BandPowerGain(band, sampleRate, binHz * double(k));
      if (g < kWeightFloor && binHz * double(k) > band.exact) break;
      w.gain.push_back(g);
    }
    weights_.push_back(std::move(w));
  }
  Reset();
}

void RtaAnalyzer::Reset() {
  last_.assign(bands_.size(), 0.0);
  average_.assign(bands_.size(), 0.0);
  peak_.assign(bands_.size(), 0.0);
  blocks_ = 0;
}

bool RtaAnalyzer::Done() const {
  return settings_.averaging == RtaAveraging::Exponential || blocks_ >= settings_.averages;
}

void RtaAnalyzer::Add(const double* block) {
  for (size_t i = 0; i < size_; ++i) work_[i] = window_.empty() ? block[i] : block[i] * window_[i];
  fft_.Forward(work_.data());
  // One-sided mean-square power per bin: 2 |X|^2 / N^2, and the window's loss put back.
  const double scale = 2 / (double(size_) * double(size_) * windowPower_);
  // A sine of amplitude 1 that fits the block has |X| = N/2, so 2 (N^2/4) / N^2 = 0.5, its mean
  // square.
  for (size_t k = 1; k < size_ / 2; ++k) binPower_[k] = std::norm(work_[k]) * scale;
  ++blocks_;
  const int n = std::max(1, settings_.averages);
  for (size_t b = 0; b < bands_.size(); ++b) {
    const Weights& w = weights_[b];
    double sum = 0;
    for (size_t i = 0; i < w.gain.size(); ++i) sum += w.gain[i] * binPower_[w.first + i];
    last_[b] = sum;
    // The first block seeds the exponential average, so it does not climb from 0. The linear one
    // is a running mean (2, 4, 6 give 2, 3, 4) that freezes after n blocks, while last and peak go
    // on changing.
    if (settings_.averaging == RtaAveraging::Exponential)
      average_[b] = blocks_ == 1 ? sum : average_[b] + (sum - average_[b]) / n;
    else if (blocks_ <= n)
      average_[b] += (sum - average_[b]) / blocks_;
    peak_[b] = std::max(peak_[b], sum);
  }
}

double BandLevelDb(double meanSquare, double reference) {
  // The floor keeps the logarithm finite: silence reads -300 dB at a reference of 1.
  return 10 * std::log10(std::max(meanSquare, 1e-30) / (reference * reference));
}
