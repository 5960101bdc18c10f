// The distortion measurement of a polynomial two-port through the driver, the engine and the
// emulated board, whose memoryless stage bends the frames the board computes ahead: a
// 1/12-octave stepped sine from 20 Hz to 20 kHz and the log sweep, as instrument seconds per
// wall second.
#include <benchmark/benchmark.h>

#include "bench/bench.h"
#include "bench/bench_config.h"
#include "board/board_registers.h"
#include "board/board_startup.h"
#include "board/sample_buffers.h"
#include "board/sine_engine.h"
#include "dsp/numeric.h"
#include "machine/clock.h"
#include "measurements/distortion/distortion_measurement.h"
#include "modules/calibration/sine_analysis.h"
#include "modules/generator/sine_table.h"
#include "platform/platform.h"

namespace {

void Distortion(benchmark::State& state, DistortionMethod method, float sweepSeconds = 0.0f) {
  static DistortionCurve curve;
  double instrumentSeconds = 0.0;
  for (auto _ : state) {
    state.PauseTiming();
    platform::ResetPlatform();
    InitNumeric();
    bench::BenchConfig config;
    bench::ParseBenchWords("mode=network type=polynomial coefficients=1,0.1,0.05,0.02,0.01",
                           config);
    bench::Bench bench(config);
    AllocateSampleBuffers();
    InstallSineServices();
    FillSineWaveTable();
    StartBoard(0);
    SineSampleRate = 51200;
    SetSampleRate(51200);
    DistortionSettings settings;
    settings.startHz = 20.0f;
    settings.stopHz = 20000.0f;
    settings.resolution = 2;
    settings.method = method;
    settings.sweepSeconds = sweepSeconds;
    const uint64_t start = machine::TheClock().NowUs();
    state.ResumeTiming();

    MeasureDistortion(settings, curve);

    state.PauseTiming();
    instrumentSeconds += (machine::TheClock().NowUs() - start) / 1e6;
    state.ResumeTiming();
  }
  // Instrument seconds per wall second: iteration time is what the benchmark measured.
  state.counters["realtime_factor"] =
      benchmark::Counter(instrumentSeconds, benchmark::Counter::kIsRate);
  state.counters["instrument_s"] = instrumentSeconds / double(state.iterations());
  state.counters["points"] = curve.count;
}

void BM_SteppedTwelfthOctave(benchmark::State& state) {
  Distortion(state, DistortionMethod::Stepped);
}
// From 20 Hz: the 1.28 s sweep at 12.8 kHz for the points up to 614 Hz, then the 51.2 kHz one.
void BM_LogSweep(benchmark::State& state) {
  Distortion(state, DistortionMethod::LogSweep);
}
// The 51.2 kHz sweep alone, 0.32 s.
void BM_LogSweepShort(benchmark::State& state) {
  Distortion(state, DistortionMethod::LogSweep, 0.32f);
}
BENCHMARK(BM_SteppedTwelfthOctave)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_LogSweep)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_LogSweepShort)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
