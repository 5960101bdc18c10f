#include "bench/sound_field.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <random>

namespace bench {

namespace {

using Complex = std::complex<double>;

// In place, n a power of two; the inverse transform (positive exponent), unscaled.
void InverseTransform(std::vector<Complex>& x) {
  const size_t n = x.size();
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(x[i], x[j]);
  }
  for (size_t len = 2; len <= n; len <<= 1) {
    const double angle = 2 * std::numbers::pi / double(len);
    for (size_t start = 0; start < n; start += len)
      for (size_t k = 0; k < len / 2; ++k) {
        const Complex w = std::polar(1.0, angle * double(k));
        const Complex a = x[start + k], b = x[start + k + len / 2] * w;
        x[start + k] = a + b;
        x[start + k + len / 2] = a - b;
      }
  }
}

// A uniform draw in [0, 1) from the generator's bits alone, the same on every library.
double Uniform(std::mt19937& random) {
  return double(random() >> 8) * 0x1p-24;
}

}  // namespace

double FieldVolts(double levelDb, double mvPerPa) {
  return kReferencePascal * std::pow(10.0, levelDb / 20.0) * mvPerPa * 1e-3;
}

void SoundField::Configure(const FieldConfig& config) {
  config_ = config;
  noiseRate_ = 0;
  noise_.clear();
}

const std::vector<double>& SoundField::NoiseAt(uint32_t rate) const {
  if (noiseRate_ == rate && !noise_.empty()) return noise_;
  // Every bin of the band at one magnitude (white) or falling 3 dB an octave (pink), at a phase
  // drawn from the seed; the inverse transform is one period of the noise.
  const size_t n = kFieldNoiseFrames;
  const double binHz = double(rate) / double(n);
  const double top = std::min(kFieldHighestHz, 0.45 * rate);
  std::vector<Complex> bins(n);
  std::mt19937 random(config_.seed);
  for (size_t k = 1; k < n / 2; ++k) {
    const double phase = 2 * std::numbers::pi * Uniform(random);
    const double hz = binHz * double(k);
    if (hz < kFieldLowestHz || hz > top) continue;
    const double magnitude = config_.kind == FieldKind::Pink ? 1.0 / std::sqrt(hz) : 1.0;
    bins[k] = std::polar(magnitude, phase);
    bins[n - k] = std::conj(bins[k]);
  }
  InverseTransform(bins);
  double power = 0;
  for (const Complex& v : bins) power += v.real() * v.real();
  const double scale = FieldVolts(config_.level, config_.sensitivity) /
                       std::sqrt(std::max(power / double(n), 1e-300));
  noise_.resize(n);
  noisePeak_ = 0;
  for (size_t i = 0; i < n; ++i) {
    noise_[i] = bins[i].real() * scale;
    noisePeak_ = std::max(noisePeak_, std::fabs(noise_[i]));
  }
  noiseRate_ = rate;
  return noise_;
}

double SoundField::VoltsAt(double atSec, uint32_t rate) const {
  const double amplitude = std::sqrt(2.0) * FieldVolts(config_.level, config_.sensitivity);
  const double omega = 2 * std::numbers::pi * config_.frequency;
  switch (config_.kind) {
    case FieldKind::Tone:
      return amplitude * std::sin(omega * atSec);
    case FieldKind::Burst: {
      // Each burst starts at a zero crossing of its own tone.
      const double since = std::fmod(atSec, config_.periodMs * 1e-3);
      return since < config_.burstMs * 1e-3 ? amplitude * std::sin(omega * since) : 0.0;
    }
    case FieldKind::Pink:
    case FieldKind::White: {
      const std::vector<double>& noise = NoiseAt(rate);
      const long long frame = std::llround(atSec * double(rate));
      const long long n = static_cast<long long>(noise.size());
      return noise[size_t(((frame % n) + n) % n)];
    }
  }
  return 0.0;
}

double SoundField::PeakVolts(uint32_t rate) const {
  if (config_.kind == FieldKind::Tone || config_.kind == FieldKind::Burst)
    return std::sqrt(2.0) * FieldVolts(config_.level, config_.sensitivity);
  NoiseAt(rate);
  return noisePeak_;
}

}  // namespace bench
