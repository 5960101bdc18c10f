#include "measurements/waterfall/waterfall_analysis.h"

#include <algorithm>
#include <cmath>
#include <complex>

#include "modules/response/response_math.h"

namespace {

// The 1/12-octave grid from lowHz to highHz, below 0.45 of the rate.
std::vector<float> SliceGrid(const WaterfallSettings& s, uint16_t sampleRate) {
  std::vector<float> grid;
  for (double hz = s.lowHz; hz <= s.highHz * 1.0001 && hz < 0.45 * sampleRate;
       hz *= std::pow(2.0, 1.0 / 12.0))
    grid.push_back(static_cast<float>(hz));
  return grid;
}

// The loopback's magnitude on the grid; 1 without a "mls1.cal" of the result's rate.
std::vector<double> LoopbackMagnitudes(const MlsResult& mls, const std::vector<float>& grid) {
  std::vector<double> loop(grid.size(), 1.0);
  std::vector<double> cal;
  if (LoopbackImpulse(mls.channel, mls.sampleRate, cal) != MlsOutcome::Ok) return loop;
  for (size_t i = 0; i < grid.size(); ++i)
    loop[i] = std::abs(LoopbackDft(cal, 0, grid[i] / mls.sampleRate));
  return loop;
}

// The decay counts from the sound's arrival: the first tap inside the gate that reaches a tenth
// of the gate's peak, less 0.1 ms; silence before it would only repeat the first slice.
float ArrivalMs(const MlsResult& mls, const std::vector<double>& h) {
  const int gateFirst = std::max(0, MsToTaps(mls.gateStartMs, mls.sampleRate));
  const int gateLast = std::min(kMlsLength, MsToTaps(mls.gateEndMs, mls.sampleRate) + 1);
  double peak = 0.0;
  for (int t = gateFirst; t < gateLast; ++t) peak = std::max(peak, std::abs(h[t]));
  for (int t = gateFirst; t < gateLast; ++t)
    if (std::abs(h[t]) >= 0.1 * peak)
      return std::max(mls.gateStartMs, static_cast<float>(1e3 * t / mls.sampleRate - 0.1));
  return mls.gateStartMs;
}

// The impulse's envelope at t: its largest magnitude over the next quarter millisecond, which
// rides over the zero crossings of any ringing above 1 kHz.
double Envelope(const std::vector<double>& h, int t, int width, int last) {
  double m = 0.0;
  for (int i = t; i < std::min(t + width, last); ++i) m = std::max(m, std::abs(h[i]));
  return m;
}

// Where every slice's window ends: at the gate's end, or just before the first reflection
// inside the gate. A reflection is no decay: each slice that starts before it would show its
// spectrum again, a ladder of equal lines, and each slice after it nothing but the little the
// reflection leaves. It shows as the envelope rising again, after the sound's arrival, to four
// times the least it had fallen to and to a tenth of the arrival's peak.
float WindowEndMs(const MlsResult& mls, const std::vector<double>& h, float arrivalMs) {
  const int first = std::max(0, MsToTaps(arrivalMs, mls.sampleRate));
  const int last = std::min(kMlsLength, MsToTaps(mls.gateEndMs, mls.sampleRate) + 1);
  const int width = std::max(1, MsToTaps(0.25f, mls.sampleRate));
  int peakAt = first;
  for (int t = first; t < std::min(last, first + 4 * width); ++t)
    if (std::abs(h[t]) > std::abs(h[peakAt])) peakAt = t;
  const double peak = std::abs(h[peakAt]);
  double least = peak;
  for (int t = peakAt + width; t < last; ++t) {
    const double e = Envelope(h, t, width, last);
    least = std::min(least, e);
    if (e > 0.1 * peak && e > 4.0 * least)
      return std::max(arrivalMs, static_cast<float>(1e3 * t / mls.sampleRate - 0.05));
  }
  return mls.gateEndMs;
}

}  // namespace

void ComputeWaterfall(const MlsResult& mls, const WaterfallSettings& s, WaterfallResult& out) {
  out.frequency = SliceGrid(s, mls.sampleRate);
  out.sliceDb.clear();
  out.stepMs = s.stepMs;
  out.spl = mls.spl;
  const double offsetDb = mls.spl ? mls.sensitivityDb : 0.0;
  const std::vector<double> loop = LoopbackMagnitudes(mls, out.frequency);
  const std::vector<double> h(mls.impulse.begin(), mls.impulse.end());
  out.firstMs = ArrivalMs(mls, h);
  MlsResult window = mls;
  window.impulse.clear();  // the gates read only the rate and the end
  window.gateEndMs = WindowEndMs(mls, h, out.firstMs);
  float top = 0.0f;
  for (int k = 0; k < s.sliceCount; ++k) {
    const float startMs = out.firstMs + k * s.stepMs;
    if (startMs >= window.gateEndMs) break;
    // A slice rises after its start, never before it (that would bring back what has gone), and
    // not at once: a hard start is a step whose own spectrum would hide the decay.
    // The first slice is the gated response up to the window's end.
    const float rise = std::min(s.riseMs, 0.25f * (window.gateEndMs - startMs));
    const MlsGate gate =
        k == 0 ? MlsGateFor(window, startMs) : MlsGateFor(window, startMs + rise, rise);
    std::vector<float> row;
    for (size_t i = 0; i < out.frequency.size(); ++i) {
      const double hz = out.frequency[i];
      double m = std::abs(GatedDft(h, gate, hz / mls.sampleRate)) / loop[i];
      if (mls.micCorrected) m /= std::abs(MicResponse(hz));
      row.push_back(static_cast<float>(20.0 * std::log10(m + 1e-9) + offsetDb));
    }
    // Slices lose level as they start later: the first one below the range ends the waterfall.
    const float peak = *std::max_element(row.begin(), row.end());
    if (k > 0 && !out.sliceDb.empty() && peak < top - kWaterfallRangeDb) break;
    if (k == 0) top = peak;
    out.sliceDb.push_back(std::move(row));
  }
}
