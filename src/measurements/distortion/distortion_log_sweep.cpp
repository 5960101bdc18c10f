#include "measurements/distortion/distortion_log_sweep.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "measurements/distortion/distortion_transform.h"

namespace {

using Complex = std::complex<double>;
constexpr double kPi = std::numbers::pi;
// Of the sweep, the share faded in at its start and out at its end.
constexpr double kFadeShare = 0.02;

// 0 below lo, 1 above hi, a raised cosine between.
double Rise(double f, double lo, double hi) {
  if (f <= lo) return 0.0;
  if (f >= hi) return 1.0;
  return 0.5 - 0.5 * std::cos(kPi * (f - lo) / (hi - lo));
}

// Where the deconvolution can be trusted: the sweep's band less an octave at the bottom and a
// tenth at the top, over which the inverse fades out instead of ending in a step that would ring
// through every window.
double BandTaper(const LogSweep& s, double f) {
  return Rise(f, s.f1, 2 * s.f1) * (1.0 - Rise(f, 0.9 * s.f2, s.f2));
}
bool InBand(const LogSweep& s, double f) {
  return f >= 2 * s.f1 && f <= 0.9 * s.f2 && f < s.rate / 2;
}

// The impulse response of input A per generator volt, one period, by circular deconvolution.
std::vector<double> Deconvolve(const LogSweep& s, const std::vector<double>& captured,
                               double peakVolts) {
  const size_t n = s.wave.size();
  // Both real signals in one transform, the sweep in the real parts and the capture in the
  // imaginary ones: X = (Z_b + conj Z_(n-b)) / 2, Y = (Z_b - conj Z_(n-b)) / 2i.
  std::vector<Complex> z(n);
  for (size_t j = 0; j < n; ++j) z[j] = Complex(s.wave[j], captured[j]);
  FloatTransformInPlace(z, false);
  std::vector<Complex> h(n, 0.0);
  for (size_t b = 1; b <= n / 2; ++b) {
    const double taper = BandTaper(s, double(b) * s.rate / double(n));
    if (taper == 0.0) continue;
    const Complex mirror = std::conj(z[n - b]);
    const Complex x = (z[b] + mirror) / 2.0, y = (z[b] - mirror) / Complex(0.0, 2.0);
    h[b] = taper * y / (x * peakVolts);
    if (b < n / 2) h[n - b] = std::conj(h[b]);
  }
  FloatTransformInPlace(h, true);
  std::vector<double> out(n);
  for (size_t j = 0; j < n; ++j) out[j] = h[j].real() / double(n);
  return out;
}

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
    if (t < w.from + riseLength) weight = Rise(t, w.from, w.from + riseLength);
    if (t > w.to - fallLength) weight = 1.0 - Rise(t, w.to - fallLength, w.to);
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

LogSweep MakeLogSweep(double f1, double f2, size_t n, double rate, double sweepFraction) {
  LogSweep s;
  s.rate = rate;
  s.f2 = f2;
  s.sweepSamples = size_t(sweepFraction * double(n));
  const double seconds = double(s.sweepSamples) / rate;
  // f1 L whole, so that each harmonic's advance brings the sweep to k times its phase: the
  // whole m at or below the asked f1's, and the f1 a little lower that makes f1 L = m with the
  // sweep's length and f2 as they are (f1 = m ln(f2 / f1) / T, which settles in a few steps).
  const double m = std::max(1.0, std::floor(f1 * seconds / std::log(f2 / f1)));
  for (int step = 0; step < 60; ++step) f1 = m * std::log(f2 / f1) / seconds;
  s.f1 = f1;
  s.L = m / f1;
  s.wave.assign(n, 0.0);
  const double fade = kFadeShare * double(s.sweepSamples);
  for (size_t j = 0; j < s.sweepSamples; ++j) {
    const double t = double(j) / rate;
    const double edge = std::min(double(j), double(s.sweepSamples - 1 - j));
    s.wave[j] = Rise(edge, 0.0, fade) * std::sin(2 * kPi * f1 * s.L * (std::exp(t / s.L) - 1.0));
  }
  return s;
}

void AnalyseLogSweep(const LogSweep& s, const std::vector<double>& captured, double peakVolts,
                     const float* frequencies, int count, int harmonics, DistortionPoint* points) {
  const std::vector<double> h = Deconvolve(s, captured, peakVolts);
  const double main = MainImpulse(s, h);
  // Advance of harmonic k in samples; the windows reach halfway to each neighbour.
  auto advance = [&](int k) { return s.L * std::log(double(k)) * s.rate; };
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
    const double h1 = InBand(s, f) ? magnitude[1][size_t(i)] : 0.0;
    p.fundamentalVolts = float(h1 * peakVolts / std::sqrt(2.0));
    for (int k = 2; k <= kHighestHarmonic; ++k) {
      const bool readable = h1 > 0 && InBand(s, k * f);
      p.harmonics[k - 2] = readable ? float(magnitude[k][size_t(i)] / h1) : kNotMeasured;
      // The sweep is synchronised: each impulse's phase at its own centre is the harmonic's.
      p.harmonicPhases[k - 2] =
          readable ? RelativePhaseDegrees(phase[k][size_t(i)], phase[1][size_t(i)], k) : NAN;
    }
    p.thd = ThdOf(p.harmonics, harmonics);
    p.thdn = -1.0f;
  }
}
