// The bench's written-out complex division: the operator's own result for every pair of
// complex numbers, on both branches of the method, at the edges of the range where it hands
// over to the operator, and for zeros, infinities and NaN.
#include "bench/quotient.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <random>

namespace bench {
namespace {

using Complex = std::complex<double>;

// GCC's runtime divides as Quotient does, so there the bits must agree; another compiler's
// runtime may scale differently and round the last bit otherwise.
void ExpectOperatorResult(Complex num, Complex den) {
  const Complex want = num / den, got = Quotient(num, den);
  if (std::isnan(want.real()) || std::isnan(want.imag())) {
    EXPECT_EQ(std::isnan(got.real()), std::isnan(want.real())) << num << " / " << den;
    EXPECT_EQ(std::isnan(got.imag()), std::isnan(want.imag())) << num << " / " << den;
    return;
  }
#if defined(__GNUC__) && !defined(__clang__)
  EXPECT_EQ(std::memcmp(&want, &got, sizeof want), 0)
      << std::hexfloat << num << " / " << den << ": " << want << " against " << got;
#else
  EXPECT_LE(std::abs(got - want), 4 * DBL_EPSILON * std::abs(want)) << num << " / " << den;
#endif
}

TEST(Quotient, GivesTheOperatorsResultAtEdgesAndSpecialValues) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Complex cases[][2] = {
      {{1.0, 0.0}, {0.0, 2.5e-3}},  // 1 / (j w L): the real part of den is 0
      {{1.0, 0.0}, {2.5e-3, 0.0}},  // its imaginary part is 0
      {{-0.0, 0.0}, {0.0, -3.0}},   // signed zeros in and out
      {{0.0, -0.0}, {-0.0, 3.0}},
      {{6.2, 1.7}, {14.2, 1.7}},              // |c| > |d|
      {{6.2, 17.0}, {1.2, 17.0}},             // |c| < |d|
      {{3.0, 4.0}, {5.0, 5.0}},               // |c| == |d|
      {{0x1p200, 1.0}, {0x1p200, 0x1p-200}},  // the largest and smallest parts it takes itself
      {{0x1p201, 1.0}, {3.0, 1.0}},           // just beyond: the operator's
      {{1.0, 0x1p-201}, {3.0, 1.0}},
      {{1.0, 1.0}, {0x1p-1000, 0x1p-1020}},  // tiny den: the runtime scales it
      {{1.0, 1.0}, {DBL_MAX, DBL_MAX}},      // huge den: the runtime halves it
      {{4.9e-324, 1.0}, {3.0, 2.0}},         // a subnormal part
      // Tiny parts whose products the runtime keeps from underflowing.
      {{0x1.975f305d458d4p-997, 0x1.e9bf335ed2062p-942},
       {0x0.020a76a99671p-1022, 0x0.395c1ebd55e3bp-1022}},
      {{0x1.470b8f8ee5ba2p-987, 0x0.0000d98130a41p-1022},
       {0x1.d54da59c0d9fap-1015, 0x1.d1f7684d2241p-977}},
      {{1.0, 2.0}, {0.0, 0.0}},  // by zero
      {{0.0, 0.0}, {0.0, 0.0}},
      {{inf, 1.0}, {3.0, 2.0}},
      {{1.0, 2.0}, {inf, 0.0}},
      {{1.0, 2.0}, {nan, 1.0}},
      {{nan, 2.0}, {1.0, 1.0}},
  };
  for (const auto& c : cases) ExpectOperatorResult(c[0], c[1]);
}

// Parts of random sign and size over the whole exponent range or near 1, a tenth of them zero.
TEST(Quotient, GivesTheOperatorsResultForRandomParts) {
  std::mt19937_64 random(15);
  std::uniform_int_distribution<int> exponent(-1074, 1023), zero(0, 9);
  std::uniform_real_distribution<double> mantissa(1.0, 2.0);
  auto part = [&] {
    if (zero(random) == 0) return (random() & 1) ? -0.0 : 0.0;
    const double v = std::ldexp(mantissa(random), exponent(random) / (zero(random) < 5 ? 10 : 1));
    return (random() & 1) ? -v : v;
  };
  for (int i = 0; i < 200000; ++i) {
    const Complex num(part(), part()), den(part(), part());
    ExpectOperatorResult(num, den);
  }
}

}  // namespace
}  // namespace bench
