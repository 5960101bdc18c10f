#pragma once
// Numeric helpers: power and decimal logarithm on floats, rounded integer division, the
// power-of-two table and the bilinear transform.
#include <cstdint>

extern float Ln10;               // ln 10 as a float, set by InitNumeric
extern int16_t PowersOfTwo[15];  // 1, 2, 4, ..., 16384, set by InitNumeric

void InitNumeric();  // once at start-up, before Log10 or ComplexDb is used

float Power(float base, float exponent);  // base^exponent, base > 0
float Log10(float x);                     // x > 0

// a / b rounded to nearest, halves away from zero. Unlike a 16-bit evaluation of the remainder
// this is exact for every divisor and every quotient that fits 32 bits; b = 0 gives 0 and a
// quotient beyond 32 bits is held at the nearest 32-bit value.
int32_t RoundedDivide(int32_t a, int16_t b);
int32_t Multiply16(int16_t a, int16_t b);

constexpr int kMaxBilinearCoefficients = 33;
// matrix[i][j]: coefficient of z^-i in (1 - z^-1)^j (1 + z^-1)^(n-1-j), for 1 <= n <= 33.
void BilinearMatrix(int n, double matrix[kMaxBilinearCoefficients][kMaxBilinearCoefficients]);
// s = (1 - z^-1) / (1 + z^-1) applied to H(s) = sum a[j] s^j / sum b[j] s^j; num[i] and den[i]
// are the coefficients of z^-i, den[0] = 1. analogNum, analogDen: n entries each, may alias the
// outputs. Returns false (outputs untouched) when n is outside 1..33 or the digital den[0] is 0.
// The first argument is carried for the callers and not used here.
bool BilinearTransform(int16_t unused, int n, const double* analogNum, const double* analogDen,
                       double* digitalNum, double* digitalDen);
