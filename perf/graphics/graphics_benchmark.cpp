// Drawing speed of the graphics kernel: what a full redraw of a measurement screen costs.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "platform/graphics.h"

namespace {

using namespace gfx;

// Setup runs before the state loop, so the time per iteration is that of ClearDevice and one
// framebuffer read.
void BM_ClearScreen(benchmark::State& state) {
  InitGraph();
  SetFillStyle(SolidFill, 15);
  for (auto _ : state) {
    ClearDevice();
    // Reading a pixel into DoNotOptimize keeps the result in use, so the compiler cannot drop the
    // drawing as dead work.
    benchmark::DoNotOptimize(Framebuffer()[0]);
  }
}
BENCHMARK(BM_ClearScreen);

void BM_FullScreenBar(benchmark::State& state) {
  InitGraph();
  SetFillStyle(static_cast<int>(state.range(0)), 15);
  for (auto _ : state) {
    Bar(0, 0, kMaxX, kMaxY);
    benchmark::DoNotOptimize(Framebuffer()[0]);
  }
}
BENCHMARK(BM_FullScreenBar)->Arg(SolidFill)->Arg(InterleaveFill);

// 10,000 lines with random end points all over the screen.
void BM_TenThousandLines(benchmark::State& state) {
  InitGraph();
  // The fixed seed gives each argument set the same lines, so their times can be compared.
  std::mt19937 rng(1);
  std::uniform_int_distribution<int> x(0, kMaxX), y(0, kMaxY);
  // Four ints per line, x and y of both ends, drawn before the loop so that random numbers are not
  // timed.
  std::vector<int> ends(4 * 10000);
  for (size_t i = 0; i < ends.size(); i += 4)
    ends[i] = x(rng), ends[i + 1] = y(rng), ends[i + 2] = x(rng), ends[i + 3] = y(rng);
  SetLineStyle(static_cast<int>(state.range(0)), 0xAAAA, 1);
  SetWriteMode(static_cast<int>(state.range(1)));
  for (auto _ : state) {
    for (size_t i = 0; i < ends.size(); i += 4) {
      // i moves in steps of 4, so the colours cycle through 0, 4, 8 and 12.
      SetColor(int(i) & 15);
      Line(ends[i], ends[i + 1], ends[i + 2], ends[i + 3]);
    }
  }
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_TenThousandLines)
    ->Args({SolidLn, CopyPut})
    ->Args({UserBitLn, CopyPut})
    ->Args({SolidLn, XorPut});

// Flood fill of the whole 640 x 480 screen, solid and patterned.
void BM_FullScreenFloodFill(benchmark::State& state) {
  InitGraph();
  const int pattern = static_cast<int>(state.range(0));
  int color = 1;
  for (auto _ : state) {
    // Each fill must start from a cleared screen, but the clearing is kept out of the measured
    // time.
    state.PauseTiming();
    ClearDevice();
    state.ResumeTiming();
    SetFillStyle(pattern, color);
    FloodFill(320, 240, 15);
    // Cycles 1 to 14 (13 gives 14, 14 gives 1), so the fill colour never equals the 15 passed to
    // FloodFill.
    color = color % 14 + 1;
  }
  state.SetItemsProcessed(state.iterations() * kScreenWidth * kScreenHeight);
}
BENCHMARK(BM_FullScreenFloodFill)->Arg(SolidFill)->Arg(InterleaveFill);

// 1,000 text strings of 20 characters in each font.
void BM_ThousandTexts(benchmark::State& state) {
  InitGraph();
  const int font = static_cast<int>(state.range(0));
  SetTextStyle(font, HorizDir, font == DefaultFont ? 1 : font == EuropeanFont ? 1 : 4);
  SetTextJustify(LeftText, TopText);
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i) {
      SetColor(i & 15);
      // The remainders keep x in 0..459 and y in 0..439, which scatters the starting points.
      OutTextXY((i * 37) % 460, (i * 13) % 440, "Impedance 8.20 \xEA  ok");
    }
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_ThousandTexts)->Arg(DefaultFont)->Arg(SmallFont)->Arg(EuropeanFont)->Arg(TriplexFont);

}  // namespace
