/*
 * Reads the distortion of one tone out of a block of samples. AnalyseHarmonics takes out the mean,
 * reads complex amplitudes at whole multiples of the fundamental's bin, and turns them into
 * ratios, phases and rms sums. A copy of the samples then loses the fundamental and lower
 * harmonics in Remove, and its peak over its rms is the crest factor. The block must hold whole
 * periods, or the tone would spread over neighbouring bins.
 */
#include "measurements/distortion/distortion_analysis.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "measurements/distortion/distortion_transform.h"

namespace {

using Complex = std::complex<double>;

// x less the sinusoid of `bin` with its complex amplitude (peak).
void Remove(std::vector<double>& x, int64_t bin, Complex amplitude) {
  const size_t n = x.size();
  const Complex turn = std::polar(1.0, 2.0 * std::numbers::pi * double(bin) / double(n));
  Complex rotation = amplitude;
  for (size_t j = 0; j < n; ++j) {
    // The running product gathers rounding error, so the angle is set afresh from integers every
    // 64 samples; the remainder by n keeps it below one turn.
    if (j % 64 == 0)
      rotation = amplitude *
                 std::polar(1.0, 2.0 * std::numbers::pi * double(j * size_t(bin) % n) / double(n));
    x[j] -= rotation.real();
    rotation *= turn;
  }
}

double Rms(const std::vector<double>& x) {
  double sum = 0;
  for (double v : x) sum += v * v;
  return std::sqrt(sum / double(x.size()));
}

}  // namespace

double BinMagnitude(const double* x, int32_t n, int64_t bin) {
  return 2.0 * std::abs(Rotated(x, size_t(n), double(bin) / double(n), 0.0)) / double(n);
}

float RatioDb(float ratio) {
  return ratio > 0.0f ? 20.0f * std::log10(ratio) : -200.0f;
}

float RelativePhaseDegrees(double harmonicRadians, double fundamentalRadians, int k) {
  // Whole turns drop out by rounding: a harmonic at 10 degrees with k = 3 and the fundamental at
  // 100 gives 10 - 300 = -290, which reads 70.
  const double turns = (harmonicRadians - k * fundamentalRadians) / (2 * std::numbers::pi);
  return float(360.0 * (turns - std::round(turns)));
}

float ThdOf(const float* harmonics, int count) {
  double sum = 0;
  for (int h = 2; h <= std::min(count, kHighestHarmonic); ++h) {
    const float r = harmonics[h - 2];
    // The marker -1 must stay out, as its square would add a full 100 %. Ratios of 0.03 and 0.04
    // give 0.05.
    if (r != kNotMeasured) sum += double(r) * r;
  }
  return float(std::sqrt(sum));
}

DistortionPoint AnalyseHarmonics(const double* volts, int32_t n, int32_t periods, int harmonics) {
  DistortionPoint p{};
  std::vector<double> x(size_t(std::max(n, 1)));
  double mean = 0;
  for (int32_t j = 0; j < n; ++j) mean += (x[size_t(j)] = volts[j]);
  mean /= double(n);
  for (double& v : x) v -= mean;
  // A bin's complex amplitude (peak) is 2 X / n. Few periods in a long capture have many
  // harmonics below half the rate: then every bin at once; else each harmonic's own sum.
  const int64_t harmonicBins = (int64_t(n) - 1) / (2 * int64_t(periods));
  // With n = 16384 the logarithm is 15, so the full transform is taken above 240 harmonics, which
  // means 33 periods or fewer.
  const bool wholeSpectrum = harmonicBins * n > 16 * int64_t(n) * int64_t(std::log2(2.0 * n));
  const std::vector<Complex> spectrum = wholeSpectrum ? Dft(x) : std::vector<Complex>();
  auto amplitude = [&](int64_t bin) {
    const Complex sum = wholeSpectrum ? spectrum[size_t(bin)]
                                      : Rotated(x.data(), x.size(), double(bin) / double(n), 0.0);
    return 2.0 * sum / double(n);
  };
  const Complex fundamental = amplitude(periods);
  const double h1 = std::abs(fundamental);
  p.fundamentalVolts = float(h1 / std::sqrt(2.0));
  const double total = Rms(x);
  // Everything but the fundamental, as an rms; the sum of squares keeps it from going negative.
  const double rest = std::sqrt(std::max(0.0, total * total - h1 * h1 / 2.0));
  p.thdn = h1 > 0 ? float(rest / (h1 / std::sqrt(2.0))) : 0.0f;
  std::vector<double> residual = x;
  Remove(residual, periods, fundamental);
  for (int h = 2; h <= kHighestHarmonic; ++h) {
    const int64_t bin = int64_t(h) * periods;
    if (2 * bin >= n) {
      p.harmonics[h - 2] = kNotMeasured;
      p.harmonicPhases[h - 2] = NAN;
      continue;
    }
    const Complex a = amplitude(bin);
    p.harmonics[h - 2] = h1 > 0 ? float(std::abs(a) / h1) : 0.0f;
    // Sine phases (a bin's angle plus a quarter turn), as the sweep's impulses give them.
    p.harmonicPhases[h - 2] = RelativePhaseDegrees(std::arg(a) + std::numbers::pi / 2,
                                                   std::arg(fundamental) + std::numbers::pi / 2, h);
    // The amplitude comes from x, not from the shrinking residual; whole-period sines are
    // orthogonal over the block, so the order of removal does not matter.
    if (h <= 5) Remove(residual, bin, a);
  }
  p.thd = ThdOf(p.harmonics, harmonics);
  double high = 0;
  // Half a squared peak is that bin's mean square, so the root of the sum is an rms, set against
  // the fundamental's rms.
  for (int64_t bin = int64_t(10) * periods; 2 * bin < n; bin += periods)
    high += std::norm(amplitude(bin)) / 2.0;
  p.highHarmonics = h1 > 0 ? float(std::sqrt(high) / (h1 / std::sqrt(2.0))) : 0.0f;
  double peak = 0;
  for (double v : residual) peak = std::max(peak, std::fabs(v));
  const double residualRms = Rms(residual);
  p.residualCrest = residualRms > 0 ? float(peak / residualRms) : 0.0f;
  return p;
}
