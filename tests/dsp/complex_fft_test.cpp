/*
 * Holds the in-place complex FFT to a slow direct sum at power-of-two lengths from 2 to 1024,
 * undoes it with the inverse, then measures leakage between two tones at 16384 points.
 */
#include "dsp/complex_fft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <vector>

namespace {

using Complex = std::complex<double>;

TEST(ComplexFft, MatchesADirectTransformInLongDoubleAtEverySizeAndRoundTrips) {
  std::mt19937 random(5);
  for (size_t n = 2; n <= 1024; n *= 2) {
    std::vector<Complex> x(n);
    for (Complex& v : x) v = Complex(double(random()) / 4e9 - 0.5, double(random()) / 4e9 - 0.5);
    std::vector<Complex> y = x;
    const ComplexFft fft(n);
    fft.Forward(y.data());
    for (size_t k = 0; k < n; ++k) {
      std::complex<long double> sum = 0;
      // Reducing k * i modulo n keeps the angle within one turn, so the reference loses no
      // precision to large arguments.
      for (size_t i = 0; i < n; ++i)
        sum += std::complex<long double>(x[i]) *
               std::polar(1.0L, -2 * std::numbers::pi_v<long double> * (long double)(k * i % n) /
                                    (long double)n);
      EXPECT_NEAR(y[k].real(), double(sum.real()), 1e-12 * double(n)) << n << " bin " << k;
      EXPECT_NEAR(y[k].imag(), double(sum.imag()), 1e-12 * double(n)) << n << " bin " << k;
    }
    // The inverse does not scale: it returns n times the input, hence the division by n below.
    fft.Inverse(y.data());
    for (size_t i = 0; i < n; ++i) EXPECT_NEAR(std::abs(y[i] / double(n) - x[i]), 0.0, 1e-14);
  }
}

TEST(ComplexFft, TwoTonesLandInTheirBins) {
  const size_t n = 16384;
  std::vector<Complex> x(n);
  for (size_t i = 0; i < n; ++i)
    x[i] = std::cos(2 * std::numbers::pi * 100 * double(i) / n) +
           0.001 * std::sin(2 * std::numbers::pi * 3000 * double(i) / n);
  ComplexFft(n).Forward(x.data());
  // A real tone splits between bins k and n - k, so unit amplitude gives 16384 / 2 = 8192 here and
  // 0.001 gives 8.192 in bin 3000.
  EXPECT_NEAR(std::abs(x[100]), n / 2.0, 1e-8);
  EXPECT_NEAR(std::abs(x[3000]), 0.001 * n / 2.0, 1e-8);
  double rest = 0;
  for (size_t k = 0; k < n; ++k)
    if (k != 100 && k != n - 100 && k != 3000 && k != n - 3000)
      rest = std::max(rest, std::abs(x[k]));
  EXPECT_LT(rest, 1e-8);
}

}  // namespace
