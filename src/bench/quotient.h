#pragma once
// Complex division for the bench's responses, evaluated for every bin of every play buffer.
#include <emmintrin.h>

#include <cmath>
#include <complex>

namespace bench {

// num / den by Smith's method (scaled by the larger part of den), which is how the compiler's
// runtime divides; written out here without the call and the guards for extreme values, which
// cost more than the arithmetic. Parts that are not all 0 or between 2^-200 and 2^200 (where
// those guards could act: overflow, underflow, infinities, NaN) take the operator itself, so
// the results are the operator's bit for bit.
[[gnu::always_inline]] inline std::complex<double> Quotient(std::complex<double> num,
                                                            std::complex<double> den) {
  const double a = num.real(), b = num.imag(), c = den.real(), d = den.imag();
  // All four parts at once: |x| <= 2^200 (false for NaN) and |x| >= 2^-200 or x == 0.
  const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(0x7FFFFFFFFFFFFFFFll));
  const __m128d ab = _mm_and_pd(_mm_set_pd(b, a), magnitude);
  const __m128d cd = _mm_and_pd(_mm_set_pd(d, c), magnitude);
  const __m128d high = _mm_set1_pd(0x1p200), low = _mm_set1_pd(0x1p-200);
  const __m128d zero = _mm_setzero_pd();
  auto tame = [&](__m128d x) {
    return _mm_and_pd(_mm_cmple_pd(x, high),
                      _mm_or_pd(_mm_cmpge_pd(x, low), _mm_cmpeq_pd(x, zero)));
  };
  if (_mm_movemask_pd(_mm_and_pd(tame(ab), tame(cd))) != 3 || (c == 0.0 && d == 0.0))
    return num / den;
  if (std::fabs(c) < std::fabs(d)) {
    const double ratio = c / d, denom = c * ratio + d;
    if (ratio != 0.0) return {(a * ratio + b) / denom, (b * ratio - a) / denom};
    return {(c * (a / d) + b) / denom, (c * (b / d) - a) / denom};
  }
  const double ratio = d / c, denom = d * ratio + c;
  if (ratio != 0.0) return {(b * ratio + a) / denom, (b - a * ratio) / denom};
  return {(a + d * (b / c)) / denom, (b - d * (a / c)) / denom};
}

}  // namespace bench
