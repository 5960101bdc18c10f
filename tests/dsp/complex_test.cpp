#include "dsp/complex.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <complex>
#include <numbers>
#include <random>

#include "dsp/numeric.h"

namespace {

ComplexValue AtPhase(float degrees) {
  const long double r = degrees * std::numbers::pi_v<long double> / 180.0L;
  return {static_cast<float>(std::cos(r)), static_cast<float>(std::sin(r))};
}

TEST(ComplexArithmetic, OperationsAgainstStdComplex) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> v(-100.0f, 100.0f);
  for (int i = 0; i < 2000; ++i) {
    const ComplexValue a = {v(rng), v(rng)}, b = {v(rng), v(rng)};
    const std::complex<long double> x(a.re, a.im), y(b.re, b.im);
    const struct {
      ComplexValue got;
      std::complex<long double> want;
    } results[] = {{ComplexAdd(a, b), x + y},
                   {ComplexSub(a, b), x - y},
                   {ComplexMul(a, b), x * y},
                   {ComplexDiv(a, b), x / y}};
    for (const auto& r : results) {
      const float scale = static_cast<float>(std::abs(r.want)) + 1.0f;
      ASSERT_NEAR(r.got.re, static_cast<float>(r.want.real()), 2e-6f * scale);
      ASSERT_NEAR(r.got.im, static_cast<float>(r.want.imag()), 2e-6f * scale);
    }
    ASSERT_FLOAT_EQ(ComplexAbs(a), static_cast<float>(std::abs(x)));
    ASSERT_FLOAT_EQ(ComplexPower(a), static_cast<float>(std::norm(x)));
  }
  // The divisor's squared magnitude is rounded to float before it divides.
  const ComplexValue q = ComplexDiv({1.0f, 0.0f}, {3.0f, 0.0f});
  EXPECT_EQ(q.re, static_cast<float>(1.0L / 9.0f * 3.0f));
  EXPECT_EQ(q.im, 0.0f);
}

// A zero divisor has no quotient; the result must still be a plain number that later
// arithmetic, files and the screen can take.
TEST(ComplexArithmetic, DivisionNeverYieldsInfinityOrNan) {
  const struct {
    ComplexValue a, b, want;
  } cases[] = {
      {{1.0f, 2.0f}, {0.0f, 0.0f}, {0.0f, 0.0f}},
      {{0.0f, 0.0f}, {0.0f, 0.0f}, {0.0f, 0.0f}},
      {{5.0f, -1.0f}, {1e-24f, -1e-24f}, {0.0f, 0.0f}},  // |b|^2 underflows the float
      {{1e30f, 1e30f}, {1e-20f, 0.0f}, {FLT_MAX, FLT_MAX}},
      {{-1e30f, 0.0f}, {0.0f, 1e-20f}, {0.0f, FLT_MAX}},
  };
  for (const auto& c : cases) {
    const ComplexValue q = ComplexDiv(c.a, c.b);
    EXPECT_EQ(q.re, c.want.re);
    EXPECT_EQ(q.im, c.want.im);
  }
}

TEST(ComplexArithmetic, RatioToImpedance) {
  ComplexValue z = {0.5f, 0.0f};
  RatioToImpedance(z);
  EXPECT_FLOAT_EQ(z.re, 100.1f);
  EXPECT_EQ(z.im, 0.0f);

  const ComplexValue h = {0.3f, -0.2f};
  z = h;
  RatioToImpedance(z);
  const std::complex<long double> x(h.re, h.im);
  const std::complex<long double> want = x * 100.1L / (1.0L - x);
  EXPECT_NEAR(z.re, static_cast<float>(want.real()), 1e-4f);
  EXPECT_NEAR(z.im, static_cast<float>(want.imag()), 1e-4f);

  z = {1.0f, 0.0f};  // an open circuit measures as exactly 1: no division
  RatioToImpedance(z);
  EXPECT_EQ(z.re, 0.0f);
  EXPECT_EQ(z.im, 0.0f);
}

TEST(ComplexPhase, ConventionsAtTheAxes) {
  const struct {
    ComplexValue z;
    float degrees;
  } cases[] = {
      {{-1.0f, 0.0f}, -180.0f}, {{-1.0f, 0.001f}, 179.942704f}, {{0.0f, 0.0f}, 0.0f},
      {{1.0f, -1.0f}, -45.0f},  {{0.0f, 1.0f}, 90.0f},          {{0.0f, -1.0f}, -90.0f},
      {{1.0f, 0.0f}, 0.0f},     {{-1.0f, -1.0f}, -135.0f},      {{-1.0f, 1.0f}, 135.0f},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(ComplexPhase(c.z), c.degrees, 2e-5f) << c.z.re << " " << c.z.im;
  }
}

// A real part so small that the guard outweighs it (-1e-20 < re < 0, or exactly -1e-20, where the
// guarded denominator is 0) still lies left of the imaginary axis: the phase is the true angle
// and stays inside [-180, 180), never +-270.
TEST(ComplexPhase, TinyNegativeRealPartStaysInRange) {
  const float reals[] = {-1.0e-20f, -9.99e-21f, -5.0e-21f, -1.0e-25f, -1.0e-38f, -1.0e-45f};
  const float imags[] = {1.0f, -1.0f, 0.0f, -0.0f, 1.0e-30f, -1.0e-30f, 3.0e-21f, -3.0e-21f};
  for (float re : reals) {
    for (float im : imags) {
      const float got = ComplexPhase({re, im});
      long double want = std::atan2(static_cast<long double>(im), static_cast<long double>(re)) *
                         180.0L / std::numbers::pi_v<long double>;
      if (!(im > 0.0f)) want = want > 0.0L ? want - 360.0L : want;  // a negative real is -180
      EXPECT_GE(got, -180.0f) << re << " " << im;
      EXPECT_LT(got, 180.0f) << re << " " << im;
      EXPECT_NEAR(got, static_cast<float>(want), 2e-4f) << re << " " << im;
    }
  }
}

// Just above the negative real axis the angle is a hair below 180, which a float can only hold
// as 180 itself; the result stays the largest float below it.
TEST(ComplexPhase, JustAboveTheNegativeAxisStaysBelow180) {
  for (float im : {1.0e-10f, 1.0e-20f, 1.0e-38f}) {
    const float got = ComplexPhase({-1.0f, im});
    EXPECT_LT(got, 180.0f) << im;
    EXPECT_GT(got, 179.9999f) << im;
  }
}

TEST(ComplexDb, FloorAndUnity) {
  InitNumeric();
  EXPECT_NEAR(ComplexDb({0.0f, 0.0f}), -160.0f, 1e-4f);
  EXPECT_NEAR(ComplexDb({1.0f, 0.0f}), 0.0f, 1e-6f);
  EXPECT_NEAR(ComplexDb({0.0f, -10.0f}), 20.0f, 1e-5f);
}

TEST(UnwrapPhase, StaysWithinHalfATurnOfThePreviousPoint) {
  const struct {
    float previous, phase, want;
  } cases[] = {
      {350.0f, -170.0f, 190.0f},   {-350.0f, 170.0f, -190.0f}, {10.0f, 100.0f, 100.0f},
      {725.0f, 10.0f, 730.0f},     {0.0f, -170.0f, -170.0f},   {0.0f, 170.0f, 170.0f},
      {-0.5f, 150.0f, 150.0f},     {540.0f, -170.0f, 550.0f},  {-725.5f, -10.0f, -730.0f},
      {40000.0f, 10.0f, 39970.0f},  // beyond the 16-bit turn product
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(UnwrapPhase(c.previous, AtPhase(c.phase)), c.want, 1e-3f)
        << c.previous << " " << c.phase;
  }
  // A difference of exactly 180 is left alone.
  EXPECT_EQ(UnwrapPhase(0.0f, {-1.0f, 0.0f}), -180.0f);
  EXPECT_EQ(UnwrapPhase(-360.0f, {-1.0f, 0.0f}), -540.0f);
}

TEST(UnwrapPhase, FollowsAPhaseThatTurnsManyTimes) {
  // A delay: the phase falls by 47 degrees per point over 2000 points (about 261 turns).
  float previous = 0.0f;
  for (int k = 0; k < 2000; ++k) {
    const float want = -47.0f * k;
    previous = UnwrapPhase(previous, AtPhase(want));
    ASSERT_NEAR(previous, want, 0.01f) << k;
  }
}

TEST(WrapPhase, ReducesIntoTheClosedHalfTurn) {
  const struct {
    float angle, want;
  } cases[] = {
      {540.0f, 180.0f},   {-190.0f, 170.0f},  {190.5f, -169.5f}, {180.0f, 180.0f},
      {-180.0f, -180.0f}, {-540.0f, -180.0f}, {720.25f, 0.25f},  {-0.75f, -0.75f},
      {359.5f, -0.5f},    {1e6f, -80.0f},
  };
  for (const auto& c : cases) EXPECT_EQ(WrapPhase(c.angle), c.want) << c.angle;
}

TEST(Polar, ConversionsBothWays) {
  ComplexValue z, p;
  FromPolar({2.0f, 90.0f}, z);
  EXPECT_NEAR(z.re, 0.0f, 1e-6f);
  EXPECT_EQ(z.im, 2.0f);
  ToPolar({0.0f, 2.0f}, p);
  EXPECT_EQ(p.re, 2.0f);
  EXPECT_EQ(p.im, 90.0f);

  std::mt19937 rng(3);
  std::uniform_real_distribution<float> mag(0.01f, 1000.0f), deg(-179.9f, 179.9f);
  for (int i = 0; i < 1000; ++i) {
    const ComplexValue polar = {mag(rng), deg(rng)};
    ComplexValue back;
    FromPolar(polar, z);
    ToPolar(z, back);
    ASSERT_NEAR(back.re, polar.re, 1e-6f * polar.re);
    ASSERT_NEAR(back.im, polar.im, 1e-3f);
  }
}

}  // namespace
