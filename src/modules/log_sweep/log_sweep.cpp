#include "modules/log_sweep/log_sweep.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

#include "dsp/fft.h"

namespace {

using Complex = std::complex<double>;
constexpr double kPi = std::numbers::pi;
// Of the sweep, the share faded in at its start and out at its end.
constexpr double kFadeShare = 0.02;

// In place through the program's float transform (dsp/fft.h, the vector unit where there is
// one), n = 2^m up to 16384: some 130 dB of range, plenty for a deconvolution.
void FloatTransformInPlace(std::vector<Complex>& x, bool inverse) {
  const int n = int(x.size());
  // The twiddles of the last length asked for; a measurement asks for one length.
  static int twiddleLength = 0;
  static std::vector<float> sines, cosines;
  if (twiddleLength != n) {
    sines.assign(size_t(n / 2), 0.0f);
    cosines.assign(size_t(n / 2), 0.0f);
    MakeFftTwiddles(n, sines.data(), cosines.data());
    twiddleLength = n;
  }
  std::vector<float> re(x.size()), im(x.size());
  // The inverse as the conjugate of the forward transform of the conjugate.
  const float sign = inverse ? -1.0f : 1.0f;
  for (size_t j = 0; j < x.size(); ++j)
    re[j] = float(x[j].real()), im[j] = sign * float(x[j].imag());
  FloatFft(n, int(std::log2(double(n))), re.data(), im.data(), sines.data(), cosines.data());
  for (size_t j = 0; j < x.size(); ++j) x[j] = Complex(re[j], sign * im[j]);
}

// The inverse fades out over the band's ends instead of ending in a step that would ring
// through every window.
double BandTaper(const LogSweep& s, double f) {
  return SweepRise(f, s.f1, 2 * s.f1) * (1.0 - SweepRise(f, 0.9 * s.f2, s.f2));
}

}  // namespace

double SweepRise(double x, double lo, double hi) {
  if (x <= lo) return 0.0;
  if (x >= hi) return 1.0;
  return 0.5 - 0.5 * std::cos(kPi * (x - lo) / (hi - lo));
}

bool LogSweepInBand(const LogSweep& s, double f) {
  return f >= 2 * s.f1 && f <= 0.9 * s.f2 && f < s.rate / 2;
}

double LogSweepAdvance(const LogSweep& s, int k) {
  return s.L * std::log(double(k)) * s.rate;
}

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
    s.wave[j] =
        SweepRise(edge, 0.0, fade) * std::sin(2 * kPi * f1 * s.L * (std::exp(t / s.L) - 1.0));
  }
  return s;
}

std::vector<double> DeconvolveLogSweep(const LogSweep& s, const std::vector<double>& captured,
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
