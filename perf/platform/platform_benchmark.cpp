// Costs of the platform services the program leans on in its polled loops, and the CPU an idle
// window takes.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdlib>

#include "hardware/speaker.h"
#include "machine/memory.h"
#include "machine/ports.h"
#include "platform/display.h"
#include "platform/graphics.h"
#include "platform/interrupts.h"
#include "platform/platform.h"

namespace {

using namespace platform;

double CpuSeconds() {
  rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// One port write and read through the bus, as the board driver does millions of times.
void BM_PortOutIn(benchmark::State& state) {
  ResetPlatform();
  hardware::Speaker speaker;
  for (auto _ : state) {
    machine::Out(0x61, 0x0C);
    benchmark::DoNotOptimize(machine::In(0x61));
  }
}
BENCHMARK(BM_PortOutIn);

void BM_PortInTraced(benchmark::State& state) {
  ResetPlatform();
  machine::ThePorts().SetTrace(true);
  for (auto _ : state) {
    benchmark::DoNotOptimize(machine::In(0x300));
    if (machine::ThePorts().Trace().size() > 1000000) machine::ThePorts().ClearTrace();
  }
}
BENCHMARK(BM_PortInTraced);

// What one pass of the event loop costs when nothing happens, headless.
void BM_IdlePollHeadless(benchmark::State& state) {
  ResetPlatform();
  for (auto _ : state) {
    uint16_t key;
    benchmark::DoNotOptimize(BiosKeyAvailable(&key));
    MouseRegisters regs;
    regs.ax = 3;
    MouseInterrupt(regs);
    benchmark::DoNotOptimize(BiosTicks());
  }
}
BENCHMARK(BM_IdlePollHeadless);

// A heap with holes: blocks of mixed sizes freed and taken again at random.
void BM_HeapChurn(benchmark::State& state) {
  machine::Memory memory(0x10000, 0x80000);
  uint32_t blocks[64] = {};
  uint32_t sizes[64] = {};
  unsigned seed = 1;
  for (auto _ : state) {
    seed = seed * 1103515245 + 12345;
    unsigned slot = (seed >> 16) % 64;
    if (blocks[slot]) memory.Free(blocks[slot], sizes[slot]);
    sizes[slot] = 16 + (seed >> 4) % 8192;
    blocks[slot] = memory.Allocate(sizes[slot]);
    benchmark::DoNotOptimize(memory.LargestFreeBlock());
  }
}
BENCHMARK(BM_HeapChurn);

// The window waiting for a key, paced: CPU seconds per wall second, in percent. Needs a
// display; skipped without one.
void BM_IdleWindowCpu(benchmark::State& state) {
  if (!std::getenv("DISPLAY")) {
    state.SkipWithError("no DISPLAY");
    return;
  }
  ResetPlatform({machine::ClockMode::Paced, machine::ClockMode::Fast});
  gfx::InitGraph();
  MouseRegisters regs;
  regs.ax = 0;
  MouseInterrupt(regs);
  regs.ax = 1;
  MouseInterrupt(regs);
  DisplayOptions options;
  options.sound = false;
  if (!OpenDisplay(options)) {
    state.SkipWithError("no window");
    return;
  }
  double cpu = 0, wall = 0;
  for (auto _ : state) {
    double cpu0 = CpuSeconds();
    uint64_t wall0 = machine::TheClock().WallUs();
    while (machine::TheClock().WallUs() - wall0 < 1000000) {
      uint16_t key;
      BiosKeyAvailable(&key);
      regs.ax = 3;
      MouseInterrupt(regs);
      machine::TheClock().IdlePass();
    }
    cpu += CpuSeconds() - cpu0;
    wall += (machine::TheClock().WallUs() - wall0) / 1e6;
  }
  state.counters["cpu_percent"] = 100.0 * cpu / wall;
  CloseDisplay();
}
BENCHMARK(BM_IdleWindowCpu)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
