#include "measurements/distortion/distortion_log_sweep.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "measurements/distortion/distortion_transform.h"

namespace {

using Complex = std::complex<double>;

// One impulse's window: from `from` to `to` samples around its centre (negative before it), with
// its ends tapered over an eighth of each side.
struct Window {
  double centre;
  double from, to;
};

// The windowed impulse, its first sample `offset` samples from the centre.
struct Segment {
  std::vector<double> weighted;
  double offset;
};

Segment Cut(const std::vector<double>& h, const Window& w) {
  const long n = long(h.size());
  const long first = long(std::ceil(w.centre + w.from)), last = long(std::floor(w.centre + w.to));
  const double riseLength = -w.from / 8.0, fallLength = w.to / 8.0;
  Segment segment{std::vector<double>(size_t(last - first + 1)), double(first) - w.centre};
  for (long j = first; j <= last; ++j) {
    const double t = double(j) - w.centre;
    double weight = 1.0;
    if (t < w.from + riseLength) weight = SweepRise(t, w.from, w.from + riseLength);
    if (t > w.to - fallLength) weight = 1.0 - SweepRise(t, w.to - fallLength, w.to);
    segment.weighted[size_t(j - first)] = weight * h[size_t(((j % n) + n) % n)];
  }
  return segment;
}

// The fundamental's impulse: the largest magnitude within the positive half and the room before
// it that H2's advance leaves.
double MainImpulse(const LogSweep& s, const std::vector<double>& h) {
  const long n = long(h.size());
  const long before = long(s.L * std::log(2.0) * s.rate / 2);
  long best = 0;
  for (long j = -before; j < n / 4; ++j)
    if (std::fabs(h[size_t((j + n) % n)]) > std::fabs(h[size_t((best + n) % n)])) best = j;
  return double(best);
}

}  // namespace

void AnalyseLogSweep(const LogSweep& s, const std::vector<double>& captured, double peakVolts,
                     const float* frequencies, int count, int harmonics, DistortionPoint* points) {
  const std::vector<double> h = DeconvolveLogSweep(s, captured, peakVolts);
  const double main = MainImpulse(s, h);
  // Advance of harmonic k in samples; the windows reach halfway to each neighbour.
  auto advance = [&](int k) { return LogSweepAdvance(s, k); };
  Segment segments[kHighestHarmonic + 1];
  for (int k = 1; k <= kHighestHarmonic; ++k) {
    // The fundamental's tail: 40 ms at 51.2 kHz, more than a loudspeaker's response needs.
    const double to = k == 1 ? double(h.size()) / 8 : (advance(k) - advance(k - 1)) / 2;
    segments[k] = Cut(h, {main - advance(k), -(advance(k + 1) - advance(k)) / 2, to});
  }
  // Each impulse's spectrum at k times every point's frequency, all points in one pass.
  std::vector<double> magnitude[kHighestHarmonic + 1], phase[kHighestHarmonic + 1];
  for (int k = 1; k <= kHighestHarmonic; ++k) {
    std::vector<double> cycles(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) cycles[size_t(i)] = k * double(frequencies[i]) / s.rate;
    std::vector<Complex> sums(static_cast<size_t>(count));
    RotatedMany(segments[k].weighted.data(), segments[k].weighted.size(), cycles.data(),
                size_t(count), segments[k].offset, sums.data());
    for (const Complex& v : sums) {
      magnitude[k].push_back(std::abs(v));
      phase[k].push_back(std::arg(v));
    }
  }
  for (int i = 0; i < count; ++i) {
    DistortionPoint& p = points[i];
    p = {};
    p.frequency = frequencies[i];
    const double f = frequencies[i];
    const double h1 = LogSweepInBand(s, f) ? magnitude[1][size_t(i)] : 0.0;
    p.fundamentalVolts = float(h1 * peakVolts / std::sqrt(2.0));
    for (int k = 2; k <= kHighestHarmonic; ++k) {
      const bool readable = h1 > 0 && LogSweepInBand(s, k * f);
      p.harmonics[k - 2] = readable ? float(magnitude[k][size_t(i)] / h1) : kNotMeasured;
      // The sweep is synchronised: each impulse's phase at its own centre is the harmonic's.
      p.harmonicPhases[k - 2] =
          readable ? RelativePhaseDegrees(phase[k][size_t(i)], phase[1][size_t(i)], k) : NAN;
    }
    p.thd = ThdOf(p.harmonics, harmonics);
    p.thdn = -1.0f;
  }
}
