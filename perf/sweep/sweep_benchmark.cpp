// A full 1/48-octave impedance sweep of the default woofer at the Slow setting, through the
// driver, the engine and the emulated board: how many seconds of instrument time pass per second
// of wall time.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/bench.h"
#include "bench/bench_config.h"
#include "board/board_registers.h"
#include "board/board_startup.h"
#include "board/sample_buffers.h"
#include "board/sine_engine.h"
#include "dsp/numeric.h"
#include "impedance/impedance_modes.h"
#include "impedance/impedance_settings.h"
#include "machine/clock.h"
#include "modules/calibration/sine_analysis.h"
#include "modules/generator/sine_table.h"
#include "platform/platform.h"

namespace {

void BM_WooferSweepSlow(benchmark::State& state) {
  static ImpedanceCurve curve;
  double instrumentSeconds = 0.0;
  int points = 0;
  for (auto _ : state) {
    state.PauseTiming();
    platform::ResetPlatform();
    InitNumeric();
    bench::Bench bench;  // the default woofer, internal wiring, default board
    AllocateSampleBuffers();
    InstallSineServices();
    FillSineWaveTable();
    StartBoard(0);
    SetSampleRate(51200);
    const uint64_t start = machine::TheClock().NowUs();
    state.ResumeTiming();

    SweepImpedance(curve, kImpedanceInternal, 10.0f, 20000.0f, ResolutionStepRatio(4), 2, 1000.0f);

    state.PauseTiming();
    instrumentSeconds += (machine::TheClock().NowUs() - start) / 1e6;
    points = 0;
    while (points < kCurvePoints && curve[points].Frequency != 0.0f) ++points;
    state.ResumeTiming();
  }
  // Instrument seconds per wall second: iteration time is what the benchmark measured.
  state.counters["realtime_factor"] =
      benchmark::Counter(instrumentSeconds, benchmark::Counter::kIsRate);
  state.counters["points"] = points;
}
BENCHMARK(BM_WooferSweepSlow)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// A lightly damped driver (Fs 19 Hz, Qms 8) at the default 1/12 octave and Slow, in each wiring
// (the range's argument: 0 internal, 1 constant current, 2 constant voltage), with the settling
// check off (second argument 0) and on (1): the check's price in wall time.
void BM_LightlyDampedSweep(benchmark::State& state) {
  static ImpedanceCurve curve;
  const auto mode = static_cast<uint8_t>(state.range(0));
  static constexpr const char* kWirings[] = {"internal", "constant-current", "constant-voltage"};
  static constexpr float kReference[] = {1000.0f, 1000.0f, 1.0f};
  double instrumentSeconds = 0.0;
  for (auto _ : state) {
    state.PauseTiming();
    platform::ResetPlatform();
    InitNumeric();
    bench::BenchConfig config;
    bench::ParseBenchWords(std::string("kind=speaker Fs=19 Qms=8 wiring.mode=") + kWirings[mode],
                           config);
    bench::Bench bench(config);
    AllocateSampleBuffers();
    InstallSineServices();
    FillSineWaveTable();
    StartBoard(0);
    SetSampleRate(51200);
    ImpSettle = state.range(1) ? kNewSetupSettle : kSettleOff;
    const uint64_t start = machine::TheClock().NowUs();
    state.ResumeTiming();

    SweepImpedance(curve, mode, 10.0f, 20000.0f, ResolutionStepRatio(2), 2, kReference[mode]);

    state.PauseTiming();
    instrumentSeconds += (machine::TheClock().NowUs() - start) / 1e6;
    ImpSettle = kSettleOff;
    state.ResumeTiming();
  }
  state.counters["instrument_s"] =
      benchmark::Counter(instrumentSeconds, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_LightlyDampedSweep)
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime();

}  // namespace
