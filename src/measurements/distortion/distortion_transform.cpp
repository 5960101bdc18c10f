#include "measurements/distortion/distortion_transform.h"

#include <cmath>
#include <numbers>

namespace {

using Complex = std::complex<double>;
constexpr double kPi = std::numbers::pi;

}  // namespace

void TransformInPlace(std::vector<Complex>& x, bool inverse) {
  const size_t n = x.size();
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(x[i], x[j]);
  }
  // The twiddles of the whole length once; a stage of length len takes every (n / len)-th.
  std::vector<Complex> twiddles(n / 2);
  for (size_t k = 0; k < n / 2; ++k)
    twiddles[k] = std::polar(1.0, (inverse ? 2 : -2) * kPi * double(k) / double(n));
  for (size_t len = 2; len <= n; len <<= 1) {
    const size_t stride = n / len;
    for (size_t i = 0; i < n; i += len)
      for (size_t k = 0; k < len / 2; ++k) {
        const Complex u = x[i + k], v = x[i + k + len / 2] * twiddles[k * stride];
        x[i + k] = u + v;
        x[i + k + len / 2] = u - v;
      }
  }
}

std::vector<Complex> Dft(const std::vector<double>& x) {
  const size_t n = x.size();
  size_t m = 1;
  while (m < 2 * n - 1) m <<= 1;
  // The chirp e^(-i pi j^2 / n), with j^2 taken modulo 2n so that its phase stays exact.
  std::vector<Complex> chirp(n);
  for (size_t j = 0; j < n; ++j)
    chirp[j] = std::polar(1.0, -kPi * double((j * j) % (2 * n)) / double(n));
  std::vector<Complex> a(m, 0.0), b(m, 0.0);
  for (size_t j = 0; j < n; ++j) {
    a[j] = x[j] * chirp[j];
    b[j] = std::conj(chirp[j]);
    if (j > 0) b[m - j] = b[j];
  }
  TransformInPlace(a, false);
  TransformInPlace(b, false);
  for (size_t k = 0; k < m; ++k)
    a[k] = Complex(a[k].real() * b[k].real() - a[k].imag() * b[k].imag(),
                   a[k].real() * b[k].imag() + a[k].imag() * b[k].real());
  TransformInPlace(a, true);
  std::vector<Complex> out(n);
  for (size_t k = 0; k < n; ++k) out[k] = chirp[k] * a[k] / double(m);
  return out;
}

namespace {

// Goertzel's recurrence for `Lanes` frequencies side by side: independent chains, which the
// processor runs at once. The sum is e^(-i w (n - 1)) (s[n-1] - e^(-i w) s[n-2]) with
// s[j] = x[j] + 2 cos w s[j-1] - s[j-2].
template <size_t Lanes>
void Goertzel(const double* x, size_t n, const double* cycles, const double* starts, Complex* out) {
  double coefficient[Lanes], s1[Lanes] = {}, s2[Lanes] = {};
  for (size_t l = 0; l < Lanes; ++l) coefficient[l] = 2 * std::cos(2 * kPi * cycles[l]);
  for (size_t j = 0; j < n; ++j)
    for (size_t l = 0; l < Lanes; ++l) {
      const double s0 = x[j] + coefficient[l] * s1[l] - s2[l];
      s2[l] = s1[l];
      s1[l] = s0;
    }
  for (size_t l = 0; l < Lanes; ++l) {
    const Complex tail = Complex(s1[l], 0.0) - std::polar(1.0, -2 * kPi * cycles[l]) * s2[l];
    // The turns of the end and of the start taken out whole, so the phase stays exact.
    const double turns = cycles[l] * double(n == 0 ? 0 : n - 1) + starts[l];
    out[l] = std::polar(1.0, -2 * kPi * (turns - std::floor(turns))) * tail;
  }
}

}  // namespace

Complex Rotated(const double* x, size_t n, double cyclesPerSample, double startPhase) {
  Complex out;
  Goertzel<1>(x, n, &cyclesPerSample, &startPhase, &out);
  return out;
}

void RotatedMany(const double* x, size_t n, const double* cycles, size_t count, double offset,
                 Complex* out) {
  std::vector<double> starts(count);
  for (size_t i = 0; i < count; ++i) starts[i] = cycles[i] * offset;
  size_t i = 0;
  for (; i + 8 <= count; i += 8) Goertzel<8>(x, n, cycles + i, starts.data() + i, out + i);
  for (; i < count; ++i) Goertzel<1>(x, n, cycles + i, starts.data() + i, out + i);
}
