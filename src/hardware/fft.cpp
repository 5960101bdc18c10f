#include "hardware/fft.h"

#include <cmath>
#include <numbers>

namespace hardware {

namespace {

using Complex = std::complex<double>;

void Radix2(std::vector<Complex>& a, bool inverse) {
  const size_t n = a.size();
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (size_t len = 2; len <= n; len <<= 1) {
    double angle = 2 * std::numbers::pi / double(len) * (inverse ? 1 : -1);
    // Twiddles straight from cos/sin per stage keep the error at rounding level for long sizes.
    std::vector<Complex> w(len / 2);
    for (size_t k = 0; k < len / 2; ++k) w[k] = std::polar(1.0, angle * double(k));
    for (size_t i = 0; i < n; i += len) {
      for (size_t k = 0; k < len / 2; ++k) {
        Complex u = a[i + k];
        Complex v = a[i + k + len / 2] * w[k];
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
      }
    }
  }
}

}  // namespace

void Dft(std::vector<Complex>& data, bool inverse) {
  const size_t n = data.size();
  if (n <= 1) return;
  if ((n & (n - 1)) == 0) {
    Radix2(data, inverse);
    return;
  }
  size_t m = 1;
  while (m < 2 * n - 1) m <<= 1;
  double sign = inverse ? 1.0 : -1.0;
  std::vector<Complex> chirp(n);
  for (size_t k = 0; k < n; ++k) {
    // k^2 mod 2n keeps the angle small, so the chirp stays accurate for large n.
    uint64_t k2 = (uint64_t(k) * k) % (2 * n);
    chirp[k] = std::polar(1.0, sign * std::numbers::pi * double(k2) / double(n));
  }
  std::vector<Complex> a(m), b(m);
  for (size_t k = 0; k < n; ++k) a[k] = data[k] * chirp[k];
  b[0] = std::conj(chirp[0]);
  for (size_t k = 1; k < n; ++k) b[k] = b[m - k] = std::conj(chirp[k]);
  Radix2(a, false);
  Radix2(b, false);
  for (size_t k = 0; k < m; ++k) a[k] *= b[k];
  Radix2(a, true);
  for (size_t k = 0; k < n; ++k) data[k] = a[k] * chirp[k] / double(m);
}

}  // namespace hardware
