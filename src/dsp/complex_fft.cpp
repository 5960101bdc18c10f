/*
 * Builds the twiddle and swap tables once per length; each run then permutes the input and merges
 * ever longer sub-transforms in place.
 */
#include "dsp/complex_fft.h"

#include <cmath>
#include <numbers>
#include <utility>

ComplexFft::ComplexFft(size_t n) : n_(n), twiddles_(n / 2) {
  for (size_t i = 0; i < n / 2; ++i)
    twiddles_[i] = std::polar(1.0, -2 * std::numbers::pi * double(i) / double(n));
  // j counts bit-reversed, carrying from the top bit down: for n = 8 it runs 4, 2, 6, 1, 5, 3, 7.
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    // Keeps each pair once; a second swap would undo the first.
    if (i < j) {
      swaps_.push_back(i);
      swaps_.push_back(j);
    }
  }
}

void ComplexFft::Run(std::complex<double>* x, bool inverse) const {
  for (size_t s = 0; s < swaps_.size(); s += 2) std::swap(x[swaps_[s]], x[swaps_[s + 1]]);
  // half * stride stays n / 2, so k * stride never leaves the table.
  for (size_t half = 1, stride = n_ / 2; half < n_; half <<= 1, stride >>= 1) {
    for (size_t start = 0; start < n_; start += 2 * half) {
      std::complex<double>* a = x + start;
      std::complex<double>* b = a + half;
      for (size_t k = 0; k < half; ++k) {
        const std::complex<double> t = twiddles_[k * stride];
        const std::complex<double> w = inverse ? std::conj(t) : t;
        // The product written out: the library's guards against infinities cost more here.
        const double br = b[k].real(), bi = b[k].imag();
        const std::complex<double> p(br * w.real() - bi * w.imag(), br * w.imag() + bi * w.real());
        // Must precede the update of a[k], whose old value it needs.
        b[k] = a[k] - p;
        a[k] += p;
      }
    }
  }
}
