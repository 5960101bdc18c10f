// The room measurements' arithmetic: the RTA's banding of a 16384-point block at each fraction,
// and the sound level meter per second of signal. realtime_factor is signal time per second of
// work: the RTA must keep above 50 at 1/24 octave.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "measurements/leq/sound_level_meter.h"
#include "measurements/rta/rta_analysis.h"

namespace {

constexpr double kRate = 48000;

std::vector<double> Noise(size_t n) {
  std::mt19937 random(3);
  std::normal_distribution<double> g;
  std::vector<double> v(n);
  for (double& x : v) x = 0.01 * g(random);
  return v;
}

void BM_RtaBlock16384(benchmark::State& state) {
  const int fraction = int(state.range(0));
  RtaAnalyzer rta({fraction, 8, RtaAveraging::Exponential}, kRate, 16384, false);
  const std::vector<double> block = Noise(16384);
  for (auto _ : state) {
    rta.Add(block.data());
    benchmark::DoNotOptimize(rta.Average().data());
  }
  state.counters["bands"] = double(rta.Bands().size());
  state.counters["realtime_factor"] =
      benchmark::Counter(16384 / kRate * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RtaBlock16384)->Arg(1)->Arg(3)->Arg(12)->Arg(24)->Unit(benchmark::kMicrosecond);

void BM_SoundLevelMeterSecond(benchmark::State& state) {
  const auto weighting = FrequencyWeighting(state.range(0));
  SoundLevelMeter meter({weighting, TimeWeighting::Fast}, kRate);
  const std::vector<double> second = Noise(size_t(kRate));
  for (auto _ : state) {
    meter.Add(second.data(), second.size());
    benchmark::DoNotOptimize(meter.History().data());
  }
  state.counters["realtime_factor"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SoundLevelMeterSecond)
    ->Arg(int(FrequencyWeighting::A))
    ->Arg(int(FrequencyWeighting::Z))
    ->Unit(benchmark::kMillisecond);

}  // namespace
