#include "measurements/leq/sound_level_meter.h"

#include <algorithm>
#include <cmath>

void TimeConstants(TimeWeighting time, double& riseSec, double& fallSec) {
  static constexpr struct {
    double rise, fall;
  } kConstants[] = {{0.125, 0.125}, {1.0, 1.0}, {0.035, 1.5}};
  riseSec = kConstants[int(time)].rise;
  fallSec = kConstants[int(time)].fall;
}

SoundLevelMeter::SoundLevelMeter(const SoundLevelSettings& settings, double sampleRate,
                                 const std::function<std::complex<double>(double)>& correction)
    : settings_(settings),
      rate_(sampleRate),
      filter_(settings.frequency, sampleRate, correction),
      stepSamples_(std::max<uint64_t>(1, uint64_t(std::llround(sampleRate / 100)))) {
  double rise, fall;
  TimeConstants(settings.time, rise, fall);
  // The exponential average's exact factor for one sample period.
  rise_ = 1 - std::exp(-1 / (sampleRate * rise));
  settleSamples_ = uint64_t(std::llround(5 * rise * sampleRate));
  fall_ = 1 - std::exp(-1 / (sampleRate * fall));
}

double SoundLevelMeter::Db(double meanSquare) const {
  const double floor = 1e-30;
  return 10 * std::log10(std::max(meanSquare, floor) / (settings_.reference * settings_.reference));
}

void SoundLevelMeter::Weighted(const std::vector<double>& samples) {
  for (double x : samples) {
    const double square = x * x;
    // Impulse averages over 35 ms, then holds the highest average and lets it fall with 1.5 s;
    // Fast and Slow have the one average (fall_ is 0 for them).
    average_ += (square - average_) * rise_;
    detector_ = std::max(average_, detector_ * fall_);
    energy_ += square;
    peak_ = std::max(peak_, std::fabs(x));
    ++samples_;
    maxSquare_ = std::max(maxSquare_, detector_);
    secondEnergy_ += square;
    secondMax_ = std::max(secondMax_, detector_);
    if (samples_ % stepSamples_ == 0) {
      // Lmin and the percentiles are read once a step, as a meter's display would; the
      // detector rising from rest in the first five time constants counts for neither.
      history_.push_back(float(Db(detector_)));
      if (samples_ >= settleSamples_) {
        minSquare_ = anyMin_ ? std::min(minSquare_, detector_) : detector_;
        anyMin_ = true;
      }
    }
    if (++secondSamples_ == uint64_t(std::llround(rate_))) {
      seconds_.push_back({double(samples_) / rate_, Db(secondEnergy_ / double(secondSamples_)),
                          Db(detector_), Db(secondMax_)});
      secondEnergy_ = secondMax_ = 0;
      secondSamples_ = 0;
    }
  }
}

void SoundLevelMeter::Add(const double* samples, size_t count) {
  scratch_.clear();
  filter_.Push(samples, count, scratch_);
  Weighted(scratch_);
}

void SoundLevelMeter::Flush() {
  scratch_.clear();
  filter_.Flush(scratch_);
  Weighted(scratch_);
}

namespace {

// The level exceeded for `percent` of the steps.
double Exceeded(std::vector<float> levels, double percent) {
  if (levels.empty()) return 0;
  const size_t index =
      std::min(levels.size() - 1, size_t(double(levels.size()) * (1 - percent / 100)));
  std::nth_element(levels.begin(), levels.begin() + long(index), levels.end());
  return levels[index];
}

}  // namespace

SoundLevelResult SoundLevelMeter::Result() const {
  SoundLevelResult r;
  r.elapsedSec = double(samples_) / rate_;
  if (samples_ == 0) return r;
  r.leq = Db(energy_ / double(samples_));
  r.lmax = Db(maxSquare_);
  r.lmin = Db(anyMin_ ? minSquare_ : detector_);
  r.lpeak = Db(peak_ * peak_);
  r.level = Db(detector_);
  // The percentiles leave out the settling steps as Lmin does, unless that is all there is.
  size_t settle = size_t((settleSamples_ + stepSamples_ - 1) / stepSamples_);
  if (settle >= history_.size()) settle = 0;
  const std::vector<float> settled(history_.begin() + long(settle), history_.end());
  r.l10 = Exceeded(settled, 10);
  r.l50 = Exceeded(settled, 50);
  r.l90 = Exceeded(settled, 90);
  r.seconds = seconds_;
  return r;
}
