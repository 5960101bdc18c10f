// The reverberation analysis of a 3 s impulse response (the bench room's tail at 48 kHz, 144000
// samples) in octave and in third-octave bands: band filters, Lundeby's iteration, Schroeder's
// integral, the fits and the energy ratios. The goal is under 50 ms for either. And the bench's
// making of a room's response at a rate, which the board waits for on the room's first block.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/room.h"
#include "measurements/rt60/rt60_analysis.h"

namespace {

std::vector<double> ThreeSeconds() {
  bench::RoomConfig room;
  room.t60 = {1.2, 1.0, 0.9, 0.8, 0.7, 0.6};
  std::vector<double> h = bench::RoomResponse(room, 48000);
  h.resize(3 * 48000, 0.0);
  return h;
}

void Analysis(benchmark::State& state, Rt60Bands bands) {
  const std::vector<double> h = ThreeSeconds();
  size_t count = 0;
  for (auto _ : state) {
    const Rt60Result r = AnalyseRt60(h, 48000, bands);
    count = r.band.size();
    benchmark::DoNotOptimize(r.band.data());
  }
  state.counters["bands"] = double(count);
}

void BM_Rt60Octave(benchmark::State& state) {
  Analysis(state, Rt60Bands::Octave);
}
void BM_Rt60Third(benchmark::State& state) {
  Analysis(state, Rt60Bands::Third);
}
BENCHMARK(BM_Rt60Octave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rt60Third)->Unit(benchmark::kMillisecond);

void BM_RoomResponse(benchmark::State& state) {
  bench::RoomConfig room;
  for (auto _ : state)
    benchmark::DoNotOptimize(bench::RoomResponse(room, uint32_t(state.range(0))).data());
}
BENCHMARK(BM_RoomResponse)->Arg(12800)->Arg(51200)->Unit(benchmark::kMillisecond);

}  // namespace
