#include "measurements/fft/tone_fit.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <utility>

namespace {

// Solves m x = b (n unknowns, m row-major) by elimination with partial pivoting; false when m is
// singular.
bool Solve(std::vector<double>& m, std::vector<double>& b, int n) {
  for (int col = 0; col < n; ++col) {
    int pivot = col;
    for (int row = col + 1; row < n; ++row)
      if (std::fabs(m[row * n + col]) > std::fabs(m[pivot * n + col])) pivot = row;
    if (!(std::fabs(m[pivot * n + col]) > 1e-300)) return false;
    if (pivot != col) {
      for (int k = 0; k < n; ++k) std::swap(m[col * n + k], m[pivot * n + k]);
      std::swap(b[col], b[pivot]);
    }
    for (int row = col + 1; row < n; ++row) {
      const double f = m[row * n + col] / m[col * n + col];
      for (int k = col; k < n; ++k) m[row * n + k] -= f * m[col * n + k];
      b[row] -= f * b[col];
    }
  }
  for (int row = n - 1; row >= 0; --row) {
    double s = b[row];
    for (int k = row + 1; k < n; ++k) s -= m[row * n + k] * b[k];
    b[row] = s / m[row * n + row];
  }
  return true;
}

// The weighted least-squares fit of DC plus cosine and sine of each of `harmonics` harmonics.
struct FitResult {
  std::vector<double> coefficients;  // DC, then cosine and sine of harmonic 1, 2, ...; 0 if none
  double explained = 0;              // the weighted energy of the block the fit accounts for
};

// The block's own basis: DC, then cosine and sine of each harmonic at sample i, by a phasor that
// steps once per sample.
class HarmonicBasis {
 public:
  HarmonicBasis(double cycles, int harmonics)
      : step_(std::polar(1.0, 2 * std::numbers::pi * cycles)),
        values_(static_cast<size_t>(2 * harmonics + 1)) {}
  const std::vector<double>& Next() {
    values_[0] = 1.0;
    std::complex<double> p = phasor_;
    for (size_t h = 1; 2 * h < values_.size(); ++h, p *= phasor_) {
      values_[2 * h - 1] = p.real();
      values_[2 * h] = p.imag();
    }
    phasor_ *= step_;
    if ((++count_ & 1023) == 0) phasor_ /= std::abs(phasor_);  // keep it on the circle
    return values_;
  }

 private:
  std::complex<double> step_, phasor_ = 1.0;
  std::vector<double> values_;
  size_t count_ = 0;
};

FitResult Fit(const std::vector<float>& x, const std::vector<float>& w, double cycles,
              int harmonics) {
  const int n = 2 * harmonics + 1;
  std::vector<double> m(static_cast<size_t>(n * n), 0.0), b(static_cast<size_t>(n), 0.0);
  HarmonicBasis basis(cycles, harmonics);
  for (size_t i = 0; i < x.size(); ++i) {
    const std::vector<double>& v = basis.Next();
    for (int r = 0; r < n; ++r) {
      const double wr = w[i] * v[r];
      b[r] += wr * x[i];
      for (int c = r; c < n; ++c) m[r * n + c] += wr * v[c];
    }
  }
  for (int r = 0; r < n; ++r)
    for (int c = 0; c < r; ++c) m[r * n + c] = m[c * n + r];
  FitResult result;
  result.coefficients.assign(static_cast<size_t>(n), 0.0);
  const std::vector<double> rhs = b;
  if (!Solve(m, b, n)) return result;
  result.coefficients = b;
  for (int k = 0; k < n; ++k) result.explained += b[k] * rhs[k];
  return result;
}

int HarmonicsBelowNyquist(double cycles) {
  int harmonics = 0;
  while (harmonics < kFittedHarmonics && (harmonics + 1) * cycles < 0.5) ++harmonics;
  return harmonics;
}

// The frequency in [low, high] at which a sine with DC explains the most of x: a scan finds the
// peak, a golden section closes in on it. (The fitted sine's own power is no measure: close to DC
// its sine and cosine all but repeat the DC term, and the fit can give them any size that
// cancels.)
double BestSineCycles(const std::vector<float>& x, const std::vector<float>& w, double low,
                      double high) {
  auto explained = [&](double cycles) { return Fit(x, w, cycles, 1).explained; };
  constexpr int kScan = 12;
  const double spacing = (high - low) / kScan;
  double best = low, bestExplained = -1;
  for (int i = 0; i <= kScan; ++i) {
    const double e = explained(low + i * spacing);
    if (e > bestExplained) bestExplained = e, best = low + i * spacing;
  }
  const double g = (std::sqrt(5.0) - 1) / 2;
  double a = std::max(low, best - spacing), b = std::min(high, best + spacing);
  double c = b - g * (b - a), d = a + g * (b - a);
  double ec = explained(c), ed = explained(d);
  for (int i = 0; i < 40; ++i) {
    if (ec > ed) {
      b = d, d = c, ed = ec;
      c = b - g * (b - a);
      ec = explained(c);
    } else {
      a = c, c = d, ec = ed;
      d = a + g * (b - a);
      ed = explained(d);
    }
  }
  return (a + b) / 2;
}

// x less the harmonics 2 and up of a fit at cycles.
std::vector<float> WithoutOvertones(const std::vector<float>& x, const std::vector<float>& w,
                                    double cycles) {
  const int harmonics = HarmonicsBelowNyquist(cycles);
  const FitResult fit = Fit(x, w, cycles, harmonics);
  std::vector<float> rest(x);
  HarmonicBasis basis(cycles, harmonics);
  for (size_t i = 0; i < x.size(); ++i) {
    const std::vector<double>& v = basis.Next();
    double overtones = 0;
    for (size_t k = 3; k < v.size(); ++k) overtones += fit.coefficients[k] * v[k];
    rest[i] = static_cast<float>(x[i] - overtones);
  }
  return rest;
}

}  // namespace

double FindToneCycles(const std::vector<float>& volts, const std::vector<float>& weight, double low,
                      double high) {
  // The tone alone finds its frequency, but its harmonics pull that off; fitted at it and taken
  // away, they no longer do, and twice is close enough. (A fit of the whole series would not do
  // for the search: it explains a tone as well as the third harmonic of a third of its frequency.)
  double cycles = BestSineCycles(volts, weight, low, high);
  const double reach = (high - low) / 12;
  for (int pass = 0; pass < 2; ++pass) {
    const std::vector<float> tone = WithoutOvertones(volts, weight, cycles);
    cycles =
        BestSineCycles(tone, weight, std::max(low, cycles - reach), std::min(high, cycles + reach));
  }
  return cycles;
}

std::vector<double> HarmonicPowers(const std::vector<float>& volts,
                                   const std::vector<float>& weight, double cycles) {
  std::vector<double> powers(kFittedHarmonics + 1, 0.0);
  const int harmonics = HarmonicsBelowNyquist(cycles);
  if (harmonics == 0) return powers;
  const std::vector<double> c = Fit(volts, weight, cycles, harmonics).coefficients;
  for (int h = 1; h <= harmonics; ++h)
    powers[h] = (c[2 * h - 1] * c[2 * h - 1] + c[2 * h] * c[2 * h]) / 2;
  return powers;
}
