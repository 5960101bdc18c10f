#include "measurements/waterfall/waterfall_analysis.h"

#include <algorithm>
#include <cmath>
#include <complex>

#include "modules/response/response_math.h"

void ComputeWaterfall(const MlsResult& mls, const WaterfallSettings& s, WaterfallResult& out) {
  out.frequency.clear();
  out.sliceDb.clear();
  out.stepMs = s.stepMs;
  out.spl = mls.spl;
  const double offsetDb = mls.spl ? mls.sensitivityDb : 0.0;
  std::vector<double> cal;
  const bool haveCal = LoopbackImpulse(mls.channel, mls.sampleRate, cal) == MlsOutcome::Ok;
  for (double hz = s.lowHz; hz <= s.highHz * 1.0001 && hz < 0.45 * mls.sampleRate;
       hz *= std::pow(2.0, 1.0 / 12.0))
    out.frequency.push_back(static_cast<float>(hz));
  std::vector<double> loop(out.frequency.size(), 1.0);
  if (haveCal)
    for (size_t i = 0; i < out.frequency.size(); ++i)
      loop[i] = std::abs(LoopbackDft(cal, 0, out.frequency[i] / mls.sampleRate));
  std::vector<double> h(mls.impulse.begin(), mls.impulse.end());
  // The decay counts from the sound's arrival: the first tap inside the gate that reaches a tenth
  // of the gate's peak, less 0.1 ms; silence before it would only repeat the first slice.
  const int gateFirst = std::max(0, MsToTaps(mls.gateStartMs, mls.sampleRate));
  const int gateLast = std::min(kMlsLength, MsToTaps(mls.gateEndMs, mls.sampleRate) + 1);
  double peak = 0.0;
  for (int t = gateFirst; t < gateLast; ++t) peak = std::max(peak, std::abs(h[t]));
  float firstMs = mls.gateStartMs;
  for (int t = gateFirst; t < gateLast; ++t)
    if (std::abs(h[t]) >= 0.1 * peak) {
      firstMs = std::max(mls.gateStartMs, static_cast<float>(1e3 * t / mls.sampleRate - 0.1));
      break;
    }
  out.firstMs = firstMs;
  for (int k = 0; k < s.sliceCount; ++k) {
    const float startMs = firstMs + k * s.stepMs;
    if (startMs >= mls.gateEndMs) break;
    // A slice rises after its start, never before it (that would bring back what has gone), and
    // not at once: a hard start is a step whose own spectrum would hide the decay.
    // The first slice is the gated response itself.
    const float rise = std::min(s.riseMs, 0.25f * (mls.gateEndMs - startMs));
    const MlsGate gate = k == 0 ? MlsGateFor(mls, startMs) : MlsGateFor(mls, startMs + rise, rise);
    std::vector<float> row;
    for (size_t i = 0; i < out.frequency.size(); ++i) {
      const double hz = out.frequency[i];
      double m = std::abs(GatedDft(h, gate, hz / mls.sampleRate)) / loop[i];
      if (mls.micCorrected) m /= std::abs(MicResponse(hz));
      row.push_back(static_cast<float>(20.0 * std::log10(m + 1e-9) + offsetDb));
    }
    out.sliceDb.push_back(std::move(row));
  }
}
