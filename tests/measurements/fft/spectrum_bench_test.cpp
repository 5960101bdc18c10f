// The FFT analysis through the whole stack: the generator's sine looped back on an ideal board,
// captured and analysed, in the lowest bins of the smallest block as well as far above them.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "bench/bench.h"
#include "bench/bench_config.h"
#include "board/board_registers.h"
#include "board/board_startup.h"
#include "board/level_calibration.h"
#include "board/sample_buffers.h"
#include "board/sine_engine.h"
#include "dsp/numeric.h"
#include "measurements/fft/fft_analysis.h"
#include "modules/calibration/sine_analysis.h"
#include "modules/generator/generator_service.h"
#include "modules/generator/sine_table.h"
#include "platform/platform.h"

namespace {

void StartLoopback() {
  platform::ResetPlatform();
  InitNumeric();
  ResetLevelTables();
  bench::BenchConfig config;
  ASSERT_TRUE(bench::ParseBenchWords("wiring.mode=loopback board.ideal=yes", config).empty());
  static std::unique_ptr<bench::Bench> bench;
  bench = std::make_unique<bench::Bench>(config);
  ASSERT_TRUE(AllocateSampleBuffers());
  InstallSineServices();
  FillSineWaveTable();
  StartBoard(0);
  ASSERT_FALSE(NoBoard);
  SineSampleRate = 51200;
  SetSampleRate(51200);
}

TEST(FftAnalysisOnTheBench, TheGeneratorsSineFromTheFirstBinUp) {
  ASSERT_NO_FATAL_FAILURE(StartLoopback());
  OutputLevelDb = 0.0f;
  SetOutputLevel(0.0f);
  const double expectedDbv = 20 * std::log10(GeneratorPeakVolts() / std::sqrt(2.0));
  // 50 Hz bins at 1024 points: the tone on bin 1, 2 and 20.
  for (float hz : {50.0f, 100.0f, 1000.0f}) {
    for (uint8_t window :
         {kWindowRectangular, kWindowHann, kWindowBlackmanHarris, kWindowFlatTop}) {
      FftSettings settings;
      settings.size = 1024;
      settings.window = window;
      settings.generatorHz = hz;
      settings.averages = 2;
      const FftSpectrum s = MeasureSpectrum(settings);
      const std::string what = std::to_string(hz) + " Hz, window " + std::to_string(window);
      EXPECT_NEAR(s.peakHz, hz, 0.5) << what;
      EXPECT_NEAR(SpectrumLevel(s.fundamentalVolts, false, 0), expectedDbv, 0.02) << what;
      EXPECT_LT(s.thdPercent, 0.01) << what;
    }
  }
}

// The input range follows the level down the whole ladder, across steps of the ladder wider
// than the window the ranging aims for, and the block read is always of the range it is scaled by.
TEST(FftAnalysisOnTheBench, EveryGeneratorLevelReadsAsItIs) {
  ASSERT_NO_FATAL_FAILURE(StartLoopback());
  for (float level = 0.0f; level >= -60.0f; level -= 1.5f) {
    OutputLevelDb = level;
    SetOutputLevel(level);
    FftSettings settings;
    settings.size = 1024;
    settings.window = kWindowFlatTop;
    settings.generatorHz = 1000.0f;
    const FftSpectrum s = MeasureSpectrum(settings);
    const double expectedDbv = 20 * std::log10(GeneratorPeakVolts() / std::sqrt(2.0));
    EXPECT_NEAR(SpectrumLevel(s.fundamentalVolts, false, 0), expectedDbv, 0.05)
        << "level " << level << " dB, range " << InputRange;
  }
}

}  // namespace
