#pragma once
// Direct DFT in long double, the independent reference for the transforms.
#include <cmath>
#include <numbers>
#include <vector>

struct Spectrum {
  std::vector<long double> re, im;
};

// X[k] = sum x[n] e^(-2 pi i k n / N), O(N^2) with one table of N twiddles.
inline Spectrum DirectDft(const std::vector<long double>& xr, const std::vector<long double>& xi) {
  const size_t n = xr.size();
  std::vector<long double> c(n), s(n);
  for (size_t k = 0; k < n; ++k) {
    const long double angle = 2.0L * std::numbers::pi_v<long double> * k / n;
    c[k] = std::cos(angle);
    s[k] = std::sin(angle);
  }
  Spectrum out{std::vector<long double>(n), std::vector<long double>(n)};
  for (size_t k = 0; k < n; ++k) {
    long double sumRe = 0.0L, sumIm = 0.0L;
    size_t t = 0;
    for (size_t m = 0; m < n; ++m) {
      // x e^(-i a) = (xr c + xi s) + i (xi c - xr s)
      sumRe += xr[m] * c[t] + xi[m] * s[t];
      sumIm += xi[m] * c[t] - xr[m] * s[t];
      t += k;
      if (t >= n) t -= n;
    }
    out.re[k] = sumRe;
    out.im[k] = sumIm;
  }
  return out;
}
