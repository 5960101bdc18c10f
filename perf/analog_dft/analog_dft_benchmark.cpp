// The analogue model's DFTs as a 1/48-octave sweep asks for them: each play-buffer length once,
// falling by 2^(1/48) from 5120 samples to about 500, and for each the forward transform of two
// real buffers and the inverse of two complex ones. The plans of one length never serve another,
// so every length pays its plan, as in the sweep.
#include <benchmark/benchmark.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include "hardware/analog/analog_dft.h"

namespace {

std::vector<size_t> SweepLengths() {
  std::vector<size_t> lengths;
  for (int i = 0;; ++i) {
    const size_t n = size_t(std::lround(5120.0 * std::exp2(-i / 48.0)));
    if (n < 500) break;
    lengths.push_back(n);
  }
  return lengths;
}

void BM_SweepLengths(benchmark::State& state) {
  const std::vector<size_t> lengths = SweepLengths();
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> u(-1, 1);
  std::vector<double> samples(5120);
  for (double& v : samples) v = u(rng);
  std::vector<std::complex<double>> spectrum, both;
  hardware::AnalogDft dft;
  const hardware::VectorUnits units = hardware::ProcessorVectorUnits();
  size_t transforms = 0;
  for (auto _ : state) {
    for (size_t n : lengths) {
      for (int buffer = 0; buffer < 2; ++buffer) {
        dft.RealTransform(samples.data(), n, spectrum, units);
        both.assign(spectrum.begin(), spectrum.end());
        dft.Transform(both, true, units);
        benchmark::DoNotOptimize(both.data());
      }
      transforms += 4;
    }
  }
  state.counters["lengths"] = double(lengths.size());
  state.counters["transforms"] =
      benchmark::Counter(double(transforms), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SweepLengths)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
