// The loudspeaker stepped through time: what one second of signal at 48 kHz costs, for the
// linear driver forced into the time domain and for one with all its polynomials at work, driven
// hard (a 40 Hz sine of several millimetres) in the acoustic path; the driver alone, and through
// the analogue path that gathers its windows from the generator's block.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "bench/bench.h"
#include "bench/bench_config.h"
#include "bench/large_signal_driver.h"
#include "hardware/analog/analog_path.h"
#include "platform/platform.h"

namespace {

constexpr uint32_t kRate = 48000;

void RunSecond(benchmark::State& state, const char* words) {
  bench::BenchConfig config;
  bench::ParseBenchWords(words, config);
  bench::LargeSignalDriver driver;
  driver.Wire(config.device, config.wiring.mode, config.wiring, config.acoustic);
  driver.Start(kRate);
  // The generator's samples, with room for the window on either side.
  const int half = driver.HalfWindow();
  std::vector<double> volts(kRate + 2 * size_t(half));
  for (size_t k = 0; k < volts.size(); ++k)
    volts[k] = 0.5 * std::sin(2 * std::numbers::pi * 40.0 * double(k) / kRate);
  double sink = 0.0;
  for (auto _ : state) {
    for (uint32_t k = 0; k < kRate; ++k) sink += driver.Step(&volts[k])[0];
    benchmark::DoNotOptimize(sink);
  }
  state.counters["signal_s_per_s"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_LinearDriverSecond(benchmark::State& state) {
  RunSecond(state, "wiring.mode=acoustic time_domain=yes");
}
void BM_NonlinearDriverSecond(benchmark::State& state) {
  RunSecond(state,
            "wiring.mode=acoustic Bl1=-178 Bl2=-1.3e5 Kms1=4.1e4 Kms2=5.1e7 Le1=-0.0225 Le2=-2.8");
}
// The same second as the board asks for it: frame by frame from a playing block of 1200 samples.
void BM_NonlinearPathSecond(benchmark::State& state) {
  platform::ResetPlatform();
  bench::BenchConfig config;
  bench::ParseBenchWords(
      "wiring.mode=acoustic board.base=none Bl1=-178 Bl2=-1.3e5 Kms1=4.1e4 Kms2=5.1e7 "
      "Le1=-0.0225 Le2=-2.8",
      config);
  bench::Bench bench(config);
  hardware::AnalogPath path;
  path.SetSampleRate(kRate);
  path.SetLoad(&bench);
  hardware::Stimulus s;
  s.block.resize(1200);
  for (size_t k = 0; k < s.block.size(); ++k)
    s.block[k] = int16_t(std::lround(20000 * std::sin(2 * std::numbers::pi * double(k) / 1200)));
  s.voltsPerCode = 0.5 / 20000;
  s.silent = false;
  path.Switch(std::move(s), 0.0, 0.0);
  path.Restart(0.0);
  double sink = 0.0;
  uint64_t frame = 0;
  for (auto _ : state) {
    for (uint32_t k = 0; k < kRate; ++k) sink += path.Frame(double(frame++) / kRate)[0];
    benchmark::DoNotOptimize(sink);
  }
  state.counters["signal_s_per_s"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_LinearDriverSecond)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NonlinearDriverSecond)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NonlinearPathSecond)->Unit(benchmark::kMillisecond);

}  // namespace
