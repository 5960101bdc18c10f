// The spectrum's figures of synthetic blocks whose tones, offset and noise are known: the peak is
// the tone however close to DC it lies, with its level, frequency and THD; each bin counts once;
// and the converter's offset is neither the peak nor part of it.
#include "measurements/fft/fft_analysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr int kSize = 1024;
constexpr uint16_t kRate = 51200;  // 50 Hz bins
constexpr double kBinHz = double(kRate) / kSize;

struct Tone {
  double bin;  // may be fractional
  double peakVolts;
  double phase;
};

std::vector<float> Block(const std::vector<Tone>& tones, double dc) {
  std::vector<float> v(kSize);
  for (int i = 0; i < kSize; ++i) {
    double x = dc;
    for (const Tone& t : tones)
      x += t.peakVolts * std::cos(2 * std::numbers::pi * t.bin * i / kSize + t.phase);
    v[i] = static_cast<float>(x);
  }
  return v;
}

FftSpectrum Analysed(const std::vector<float>& block, uint8_t window) {
  SpectrumAverage average(window, kFftFloat);
  average.Add(block);
  FftSpectrum s;
  s.sampleRate = kRate;
  s.size = kSize;
  average.Finish(s);
  return s;
}

double Db(double volts, double reference) {
  return 20.0 * std::log10(volts / reference);
}

const uint8_t kWindows[] = {kWindowRectangular, kWindowHann, kWindowBlackmanHarris, kWindowFlatTop};

// A pure tone on any bin from the first up, and between bins where the lobes of a tone near DC
// overlap its image from the negative frequencies: level, frequency and a THD of nothing, for
// every window and starting phase.
TEST(SpectrumAnalysis, ATonesFiguresFromTheFirstBinUp) {
  const double bins[] = {1, 1.3, 1.5, 2, 2.5, 3, 3.7, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  for (uint8_t window : kWindows) {
    for (double bin : bins) {
      // Off its bin a rectangular window leaks into every other, harmonics' too, once the fit no
      // longer reads the tone (above two bins).
      if (window == kWindowRectangular && bin > 2 && bin != std::floor(bin)) continue;
      for (double phase : {0.0, 0.7, 1.6, 2.5}) {
        const FftSpectrum s = Analysed(Block({{bin, 1.0, phase}}, 0.02), window);
        const std::string what = "window " + std::to_string(window) + ", bin " +
                                 std::to_string(bin) + ", phase " + std::to_string(phase);
        EXPECT_NEAR(Db(s.fundamentalVolts, std::sqrt(0.5)), 0.0, 0.02) << what;
        EXPECT_NEAR(s.peakHz, bin * kBinHz, 0.02 * kBinHz) << what;
        EXPECT_LT(s.thdPercent, 0.001) << what;
      }
    }
  }
}

// Near DC the harmonics' lobes lie on the fundamental's; the figures still hold each apart. With
// a single period in the block the second harmonic pulls the frequency a little, and the level
// and THD with it.
TEST(SpectrumAnalysis, HarmonicsOfATone) {
  const struct {
    double bin;
    double levelDb;  // within
    double thd;      // percent, within
  } cases[] = {
      {1, 0.1, 0.05}, {2, 0.02, 0.01}, {3, 0.02, 0.01}, {2.4, 0.02, 0.01}, {20, 0.02, 0.01}};
  for (uint8_t window : kWindows) {
    for (const auto& c : cases) {
      // 1 % of second and 0.5 % of third harmonic.
      const std::vector<Tone> tones = {
          {c.bin, 1.0, 0.3}, {2 * c.bin, 0.01, 1.1}, {3 * c.bin, 0.005, 2.0}};
      if (window == kWindowRectangular && c.bin != std::floor(c.bin) && c.bin > 2) continue;
      const FftSpectrum s = Analysed(Block(tones, 0.0), window);
      const std::string what =
          "window " + std::to_string(window) + ", bin " + std::to_string(c.bin);
      EXPECT_NEAR(s.thdPercent, std::hypot(1.0, 0.5), c.thd) << what;
      EXPECT_NEAR(Db(s.fundamentalVolts, std::sqrt(0.5)), 0.0, c.levelDb) << what;
    }
  }
}

// A tone far below the converter's offset is still the peak; with no tone the offset's leakage is
// not one either, and the noise figure is the noise's.
TEST(SpectrumAnalysis, TheOffsetIsNeitherThePeakNorPartOfIt) {
  for (uint8_t window : kWindows) {
    const FftSpectrum tone = Analysed(Block({{3, 0.01, 0.4}}, 0.5), window);
    EXPECT_NEAR(tone.peakHz, 3 * kBinHz, 0.02 * kBinHz) << int(window);
    EXPECT_NEAR(Db(tone.fundamentalVolts, 0.01 / std::sqrt(2.0)), 0.0, 0.02) << int(window);
    EXPECT_LT(tone.thdPercent, 0.01) << int(window);

    std::vector<float> silent(kSize);
    uint32_t state = 12345;
    double square = 0;
    for (float& v : silent) {
      state = state * 1664525u + 1013904223u;
      const double noise = 1e-4 * ((state >> 8) / double(1u << 24) - 0.5);
      square += noise * noise;
      v = static_cast<float>(0.5 + noise);
    }
    const FftSpectrum s = Analysed(silent, window);
    const double noiseRms = std::sqrt(square / kSize);
    EXPECT_LT(s.fundamentalVolts, 10 * noiseRms) << int(window) << ": " << s.peakHz << " Hz";
    EXPECT_NEAR(s.noiseVolts, noiseRms, 0.2 * noiseRms) << int(window);
  }
}

}  // namespace
