/*
 * Checks the small arithmetic helpers against values worked out by other means: logarithms and
 * powers, rounding integer division, a widening multiply and the bilinear transform of filter
 * coefficients. The logarithm constant and the powers of two are writable globals, which the
 * start-up tests clear and refill. The division is compared with long double arithmetic on random
 * operands, and the transform with polynomials multiplied out or evaluated directly.
 */
#include "dsp/numeric.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace {

class Numeric : public ::testing::Test {
 protected:
  void SetUp() override { InitNumeric(); }
};

TEST(NumericStartUp, ConstantsHoldTheirValuesEvenBeforeStartUp) {
  EXPECT_EQ(Ln10, static_cast<float>(std::log(10.0L)));
  for (int i = 0; i < 15; ++i) EXPECT_EQ(PowersOfTwo[i], 1 << i) << i;
  EXPECT_EQ(Log10(100.0f), 2.0f);
}

TEST(NumericStartUp, FillsTheConstants) {
  // Clearing the globals first shows that InitNumeric writes them itself; otherwise their initial
  // values would pass the test.
  Ln10 = 0.0f;
  for (auto& p : PowersOfTwo) p = 0;
  InitNumeric();
  EXPECT_EQ(Ln10, static_cast<float>(std::log(10.0L)));
  for (int i = 0; i < 15; ++i) EXPECT_EQ(PowersOfTwo[i], 1 << i) << i;
}

TEST_F(Numeric, PowerAndLog10) {
  EXPECT_EQ(Power(10.0f, 0.0f), 1.0f);
  EXPECT_EQ(Power(10.0f, -3.0f), 0.001f);
  EXPECT_EQ(Power(2.0f, 14.0f), 16384.0f);
  EXPECT_NEAR(Power(10.0f, 0.5f), 3.16227766f, 1e-6f);
  EXPECT_EQ(Log10(1000.0f), 3.0f);
  EXPECT_EQ(Log10(1.0f), 0.0f);
  EXPECT_NEAR(Log10(1e-16f), -16.0f, 1e-5f);
  // dB there and back: the two are each other's inverse to float rounding.
  for (float db : {-120.0f, -6.0f, 0.5f, 94.0f}) {
    // The tolerance grows with the level, to 2.4e-3 at -120 dB, and does not fall below 2e-5 for
    // small ones such as 0.5 dB.
    EXPECT_NEAR(20.0f * Log10(Power(10.0f, db / 20.0f)), db, 2e-5f * std::max(1.0f, std::fabs(db)));
  }
}

TEST(RoundedDivide, RoundsHalvesAwayFromZero) {
  // 7 / 2 = 3.5 goes to 4 and -7 / 2 to -4. INT32_MIN / -1 would be 2147483648, one more than
  // int32_t holds, so the result is clamped to INT32_MAX.
  const struct {
    int32_t a;
    int16_t b;
    int32_t q;
  } cases[] = {
      {7, 2, 4},
      {-7, 2, -4},
      {5, 3, 2},
      {4, 3, 1},
      {6, 3, 2},
      {-5, 3, -2},
      {7, -2, -4},
      {-7, -2, 4},
      {0, 5, 0},
      {1, 3, 0},
      {-1, 2, -1},
      {1000000, 3, 333333},  // a quotient beyond 16 bits
      {19999, 20000, 1},     // a remainder whose double passes 16 bits
      {-19999, 20000, -1},
      {10000, 20000, 1},
      {9999, 20000, 0},
      {-32768, -32768, 1},
      {INT32_MIN, -1, INT32_MAX},
      {INT32_MIN, 1, INT32_MIN},
      {12345, 0, 0},  // b = 0 is outside the contract; no trap, a plain 0
  };
  for (const auto& c : cases) EXPECT_EQ(RoundedDivide(c.a, c.b), c.q) << c.a << " / " << c.b;

  std::mt19937 rng(5);
  std::uniform_int_distribution<int32_t> a(std::numeric_limits<int32_t>::min(),
                                           std::numeric_limits<int32_t>::max());
  std::uniform_int_distribution<int> b(-32768, 32767);
  for (int i = 0; i < 20000; ++i) {
    // The shift varies the size of the dividend, from the full 32 bits down to -256..255 at a
    // shift of 23, so small quotients turn up as well.
    const int32_t x = a(rng) >> (i % 24);
    const int16_t y = static_cast<int16_t>(b(rng));
    if (y == 0) continue;
    const long long expected = std::llround(static_cast<long double>(x) / y);
    ASSERT_EQ(RoundedDivide(x, y), expected) << x << " / " << y;
  }
}

TEST(Multiply16, FullProduct) {
  EXPECT_EQ(Multiply16(-300, 300), -90000);
  EXPECT_EQ(Multiply16(-32768, -32768), 1073741824);
  EXPECT_EQ(Multiply16(32767, -32768), -1073709056);
}

using Matrix = double[kMaxBilinearCoefficients][kMaxBilinearCoefficients];

TEST(Bilinear, MatrixRowsAreTheExpandedPolynomials) {
  Matrix m;
  BilinearMatrix(3, m);
  // Row i holds the coefficients of z^-i. The middle column is (1 - z^-1)(1 + z^-1) = 1 - z^-2,
  // read downwards as 1, 0, -1.
  const double rows[3][3] = {{1, 1, 1}, {2, 0, -2}, {1, -1, 1}};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) EXPECT_EQ(m[i][j], rows[i][j]) << i << "," << j;
  }
  // Column j against (1 - z^-1)^j (1 + z^-1)^(n-1-j) multiplied out directly.
  for (int n : {1, 2, 7, 16, 33}) {
    BilinearMatrix(n, m);
    for (int j = 0; j < n; ++j) {
      std::vector<double> poly = {1.0};
      for (int f = 0; f < n - 1; ++f) {
        const double sign = f < j ? -1.0 : 1.0;
        std::vector<double> next(poly.size() + 1, 0.0);
        for (size_t i = 0; i < poly.size(); ++i) {
          next[i] += poly[i];
          next[i + 1] += sign * poly[i];
        }
        poly = next;
      }
      // Exact comparison works because the entries are integers; even the largest, 601080390 for n
      // = 33, fits a double without rounding.
      for (int i = 0; i < n; ++i) ASSERT_EQ(m[i][j], poly[i]) << "n " << n << " " << i << "," << j;
    }
  }
}

TEST(Bilinear, FirstOrderSections) {
  // Coefficients are in ascending powers. With s = (1 - z^-1) / (1 + z^-1), 1 / (1 + s) becomes (1
  // + z^-1) / 2, hence 0.5, 0.5 over 1, 0.
  const struct {
    double a[2], b[2], num[2], den[2];
  } cases[] = {
      {{1, 0}, {1, 1}, {0.5, 0.5}, {1, 0}},   // 1 / (1 + s)
      {{0, 1}, {1, 1}, {0.5, -0.5}, {1, 0}},  // s / (1 + s)
  };
  for (const auto& c : cases) {
    double num[2], den[2];
    ASSERT_TRUE(BilinearTransform(0, 2, c.a, c.b, num, den));
    for (int i = 0; i < 2; ++i) {
      EXPECT_DOUBLE_EQ(num[i], c.num[i]);
      EXPECT_DOUBLE_EQ(den[i], c.den[i]);
    }
  }
}

// A fourth-order analogue filter and its digital form agree wherever z = e^(iw) and
// s = (1 - z^-1) / (1 + z^-1) correspond; the outputs may be the inputs.
TEST(Bilinear, DigitalResponseEqualsTheAnalogueOneAtTheMappedFrequency) {
  std::vector<double> a = {0.3, -1.2, 0.7, 0.05, 2.0}, b = {1.0, 2.6, 3.4, 2.6, 1.0};
  const std::vector<double> analogA = a, analogB = b;
  ASSERT_TRUE(BilinearTransform(7, 5, a.data(), b.data(), a.data(), b.data()));
  EXPECT_EQ(b[0], 1.0);
  auto poly = [](const std::vector<double>& c, std::complex<double> x) {
    std::complex<double> sum = 0.0, power = 1.0;
    for (double v : c) {
      sum += v * power;
      power *= x;
    }
    return sum;
  };
  // On the unit circle s is j tan(w / 2). The frequencies stop short of pi, where 1 + z^-1 is 0
  // and s has no finite value.
  for (double w : {0.01, 0.3, 1.0, 2.0, 3.0}) {
    const std::complex<double> zInv = std::polar(1.0, -w);
    const std::complex<double> s = (1.0 - zInv) / (1.0 + zInv);
    const std::complex<double> analogue = poly(analogA, s) / poly(analogB, s);
    const std::complex<double> digital = poly(a, zInv) / poly(b, zInv);
    EXPECT_NEAR(std::abs(digital - analogue), 0.0, 1e-12 * std::abs(analogue)) << "w " << w;
  }
}

TEST(Bilinear, RefusesWhatItCannotNormalise) {
  // Before normalising, den[0] is the sum of b, since row 0 of the matrix is all ones, so a zero b
  // leaves nothing to divide by. A refusal must leave the outputs at 9.
  const double a[3] = {1, 2, 3}, b[3] = {0, 0, 0};
  double num[3] = {9, 9, 9}, den[3] = {9, 9, 9};
  EXPECT_FALSE(BilinearTransform(0, 3, a, b, num, den));  // den[0] = 0
  EXPECT_FALSE(BilinearTransform(0, 0, a, a, num, den));
  EXPECT_FALSE(BilinearTransform(0, 34, a, a, num, den));
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(num[i] == 9 && den[i] == 9);
}

}  // namespace
