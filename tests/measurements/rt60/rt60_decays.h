#pragma once
// Impulse responses of known decay for the reverberation tests: white noise under an envelope
// exp(-6.91 t / T60) after a unit direct sound, with a background of white noise of its own; and
// the exact decay of one sinusoid at every third-octave centre under that envelope, whose bands
// hold no randomness at all.
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace rt60_testing {

struct Decay {
  double rate = 48000.0;
  double seconds = 3.0;
  double t60 = 1.0;
  double noiseDb = -200.0;  // background re the decay's start, dB; far below: none
  uint32_t seed = 7;
};

inline std::vector<double> DecayingNoise(const Decay& d) {
  std::mt19937 gen(d.seed);
  std::normal_distribution<double> normal(0.0, 1.0);
  const size_t n = size_t(d.seconds * d.rate);
  const size_t start = size_t(0.01 * d.rate);
  std::vector<double> h(n, 0.0);
  const double noise = std::pow(10.0, d.noiseDb / 20.0);
  for (size_t i = 0; i < n; ++i) {
    const double t = double(i - start) / d.rate;
    const double envelope = i >= start ? std::exp(-6.907755278982137 * t / d.t60) : 0.0;
    h[i] = 0.1 * (envelope * normal(gen) + noise * normal(gen));
  }
  h[start] += 1.0;
  return h;
}

// Sinusoids at 1000 x 10^(k / 10) Hz below 0.45 of the rate, unit amplitude, phases spread by the
// golden angle, all under exp(-6.91 t / T60) from t = 0.
inline std::vector<double> DecayingModes(double rate, double seconds, double t60) {
  const size_t n = size_t(seconds * rate);
  std::vector<double> h(n, 0.0);
  for (int k = -17; 1000 * std::pow(10.0, k / 10.0) < 0.45 * rate; ++k) {
    const double w = 2 * 3.141592653589793 * 1000 * std::pow(10.0, k / 10.0) / rate;
    for (size_t i = 0; i < n; ++i)
      h[i] += std::exp(-6.907755278982137 * double(i) / rate / t60) *
              std::sin(w * double(i) + 2.399963229728653 * k);
  }
  return h;
}

}  // namespace rt60_testing
