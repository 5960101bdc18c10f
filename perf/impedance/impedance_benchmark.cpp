// What the impedance graph costs: a full redraw with ten overlays (frame, ten polylines of a
// 1/48-octave sweep, the marker), and one step of the marker (erase, move, draw).
#include <benchmark/benchmark.h>

#include <cmath>
#include <complex>
#include <cstring>

#include "impedance/impedance_graph.h"
#include "impedance/impedance_settings.h"
#include "platform/graphics.h"
#include "platform/platform.h"

namespace {

// A woofer's impedance, shifted in resonance from curve to curve.
void FillCurve(CurvePoint* curve, double fs) {
  std::memset(curve, 0, sizeof(ImpedanceCurve));
  const std::complex<double> j(0.0, 1.0);
  int i = 0;
  for (float f = 10.0f; f <= 20000.0f && i < kCurvePoints - 1; f = f * FrequencyStepRatios[0]) {
    const double w = 2 * 3.14159265358979 * f, ws = 2 * 3.14159265358979 * fs;
    const std::complex<double> z =
        6.0 + j * w * 0.0005 + 40.0 / (1.0 + j * 4.0 * (w / ws - ws / w));
    curve[i++] = {static_cast<float>(z.real()), static_cast<float>(z.imag()), f};
  }
}

void PrepareTenOverlays() {
  platform::ResetPlatform();
  gfx::InitGraph();
  ResetImpedanceState();
  ImpSettings.Resolution = 4;
  ApplyImpedanceSettings();
  DrawImpedanceFrame();
  OverlayOn = true;
  for (int n = 0; n < 10; ++n) {
    FillCurve(CurvePtr, 25.0 + 5.0 * n);
    BuildCurvePolyline();
  }
}

void BM_RedrawWithTenOverlays(benchmark::State& state) {
  PrepareTenOverlays();
  const int marker = GraphX0 + GraphX1 / 2;
  for (auto _ : state) {
    DrawImpedanceFrame();
    DrawImpedanceCurves();
    DrawMarker(marker);
    benchmark::DoNotOptimize(gfx::Framebuffer()[0]);
  }
}
BENCHMARK(BM_RedrawWithTenOverlays)->Unit(benchmark::kMicrosecond);

void BM_BuildPolyline(benchmark::State& state) {
  PrepareTenOverlays();
  OverlayOn = false;
  for (auto _ : state) {
    BuildCurvePolyline();
    benchmark::DoNotOptimize(CurveSlots[CurrentSlot].lastIndex);
  }
}
BENCHMARK(BM_BuildPolyline)->Unit(benchmark::kMicrosecond);

// One Left or Right key: the marker erased at its place and drawn one pixel on.
void BM_MarkerStep(benchmark::State& state) {
  PrepareTenOverlays();
  DrawImpedanceCurves();
  int x = GraphX0 + 1;
  DrawMarker(x);
  for (auto _ : state) {
    DrawMarker(x);
    x = x + 1 < GraphX1 - 1 ? x + 1 : GraphX0 + 1;
    DrawMarker(x);
  }
}
BENCHMARK(BM_MarkerStep)->Unit(benchmark::kMicrosecond);

}  // namespace
