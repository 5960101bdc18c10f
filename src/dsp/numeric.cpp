#include "dsp/numeric.h"

#include <cmath>
#include <cstdint>
#include <limits>

// Start-up computes both; they also start out with those values so that code running before
// start-up (or a test that skips it) gets finite logarithms and never divides by zero.
float Ln10 = 2.30258512f;
int16_t PowersOfTwo[15] = {1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096, 8192, 16384};

void InitNumeric() {
  Ln10 = static_cast<float>(std::log(10.0L));
  for (int i = 0; i < 15; ++i) {
    PowersOfTwo[i] = static_cast<int16_t>(std::lround(Power(2.0f, static_cast<float>(i))));
  }
}

float Power(float base, float exponent) {
  return static_cast<float>(
      std::exp(static_cast<long double>(exponent) * std::log(static_cast<long double>(base))));
}

float Log10(float x) {
  return static_cast<float>(std::log(static_cast<long double>(x)) / static_cast<long double>(Ln10));
}

int32_t RoundedDivide(int32_t a, int16_t b) {
  if (b == 0) return 0;
  // 64-bit so that neither INT32_MIN / -1 nor twice a large remainder can overflow.
  int64_t q = int64_t{a} / b;
  const int64_t r = int64_t{a} % b;
  if (r != 0) q += (2 * r) / b;
  if (q > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (q < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(q);
}

int32_t Multiply16(int16_t a, int16_t b) {
  return int32_t{a} * int32_t{b};
}

void BilinearMatrix(int n, double matrix[kMaxBilinearCoefficients][kMaxBilinearCoefficients]) {
  if (n < 1 || n > kMaxBilinearCoefficients) return;
  for (int j = 0; j < n; ++j) matrix[0][j] = 1.0;
  double c = 1.0;
  for (int i = 1; i < n; ++i) {
    c = c * (n - i) / i;  // C(n-1, i), exact: every partial product is an integer below 2^53
    matrix[i][0] = c;
  }
  for (int i = 1; i < n; ++i) {
    for (int j = 1; j < n; ++j) {
      matrix[i][j] = matrix[i][j - 1] - matrix[i - 1][j] - matrix[i - 1][j - 1];
    }
  }
}

bool BilinearTransform(int16_t /*unused*/, int n, const double* analogNum, const double* analogDen,
                       double* digitalNum, double* digitalDen) {
  if (n < 1 || n > kMaxBilinearCoefficients) return false;
  // Copies first: the caller may pass the same arrays in and out.
  double a[kMaxBilinearCoefficients];
  double b[kMaxBilinearCoefficients];
  for (int j = 0; j < n; ++j) {
    a[j] = analogNum[j];
    b[j] = analogDen[j];
  }
  static thread_local double matrix[kMaxBilinearCoefficients][kMaxBilinearCoefficients];
  BilinearMatrix(n, matrix);
  double num[kMaxBilinearCoefficients];
  double den[kMaxBilinearCoefficients];
  for (int i = 0; i < n; ++i) {
    long double sumNum = 0.0L;
    long double sumDen = 0.0L;
    for (int j = 0; j < n; ++j) {
      sumNum += static_cast<long double>(matrix[i][j]) * a[j];
      sumDen += static_cast<long double>(matrix[i][j]) * b[j];
    }
    num[i] = static_cast<double>(sumNum);
    den[i] = static_cast<double>(sumDen);
  }
  // A zero constant term would leave every coefficient infinite or NaN.
  if (den[0] == 0.0) return false;
  const double den0 = den[0];
  for (int i = 0; i < n; ++i) digitalNum[i] = num[i] / den0;
  digitalDen[0] = 1.0;
  for (int i = 1; i < n; ++i) digitalDen[i] = den[i] / den0;
  return true;
}
