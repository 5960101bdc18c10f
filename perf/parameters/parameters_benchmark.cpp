// The loudspeaker evaluations on a 1/24-octave free-air curve of the bench's woofer (the curve
// the parameter window measures, 265 points from 10 Hz to 20 kHz): the window's evaluation with
// its 1000-circuit grid fit, and the complex fit, plain and with creep.
#include <benchmark/benchmark.h>

#include <numbers>

#include "bench/devices.h"
#include "dsp/numeric.h"
#include "impedance/speaker_fit.h"
#include "impedance/speaker_parameters.h"

namespace {

const CurvePoint* WooferCurve() {
  static ImpedanceCurve curve{};
  static bool filled = false;
  if (!filled) {
    InitNumeric();
    const bench::DeviceConfig woofer;
    const float ratio = Power(10.0f, 0.0125f);
    float f = 10.0f;
    for (int i = 0; i < kCurvePoints - 1 && f < 20000.0f * ratio && f <= 20000.0f; ++i) {
      const auto z = bench::DeviceImpedance(woofer, 2 * std::numbers::pi * f);
      curve[i] = {static_cast<float>(z.real()), static_cast<float>(z.imag()), f};
      f *= ratio;
    }
    filled = true;
  }
  return curve;
}

void BM_EvaluateQFactors(benchmark::State& state) {
  const CurvePoint* curve = WooferCurve();
  for (auto _ : state) {
    Speaker = {};
    Speaker.Re = 6.2f;
    bool failed = true;
    EvaluateQFactors(curve, failed);
    benchmark::DoNotOptimize(Speaker.Qts);
    if (failed) state.SkipWithError("no resonance");
  }
}
BENCHMARK(BM_EvaluateQFactors)->Unit(benchmark::kMillisecond);

void BM_FitSpeakerCurve(benchmark::State& state) {
  const CurvePoint* curve = WooferCurve();
  SpeakerFitOptions options;
  options.creep = state.range(0) != 0;
  int iterations = 0;
  for (auto _ : state) {
    const SpeakerFit fit = FitSpeakerCurve(curve, options);
    benchmark::DoNotOptimize(fit.Qts);
    iterations = fit.iterations;
    if (!fit.ok) state.SkipWithError("no fit");
  }
  state.counters["solver_iterations"] = iterations;
}
BENCHMARK(BM_FitSpeakerCurve)->Arg(0)->Arg(1)->ArgName("creep")->Unit(benchmark::kMillisecond);

}  // namespace
