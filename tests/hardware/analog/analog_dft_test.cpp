#include "hardware/analog/analog_dft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "dsp/dft_reference.h"

namespace hardware {
namespace {

using Complex = std::complex<double>;

// The long-double reference of the transforms; the inverse through conj(DFT(conj(x))), where
// the conjugations are exact.
std::vector<Complex> DirectDft(const std::vector<Complex>& x, bool inverse) {
  const size_t n = x.size();
  std::vector<long double> re(n), im(n);
  for (size_t j = 0; j < n; ++j) {
    re[j] = x[j].real();
    im[j] = inverse ? -x[j].imag() : x[j].imag();
  }
  const Spectrum spectrum = ::DirectDft(re, im);
  std::vector<Complex> out(n);
  for (size_t k = 0; k < n; ++k) {
    const long double imag = inverse ? -spectrum.im[k] : spectrum.im[k];
    out[k] = Complex(double(spectrum.re[k]), double(imag));
  }
  return out;
}

// The vector butterflies give the portable loops' bits, for powers of two and the chirp-z path
// (padded to 2^a, 3 2^a and 5 2^a points), with exact zeros in the data as the chirp-z padding
// has them: the processor's widest units, its 256-bit ones alone, and none. Each choice has
// transforms of its own, so no plan is shared by chance.
TEST(AnalogDft, VectorAndPortableLoopsGiveTheSameBits) {
  const VectorUnits widest = ProcessorVectorUnits();
  const VectorUnits choices[] = {widest, {widest.avx, false}, kPortableLoops};
  AnalogDft transforms[3];
  std::mt19937 rng(11);
  std::normal_distribution<double> g;
  for (size_t n :
       {2, 4, 8, 64, 1024, 65536, 3, 5, 7, 9, 11, 17, 100, 600, 1347, 2500, 4434, 5120, 12345}) {
    std::vector<Complex> x(n);
    for (Complex& v : x) v = {g(rng), g(rng)};
    for (size_t k = 0; k < n; k += 3) x[k] = 0.0;
    for (bool inverse : {false, true}) {
      std::vector<Complex> results[3];
      for (int c = 0; c < 3; ++c) {
        results[c] = x;
        transforms[c].Transform(results[c], inverse, choices[c]);
      }
      for (int c = 1; c < 3; ++c)
        ASSERT_EQ(std::memcmp(results[0].data(), results[c].data(), n * sizeof(Complex)), 0)
            << n << (inverse ? " inverse" : " forward") << ", choice " << c;
    }
  }
}

TEST(AnalogDft, MatchesTheDirectSumForEveryLengthKind) {
  AnalogDft dft;
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(-1, 1);
  // Small lengths of every kind, powers of two, and play-buffer lengths the engine makes,
  // padded to each kind of chirp-z length.
  std::vector<size_t> sizes;
  for (size_t n = 1; n <= 40; ++n) sizes.push_back(n);
  for (size_t n : {64, 512, 600, 1000, 1100, 1347, 2048, 2500, 3000, 5047, 5120})
    sizes.push_back(n);
  for (size_t n : sizes) {
    std::vector<Complex> x(n);
    for (Complex& v : x) v = {u(rng), u(rng)};
    for (bool inverse : {false, true}) {
      std::vector<Complex> fast = x;
      dft.Transform(fast, inverse, ProcessorVectorUnits());
      std::vector<Complex> slow = DirectDft(x, inverse);
      double worst = 0;
      for (size_t k = 0; k < n; ++k) worst = std::max(worst, std::abs(fast[k] - slow[k]));
      EXPECT_LT(worst, 1e-11 * double(n)) << n << (inverse ? " inverse" : " forward");
    }
  }
}

// Real samples: even lengths take the half-length path, odd ones the complex transform; both
// against the direct sum, and the upper bins exactly the conjugates of the lower.
TEST(AnalogDft, RealSamplesMatchTheDirectSumAndAreConjugateSymmetric) {
  AnalogDft dft;
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> u(-1, 1);
  for (size_t n : {1, 2, 3, 4, 5, 6, 8, 10, 31, 64, 500, 501, 502, 1024, 1347, 4434, 5120}) {
    std::vector<double> x(n);
    std::vector<Complex> asComplex(n);
    for (size_t i = 0; i < n; ++i) asComplex[i] = x[i] = u(rng);
    std::vector<Complex> fast;
    dft.RealTransform(x.data(), n, fast, ProcessorVectorUnits());
    ASSERT_EQ(fast.size(), n);
    const std::vector<Complex> slow = DirectDft(asComplex, false);
    double worst = 0;
    for (size_t k = 0; k < n; ++k) worst = std::max(worst, std::abs(fast[k] - slow[k]));
    EXPECT_LT(worst, 1e-11 * double(n)) << n;
    EXPECT_EQ(fast[0].imag(), 0.0) << n;
    for (size_t k = 1; k < n; ++k) {
      EXPECT_EQ(fast[n - k].real(), fast[k].real()) << n << " bin " << k;
      EXPECT_EQ(fast[n - k].imag(), -fast[k].imag()) << n << " bin " << k;
    }
  }
}

TEST(AnalogDft, ForwardThenInverseGivesBackNTimesTheInput) {
  AnalogDft dft;
  std::vector<Complex> x(1347);
  for (size_t i = 0; i < x.size(); ++i) x[i] = {std::sin(0.1 * double(i)), double(i % 7)};
  std::vector<Complex> y = x;
  dft.Transform(y, false, ProcessorVectorUnits());
  dft.Transform(y, true, ProcessorVectorUnits());
  for (size_t i = 0; i < x.size(); ++i)
    EXPECT_NEAR(std::abs(y[i] / double(x.size()) - x[i]), 0, 1e-12);
}

}  // namespace
}  // namespace hardware
