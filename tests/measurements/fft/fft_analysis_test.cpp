// The FFT analysis measured on the bench: the generator's sine against its level through every
// window and both arithmetics, the noise against the board's, and the spectrum's file and text.
// The spectrum's figures of synthetic blocks whose tones, offset and noise are known: the peak is
// the tone however close to DC it lies, with its level, frequency and THD; each bin counts once;
// and the converter's offset is neither the peak nor part of it.
#include "measurements/fft/fft_analysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "measurements/bench_fixture.h"
#include "modules/generator/generator_service.h"

namespace {

using test_support::MeasurementModules;

TEST_F(MeasurementModules, SpectrumOfTheGeneratorSineShowsItsLevel) {
  Start("mode=loopback ideal=yes");
  for (uint8_t window : {kWindowHann, kWindowBlackmanHarris, kWindowFlatTop}) {
    for (uint8_t arithmetic : {kFftFloat, kFftFixed}) {
      FftSettings settings;
      settings.window = window;
      settings.arithmetic = arithmetic;
      settings.generatorHz = 1000.0f;
      FftSpectrum s = MeasureSpectrum(settings);
      const std::string what =
          "window " + std::to_string(window) + " fft " + std::to_string(arithmetic);
      const double expectedDbv = 20 * std::log10(GeneratorPeakVolts() / std::sqrt(2.0));
      EXPECT_NEAR(expectedDbv, -3.01, 0.01);
      EXPECT_NEAR(SpectrumLevel(s.fundamentalVolts, false, 0), expectedDbv, 0.1) << what;
      EXPECT_NEAR(s.peakHz, 1000.0, 0.5) << what;
      // 16-bit arithmetic leaves spurs of its own rounding; float leaves none to speak of.
      EXPECT_LT(s.thdPercent, arithmetic == kFftFloat ? 0.001 : 0.2) << what;
    }
  }
  // Between bins a flat top still reads the level: 1003 Hz with 3.125 Hz bins.
  FftSettings between;
  between.window = kWindowFlatTop;
  between.generatorHz = 1001.6f;
  FftSpectrum s = MeasureSpectrum(between);
  EXPECT_NEAR(SpectrumLevel(s.fundamentalVolts, false, 0), -3.01, 0.1);
  // dB SPL through a sensitivity of 94 dB SPL per volt.
  EXPECT_NEAR(SpectrumLevel(s.fundamentalVolts, true, 94.0f), 90.99, 0.1);
}

TEST_F(MeasurementModules, NoiseOfTheSpectrumIsTheBoardsNoise) {
  Start("mode=loopback");
  FftSettings settings;
  settings.window = kWindowHann;
  settings.averages = 4;
  FftSpectrum s = MeasureSpectrum(settings);
  // The front end's noise at the range the analysis chose, and the rounding to whole codes.
  const double codesPerVolt = 1.0 / VoltsPerCode();
  const double noiseCodes = Front().NoiseCodes(codesPerVolt);
  const double predictedCodes = std::sqrt(noiseCodes * noiseCodes + 1.0 / 12.0);
  EXPECT_NEAR(s.noiseVolts * codesPerVolt, predictedCodes, 0.1 * predictedCodes)
      << "range " << InputRange;
  // The level of an uncalibrated board is off by its own output and input errors only.
  EXPECT_NEAR(SpectrumLevel(s.fundamentalVolts, false, 0), -3.01, 0.7);
}

TEST_F(MeasurementModules, SpectrumFilesAndTextKeepWhatWasMeasured) {
  Start("mode=loopback ideal=yes");
  FftSettings settings;
  settings.size = 4096;
  settings.window = kWindowFlatTop;
  FftSpectrum s = MeasureSpectrum(settings);
  ASSERT_EQ(s.rmsVolts.size(), 2049u);
  ASSERT_TRUE(SaveSpectrumFile("S.FFT", settings, s));
  FftSettings readSettings;
  FftSpectrum read;
  std::string why;
  ASSERT_TRUE(LoadSpectrumFile("S.FFT", readSettings, read, why)) << why;
  EXPECT_EQ(read.rmsVolts, s.rmsVolts);
  EXPECT_EQ(readSettings.size, 4096);
  EXPECT_EQ(readSettings.window, kWindowFlatTop);
  EXPECT_FLOAT_EQ(read.peakHz, s.peakHz);
  const std::string text = SpectrumText(s, false, 0);
  EXPECT_EQ(text.rfind("* VARO FFT analysis, 4096 points at 51200 Hz\r\n", 0), 0u);
  EXPECT_NE(text.find("\r\n12.500 "), std::string::npos) << "bin 1 at 12.5 Hz";
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(dos::ReadFile("S.FFT", bytes));
  bytes[0] = 'X';
  ASSERT_TRUE(dos::WriteFile("X.FFT", bytes.data(), uint32_t(bytes.size())));
  EXPECT_FALSE(LoadSpectrumFile("X.FFT", readSettings, read, why));
  EXPECT_EQ(why, "is not a spectrum file");
}

}  // namespace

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
