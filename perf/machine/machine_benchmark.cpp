// How fast the emulated machine runs: seconds of stereo capture by programmed I/O, with the
// generator playing from DMA into a loudspeaker on the bench, per wall-clock second at 51200 Hz.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>

#include "bench/bench.h"
#include "machine/clock.h"
#include "machine/ports.h"
#include "platform/platform.h"

namespace {

using machine::In;
using machine::Out;

void Set(uint8_t index, uint8_t value) {
  Out(0x300, index);
  Out(0x301, value);
}

// Programs the codec and starts a sine of `periods` periods in `samples` samples on channel 3.
void StartGenerator(size_t samples, int periods) {
  Set(0x0C, 0x40);
  Set(0x48, 0x4B);
  Set(0x5C, 0x50);
  Out(0x300, 0x00);
  Set(0x49, 0x83);
  Out(0x300, 0x00);
  machine::TheClock().DelayMs(50);
  Set(0x06, 8);
  Set(0x0A, 0x80);
  machine::Memory& memory = machine::TheMemory();
  for (size_t i = 0; i < samples; ++i)
    memory.Write16(uint32_t(0x20000 + 2 * i),
                   uint16_t(int16_t(std::lround(16000 * std::sin(2 * std::numbers::pi * periods *
                                                                 double(i) / double(samples))))));
  uint16_t count = uint16_t(2 * samples - 1);
  Out(0x0B, 0x5B);
  Out(0x82, 0x02);
  Out(0x0C, 0);
  Out(0x06, 0);
  Out(0x06, 0);
  Out(0x0C, 0);
  Out(0x07, uint8_t(count));
  Out(0x07, uint8_t(count >> 8));
  Set(0x0E, uint8_t((samples - 1) >> 8));
  Set(0x0F, uint8_t(samples - 1));
  Out(0x0A, 0x03);
}

void CaptureWithSpeaker(benchmark::State& state) {
  platform::ResetPlatform();
  bench::Bench bench;  // the default woofer, internal wiring, a real (non-ideal) board
  StartGenerator(size_t(state.range(0)), int(state.range(1)));
  const size_t framesPerPass = 51200;
  uint64_t startUs = machine::TheClock().NowUs();
  int64_t sum = 0;
  for (auto _ : state) {
    for (size_t i = 0; i < framesPerPass; ++i) {
      while (!(In(0x302) & 0x20)) {
      }
      uint8_t al = In(0x303), ah = In(0x303), bl = In(0x303), bh = In(0x303);
      sum += int16_t(al | ah << 8) + int16_t(bl | bh << 8);
    }
  }
  benchmark::DoNotOptimize(sum);
  double virtualSeconds = double(machine::TheClock().NowUs() - startUs) * 1e-6;
  state.counters["realtime_factor"] =
      benchmark::Counter(virtualSeconds, benchmark::Counter::kIsRate);
}
// 1 kHz in 512 samples, and 38 Hz in 1347 samples (a length that is no power of two).
BENCHMARK(CaptureWithSpeaker)
    ->Args({512, 10})
    ->Args({1347, 1})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// A stepped-sine point's worth of signal changes: a new buffer each time, so every pass pays
// for the transform of the new steady state and the transient of the switch.
void NewBufferEveryTenthOfASecond(benchmark::State& state) {
  platform::ResetPlatform();
  bench::Bench bench;
  StartGenerator(5120, 1);
  uint64_t startUs = machine::TheClock().NowUs();
  int k = 1;
  for (auto _ : state) {
    k = k % 50 + 1;
    machine::Memory& memory = machine::TheMemory();
    for (size_t i = 0; i < 5120; ++i)
      memory.Write16(uint32_t(0x20000 + 2 * i),
                     uint16_t(int16_t(std::lround(
                         16000 * std::sin(2 * std::numbers::pi * k * double(i) / 5120.0)))));
    for (size_t i = 0; i < 5120; ++i) {
      while (!(In(0x302) & 0x20)) {
      }
      for (int b = 0; b < 4; ++b) In(0x303);
    }
  }
  double virtualSeconds = double(machine::TheClock().NowUs() - startUs) * 1e-6;
  state.counters["realtime_factor"] =
      benchmark::Counter(virtualSeconds, benchmark::Counter::kIsRate);
}
BENCHMARK(NewBufferEveryTenthOfASecond)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
