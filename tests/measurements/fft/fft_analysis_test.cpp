// The FFT analysis measured on the bench: the generator's sine against its level through every
// window and both arithmetics, the noise against the board's, and the spectrum's file and text.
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
constexpr double kPi = std::numbers::pi;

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
