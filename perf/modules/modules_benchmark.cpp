// What the measurement modules cost on the emulated board: one oscilloscope capture and its
// drawing, an FFT analysis of 16384 points averaged over four blocks (capture and analysis, and
// the analysis of one block alone), and a frequency response sweep. Where the board's time
// means something, "realtime_factor" is seconds of instrument time per second of wall time:
// above 1 the emulation keeps ahead of the instrument it stands for.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "bench/bench.h"
#include "bench/bench_config.h"
#include "board/board_registers.h"
#include "board/board_startup.h"
#include "board/level_calibration.h"
#include "board/sample_buffers.h"
#include "board/sine_engine.h"
#include "dsp/numeric.h"
#include "machine/clock.h"
#include "measurements/fft/fft_analysis.h"
#include "measurements/response/frequency_response.h"
#include "measurements/scope/oscilloscope.h"
#include "modules/calibration/sine_analysis.h"
#include "modules/generator/generator_service.h"
#include "modules/generator/sine_table.h"
#include "platform/graphics.h"
#include "platform/platform.h"

namespace {

// A fresh PC with the board started on the named bench.
std::unique_ptr<bench::Bench> StartBench(const char* words) {
  platform::ResetPlatform();
  gfx::InitGraph();
  InitNumeric();
  ResetLevelTables();
  bench::BenchConfig config;
  bench::ParseBenchWords(words, config);
  auto rig = std::make_unique<bench::Bench>(config);
  AllocateSampleBuffers();
  InstallSineServices();
  FillSineWaveTable();
  NoBoard = false;
  SetBoardBase(kPrimaryBoardBase);
  StartBoard(0);
  SineSampleRate = 51200;
  SetSampleRate(51200);
  OutputLevelDb = 0.0f;
  SetOutputLevel(0.0f);
  return rig;
}

double InstrumentSeconds(uint64_t fromUs) {
  return (machine::TheClock().NowUs() - fromUs) / 1e6;
}

// The scope at 0.5 ms/div on the looped-back 1 kHz sine: capture both inputs, find the
// trigger, draw the grid and both traces.
void BM_ScopeCaptureAndDraw(benchmark::State& state) {
  const auto rig = StartBench("mode=loopback ideal=yes");
  ScopeSettings settings;
  settings.secondsPerDivision = 0.0005f;
  settings.singleShot = true;
  double instrument = 0.0;
  for (auto _ : state) {
    const uint64_t start = machine::TheClock().NowUs();
    const ScopeTrace trace = CaptureScope(settings);
    instrument += InstrumentSeconds(start);
    DrawOscilloscopeScreen(settings, trace);
    benchmark::DoNotOptimize(gfx::Framebuffer()[0]);
  }
  StopGeneratorSine();
  state.counters["realtime_factor"] = benchmark::Counter(instrument, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ScopeCaptureAndDraw)->Unit(benchmark::kMillisecond)->UseRealTime();

// Capture and analysis as the module's Go does them: the generator's 1 kHz, 16384 points,
// Blackman-Harris, four blocks averaged in power.
void BM_FftMeasure16384Averaged(benchmark::State& state) {
  const auto rig = StartBench("mode=loopback");
  FftSettings settings;
  settings.size = 16384;
  settings.averages = 4;
  settings.arithmetic = static_cast<uint8_t>(state.range(0));
  double instrument = 0.0;
  float thd = 0.0f;
  for (auto _ : state) {
    const uint64_t start = machine::TheClock().NowUs();
    const FftSpectrum s = MeasureSpectrum(settings);
    instrument += InstrumentSeconds(start);
    thd = s.thdPercent;
  }
  state.SetLabel(settings.arithmetic == kFftFixed ? "fixed" : "float");
  state.counters["realtime_factor"] = benchmark::Counter(instrument, benchmark::Counter::kIsRate);
  state.counters["thd_percent"] = thd;
}
BENCHMARK(BM_FftMeasure16384Averaged)
    ->Arg(kFftFloat)
    ->Arg(kFftFixed)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The analysis of one 16384-point block alone (window, FFT, bins to RMS volts): against the
// 0.32 s such a block takes to arrive at 51200 Hz.
void BM_BlockSpectrum16384(benchmark::State& state) {
  const uint8_t arithmetic = static_cast<uint8_t>(state.range(0));
  std::vector<float> volts(16384);
  for (size_t i = 0; i < volts.size(); ++i)
    volts[i] = 0.7f * static_cast<float>(std::sin(2 * std::numbers::pi * 1000.0 * i / 51200.0));
  for (auto _ : state)
    benchmark::DoNotOptimize(BlockSpectrum(volts, kWindowBlackmanHarris, arithmetic));
  state.SetLabel(arithmetic == kFftFixed ? "fixed" : "float");
  state.counters["realtime_factor"] = benchmark::Counter(
      16384.0 / 51200.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BlockSpectrum16384)->Arg(kFftFloat)->Arg(kFftFixed)->Unit(benchmark::kMicrosecond);

// One frequency response sweep of the bench's second-order low-pass, 1/12 octave from 20 Hz to
// 20 kHz at the Slow setting: A, then the generator on B.
void BM_ResponseSweepLowPass(benchmark::State& state) {
  const auto rig = StartBench("mode=network type=lowpass2");
  static ImpedanceCurve curve;
  ResponseSettings settings;
  double instrument = 0.0;
  int points = 0;
  for (auto _ : state) {
    const uint64_t start = machine::TheClock().NowUs();
    SweepFrequencyResponse(curve, settings);
    instrument += InstrumentSeconds(start);
  }
  while (points < kCurvePoints && curve[points].Frequency != 0.0f) ++points;
  state.counters["realtime_factor"] = benchmark::Counter(instrument, benchmark::Counter::kIsRate);
  state.counters["points"] = points;
}
BENCHMARK(BM_ResponseSweepLowPass)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
