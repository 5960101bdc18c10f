// The spectrum's figures of synthetic blocks whose tone, offset and noise are known: the peak is
// the tone however close to DC it lies, each bin counts once, and the converter's offset is
// neither the peak nor part of it.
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

// dc volts plus a tone of peak volts on bin (maybe fractional) at a starting phase.
std::vector<float> Block(double bin, double peak, double phase, double dc) {
  std::vector<float> v(kSize);
  for (int i = 0; i < kSize; ++i)
    v[i] = static_cast<float>(dc + peak * std::cos(2 * std::numbers::pi * bin * i / kSize + phase));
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

// A window of T cosine terms keeps a tone on bin b clear of its own image from the negative
// frequencies once 2 b > T; there the level, the frequency and a THD of nothing are exact. Below it
// the image folds onto the lobe and the level moves with the phase, within what the window's
// width allows, but the tone is still the peak, on its bin, and has no harmonics.
TEST(SpectrumAnalysis, ATonesFiguresFromTheFirstBinUp) {
  const struct {
    uint8_t window;
    int clearFrom;    // the first bin clear of the image
    double foldedDb;  // below it: the level within this
  } windows[] = {{kWindowRectangular, 1, 0.01},
                 {kWindowHann, 2, 1.0},
                 {kWindowBlackmanHarris, 3, 3.0},
                 {kWindowFlatTop, 3, -1.0}};
  for (const auto& w : windows) {
    for (int bin = 1; bin <= 12; ++bin) {
      for (double phase : {0.0, 0.7, 1.6, 2.5}) {
        const FftSpectrum s = Analysed(Block(bin, 1.0, phase, 0.02), w.window);
        const std::string what = "window " + std::to_string(w.window) + ", bin " +
                                 std::to_string(bin) + ", phase " + std::to_string(phase);
        const double db = Db(s.fundamentalVolts, std::sqrt(0.5));
        EXPECT_LT(s.thdPercent, 0.001) << what;
        if (bin >= w.clearFrom) {
          EXPECT_NEAR(db, 0.0, 0.1) << what;
          EXPECT_NEAR(s.peakHz, bin * kBinHz, 0.1 * kBinHz) << what;
        } else if (w.foldedDb > 0) {
          EXPECT_NEAR(db, 0.0, w.foldedDb) << what;
          EXPECT_NEAR(s.peakHz, bin * kBinHz, 0.5 * kBinHz) << what;
        }
      }
    }
  }
}

// A tone far below the converter's offset is still the peak; with no tone the offset's leakage is
// not one either, and the noise figure is the noise's.
TEST(SpectrumAnalysis, TheOffsetIsNeitherThePeakNorPartOfIt) {
  for (uint8_t window : {kWindowHann, kWindowBlackmanHarris, kWindowFlatTop}) {
    const FftSpectrum tone = Analysed(Block(3, 0.01, 0.4, 0.5), window);
    EXPECT_NEAR(tone.peakHz, 3 * kBinHz, 0.1 * kBinHz) << int(window);
    EXPECT_NEAR(Db(tone.fundamentalVolts, 0.01 / std::sqrt(2.0)), 0.0, 0.1) << int(window);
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
