#include "hardware/analog/analog_dft.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>

namespace hardware {

using Complex = AnalogDft::Complex;

// Twiddles of one power-of-two size, stage by stage so each stage reads them in order: stage
// len holds twiddle k < len / 2 of e^(-2 pi i k / len) at offset len / 2 - 1. Each twiddle is
// kept as two pairs, (re, re) and (-im, im), so that a complex product is two multiplies and an
// add on a vector of (re, im) values: hr wr + hi (-wi) is the same number as hr wr - hi wi.
struct AnalogDft::Radix2Plan {
  std::vector<double> forwardRe, forwardIm, inverseRe, inverseIm;
  std::vector<uint32_t> reversed;  // index i with its bits reversed
};

namespace {

// Play buffers come back in a handful of lengths; keep their plans, but not without bound.
constexpr size_t kMaxPlans = 32;

// The joining passes of 3 and 5 points cost about as much as this many radix-2 stages.
constexpr double kJoin3 = 1.6, kJoin5 = 2.2;

// Twiddle w at `at` in the (re, re), (-im, im) layout; the inverse's is its conjugate.
template <class Plan>
void PutTwiddle(Plan& plan, size_t at, Complex w) {
  plan.forwardRe[at] = plan.forwardRe[at + 1] = w.real();
  plan.forwardIm[at] = -w.imag();
  plan.forwardIm[at + 1] = w.imag();
  plan.inverseRe[at] = plan.inverseRe[at + 1] = w.real();
  plan.inverseIm[at] = w.imag();
  plan.inverseIm[at + 1] = -w.imag();
}

}  // namespace

const AnalogDft::Radix2Plan& AnalogDft::Radix2For(size_t n) {
  auto& plans = radix2_;
  auto it = plans.find(n);
  if (it != plans.end()) return *it->second;
  if (plans.size() >= kMaxPlans) plans.clear();
  auto plan = std::make_unique<Radix2Plan>();
  plan->forwardRe.resize(2 * n);
  plan->forwardIm.resize(2 * n);
  plan->inverseRe.resize(2 * n);
  plan->inverseIm.resize(2 * n);
  plan->reversed.resize(n);
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    plan->reversed[i] = uint32_t(j);
  }
  for (size_t len = 2; len <= n; len <<= 1)
    for (size_t k = 0; k < len / 2; ++k) {
      Complex w = std::polar(1.0, -2 * std::numbers::pi * double(k) / double(len));
      PutTwiddle(*plan, 2 * (len / 2 - 1 + k), w);
    }
  return *plans.emplace(n, std::move(plan)).first->second;
}

// e^(-2 pi i j / N) for j <= N / 2: the chirps, and the twiddles that split a transform in
// two halves. Only the first eighth (quarter, half, as N allows) is computed; the rest are
// its exact reflections: w(N/4 - j) = -i conj(w(j)), w(N/2 - j) = -conj(w(j)).
const std::vector<Complex>& AnalogDft::RootsOfUnity(size_t N) {
  auto& tables = roots_;
  auto it = tables.find(N);
  if (it != tables.end()) return it->second;
  if (tables.size() >= kMaxPlans) tables.clear();
  std::vector<Complex> w(N / 2 + 1);
  const size_t computed = N % 4 == 0 ? N / 8 : N % 2 == 0 ? N / 4 : N / 2;
  for (size_t j = 0; j <= computed; ++j)
    w[j] = std::polar(1.0, -2 * std::numbers::pi * double(j) / double(N));
  if (N % 4 == 0)
    for (size_t j = computed + 1; j <= N / 4; ++j)
      w[j] = {-w[N / 4 - j].imag(), -w[N / 4 - j].real()};
  if (N % 2 == 0)
    for (size_t j = N / 4 + 1; j <= N / 2; ++j) w[j] = -std::conj(w[N / 2 - j]);
  return tables.emplace(N, std::move(w)).first->second;
}

namespace {

// One stage of butterflies in plain arithmetic: the library's complex product guards against
// infinities we never have. Same products and sums, in the same order, as the vector stage.
void Radix2StagePortable(double* a, size_t n, size_t half, const double* wre, const double* wim) {
  for (size_t i = 0; i < n; i += 2 * half) {
    double* lo = a + 2 * i;
    double* hi = a + 2 * (i + half);
    for (size_t k = 0; k < half; ++k) {
      double wr = wre[2 * k], wi = wim[2 * k + 1];
      double hr = hi[2 * k], hm = hi[2 * k + 1];
      double vr = hr * wr + hm * -wi;
      double vi = hm * wr + hr * wi;
      double ur = lo[2 * k], ui = lo[2 * k + 1];
      lo[2 * k] = ur + vr;
      lo[2 * k + 1] = ui + vi;
      hi[2 * k] = ur - vr;
      hi[2 * k + 1] = ui - vi;
    }
  }
}

// Two butterflies at a time with 256-bit vectors where the processor has them.
__attribute__((target("avx"))) void Radix2StageAvx(double* a, size_t n, size_t half,
                                                   const double* wre, const double* wim) {
  for (size_t i = 0; i < n; i += 2 * half) {
    double* lo = a + 2 * i;
    double* hi = a + 2 * (i + half);
    for (size_t k = 0; k < half; k += 2) {
      __m256d h = _mm256_loadu_pd(hi + 2 * k);
      __m256d swapped = _mm256_permute_pd(h, 0x5);
      __m256d v = _mm256_add_pd(_mm256_mul_pd(h, _mm256_loadu_pd(wre + 2 * k)),
                                _mm256_mul_pd(swapped, _mm256_loadu_pd(wim + 2 * k)));
      __m256d u = _mm256_loadu_pd(lo + 2 * k);
      _mm256_storeu_pd(lo + 2 * k, _mm256_add_pd(u, v));
      _mm256_storeu_pd(hi + 2 * k, _mm256_sub_pd(u, v));
    }
  }
}

// The stage of span 2, whose butterflies pair the two halves of each group of four: one vector
// each, the twiddles loaded once.
__attribute__((target("avx"))) void Radix2SecondStageAvx(double* a, size_t n, const double* wre,
                                                         const double* wim) {
  const __m256d vre = _mm256_loadu_pd(wre), vim = _mm256_loadu_pd(wim);
  for (size_t i = 0; i < n; i += 4) {
    const __m256d h = _mm256_loadu_pd(a + 2 * i + 4);
    const __m256d v =
        _mm256_add_pd(_mm256_mul_pd(h, vre), _mm256_mul_pd(_mm256_permute_pd(h, 0x5), vim));
    const __m256d u = _mm256_loadu_pd(a + 2 * i);
    _mm256_storeu_pd(a + 2 * i, _mm256_add_pd(u, v));
    _mm256_storeu_pd(a + 2 * i + 4, _mm256_sub_pd(u, v));
  }
}

// The first stage, whose butterflies join neighbours: two butterflies per pair of vectors,
// regrouped so that each lane does what the portable loop does.
__attribute__((target("avx"))) void Radix2FirstStageAvx(double* a, size_t n, const double* wre,
                                                        const double* wim) {
  const __m256d vre = _mm256_broadcast_pd(reinterpret_cast<const __m128d*>(wre));
  const __m256d vim = _mm256_broadcast_pd(reinterpret_cast<const __m128d*>(wim));
  for (size_t i = 0; i < n; i += 4) {
    __m256d first = _mm256_loadu_pd(a + 2 * i), second = _mm256_loadu_pd(a + 2 * i + 4);
    __m256d u = _mm256_permute2f128_pd(first, second, 0x20);
    __m256d h = _mm256_permute2f128_pd(first, second, 0x31);
    __m256d swapped = _mm256_permute_pd(h, 0x5);
    __m256d v = _mm256_add_pd(_mm256_mul_pd(h, vre), _mm256_mul_pd(swapped, vim));
    __m256d sum = _mm256_add_pd(u, v), difference = _mm256_sub_pd(u, v);
    _mm256_storeu_pd(a + 2 * i, _mm256_permute2f128_pd(sum, difference, 0x20));
    _mm256_storeu_pd(a + 2 * i + 4, _mm256_permute2f128_pd(sum, difference, 0x31));
  }
}

// Four butterflies at a time where the processor has 512-bit vectors.
__attribute__((target("avx512f"))) void Radix2StageAvx512(double* a, size_t n, size_t half,
                                                          const double* wre, const double* wim) {
  for (size_t i = 0; i < n; i += 2 * half) {
    double* lo = a + 2 * i;
    double* hi = a + 2 * (i + half);
    for (size_t k = 0; k < half; k += 4) {
      __m512d h = _mm512_loadu_pd(hi + 2 * k);
      __m512d swapped = _mm512_shuffle_pd(h, h, 0x55);  // re and im swapped
      __m512d v = _mm512_add_pd(_mm512_mul_pd(h, _mm512_loadu_pd(wre + 2 * k)),
                                _mm512_mul_pd(swapped, _mm512_loadu_pd(wim + 2 * k)));
      __m512d u = _mm512_loadu_pd(lo + 2 * k);
      _mm512_storeu_pd(lo + 2 * k, _mm512_add_pd(u, v));
      _mm512_storeu_pd(hi + 2 * k, _mm512_sub_pd(u, v));
    }
  }
}

// h times the twiddle (wr, wi pairs as in the plan), as the vector stages compute it.
__attribute__((target("avx512f"), always_inline)) inline __m512d Twiddled512(__m512d h, __m512d wr,
                                                                             __m512d wi) {
  return _mm512_add_pd(_mm512_mul_pd(h, wr), _mm512_mul_pd(_mm512_shuffle_pd(h, h, 0x55), wi));
}

// Two stages in one pass, spans half and 2 half, four butterflies at a time: each element
// loaded and stored once for both. Every butterfly is the one the single stages do, so the
// bits are theirs.
__attribute__((target("avx512f"))) void Radix2TwoStagesAvx512(double* a, size_t n, size_t half,
                                                              const double* are, const double* aim,
                                                              const double* bre,
                                                              const double* bim) {
  for (size_t i = 0; i < n; i += 4 * half) {
    double* q0 = a + 2 * i;
    double* q1 = q0 + 2 * half;
    double* q2 = q0 + 4 * half;
    double* q3 = q0 + 6 * half;
    for (size_t k = 0; k < half; k += 4) {
      const __m512d wr = _mm512_loadu_pd(are + 2 * k), wi = _mm512_loadu_pd(aim + 2 * k);
      const __m512d x0 = _mm512_loadu_pd(q0 + 2 * k), x1 = _mm512_loadu_pd(q1 + 2 * k);
      const __m512d x2 = _mm512_loadu_pd(q2 + 2 * k), x3 = _mm512_loadu_pd(q3 + 2 * k);
      const __m512d v1 = Twiddled512(x1, wr, wi), v3 = Twiddled512(x3, wr, wi);
      const __m512d y0 = _mm512_add_pd(x0, v1), y1 = _mm512_sub_pd(x0, v1);
      const __m512d y2 = _mm512_add_pd(x2, v3), y3 = _mm512_sub_pd(x2, v3);
      const __m512d v2 =
          Twiddled512(y2, _mm512_loadu_pd(bre + 2 * k), _mm512_loadu_pd(bim + 2 * k));
      const __m512d w3 = Twiddled512(y3, _mm512_loadu_pd(bre + 2 * (half + k)),
                                     _mm512_loadu_pd(bim + 2 * (half + k)));
      _mm512_storeu_pd(q0 + 2 * k, _mm512_add_pd(y0, v2));
      _mm512_storeu_pd(q2 + 2 * k, _mm512_sub_pd(y0, v2));
      _mm512_storeu_pd(q1 + 2 * k, _mm512_add_pd(y1, w3));
      _mm512_storeu_pd(q3 + 2 * k, _mm512_sub_pd(y1, w3));
    }
  }
}

// The butterflies of a transform whose input is already in bit-reversed order, with the
// twiddles of its direction (a plan's forward or inverse ones). The stages from span firstHalf
// on: the earlier ones are done.
void Radix2Stages(const double* re, const double* im, double* a, size_t n, size_t firstHalf,
                  VectorUnits units) {
  const bool avx = units.avx, avx512 = units.avx && units.avx512;
  for (size_t half = firstHalf; half < n; half <<= 1) {
    const double* wre = re + 2 * (half - 1);
    const double* wim = im + 2 * (half - 1);
    if (avx512 && half >= 4 && 4 * half <= n) {
      Radix2TwoStagesAvx512(a, n, half, wre, wim, re + 2 * (2 * half - 1), im + 2 * (2 * half - 1));
      half <<= 1;
    } else if (avx512 && half >= 4)
      Radix2StageAvx512(a, n, half, wre, wim);
    else if (avx && half == 2)
      Radix2SecondStageAvx(a, n, wre, wim);
    else if (avx && half >= 2)
      Radix2StageAvx(a, n, half, wre, wim);
    else if (avx && n >= 4)
      Radix2FirstStageAvx(a, n, wre, wim);
    else
      Radix2StagePortable(a, n, half, wre, wim);
  }
}

}  // namespace

// The input is read at in[2 j stride], in[2 j stride + 1] (complex j), the result written to
// out; in and out may be the same array when the stride is 1.
void AnalogDft::Radix2(const double* in, size_t stride, Complex* out, size_t n, bool inverse,
                       VectorUnits units) {
  const Radix2Plan& plan = Radix2For(n);
  if (in != reinterpret_cast<const double*>(out) || stride != 1)
    for (size_t i = 0; i < n; ++i) out[i] = {in[2 * i * stride], in[2 * i * stride + 1]};
  for (size_t i = 1; i < n; ++i)
    if (size_t j = plan.reversed[i]; i < j) std::swap(out[i], out[j]);
  Radix2Stages((inverse ? plan.inverseRe : plan.forwardRe).data(),
               (inverse ? plan.inverseIm : plan.forwardIm).data(), reinterpret_cast<double*>(out),
               n, 1, units);
}

namespace {

// Chirp-z lengths: m = r M with M a power of two and r one of kRadices. The transform of m
// points is r transforms of M points (every r-th element, decimation in time) and a pass of
// r-point butterflies that joins them; with r = 1 it is the plain power-of-two transform.
// Factors of 3 and 5 let m sit closer to the 2n - 1 points the convolution needs.
constexpr size_t kRadices[] = {1, 3, 5};

// What an m-point transform needs beyond the M-point plan: where each element of the
// blocked, bit-reversed layout comes from, and the twiddles of the joining pass.
}  // namespace

struct AnalogDft::PaddedPlan {
  size_t r = 1, M = 0;
  // Place s M + i of the layout holds element r rev(i) + s: block s, bit-reversed.
  std::vector<uint32_t> from;
  // W^(s k) for s = 1 .. r - 1 and k < M, W = e^(-2 pi i / m), at 2 ((s - 1) M + k), stored
  // as the radix-2 twiddles are: (re, re) and (-im, im); the inverse's are the conjugates.
  std::vector<double> forwardRe, forwardIm, inverseRe, inverseIm;
};

const AnalogDft::PaddedPlan& AnalogDft::PaddedFor(size_t r, size_t M) {
  auto& plans = padded_;
  const size_t m = r * M;
  auto it = plans.find(m);
  if (it != plans.end()) return *it->second;
  if (plans.size() >= kMaxPlans) plans.clear();
  auto plan = std::make_unique<PaddedPlan>();
  plan->r = r;
  plan->M = M;
  const std::vector<uint32_t>& reversed = Radix2For(M).reversed;
  plan->from.resize(m);
  for (size_t s = 0; s < r; ++s)
    for (size_t i = 0; i < M; ++i) plan->from[s * M + i] = uint32_t(r * reversed[i] + s);
  const size_t count = 2 * (r - 1) * M;
  plan->forwardRe.resize(count);
  plan->forwardIm.resize(count);
  plan->inverseRe.resize(count);
  plan->inverseIm.resize(count);
  for (size_t s = 1; s < r; ++s)
    for (size_t k = 0; k < M; ++k) {
      const Complex w = std::polar(1.0, -2 * std::numbers::pi * double(s * k) / double(m));
      PutTwiddle(*plan, 2 * ((s - 1) * M + k), w);
    }
  return *plans.emplace(m, std::move(plan)).first->second;
}

namespace {

// The joining pass, in place: block s holds the M-point transform F_s of elements r j + s;
// X[k + q M] = sum_s w^(s q) W^(s k) F_s[k], w = e^(-2 pi i / r) (conjugated for the
// inverse). V is a vector of (re, im) pairs; every lane does the same operations in the same
// order, so the narrow and wide vectors give the same bits. No helper functions: vectors
// wider than the default target may not cross a function boundary there.
// `to` = `from` with re and im of each pair exchanged. A macro, not a function, for the reason
// above; __builtin_shufflevector is the form both GCC and clang know.
#define VARO_SWAP_PAIRS(to, from)                                       \
  do {                                                                  \
    if constexpr (kLanes == 2)                                          \
      to = __builtin_shufflevector(from, from, 1, 0);                   \
    else if constexpr (kLanes == 4)                                     \
      to = __builtin_shufflevector(from, from, 1, 0, 3, 2);             \
    else                                                                \
      to = __builtin_shufflevector(from, from, 1, 0, 3, 2, 5, 4, 7, 6); \
  } while (0)

template <class V, size_t R>
__attribute__((always_inline)) inline void JoinBody(double* a, size_t M, const double* wre,
                                                    const double* wim, bool inverse) {
  constexpr size_t kLanes = sizeof(V) / sizeof(double), kStep = kLanes / 2;
  // (c, -c) pairs: the swapped value times them is -i c times it, the forward butterflies'
  // rotation; the inverse's is i c.
  const double sign = inverse ? -1.0 : 1.0;
  V rotate3, rotate5;
  for (size_t l = 0; l < kLanes; ++l) {
    rotate3[l] = (l % 2 == 0 ? sign : -sign) * 0.86602540378443864676;  // sin(2 pi / 3)
    rotate5[l] = l % 2 == 0 ? sign : -sign;
  }
  for (size_t k = 0; k < M; k += kStep) {
    V x[R];
#pragma GCC unroll 5
    for (size_t s = 0; s < R; ++s) std::memcpy(&x[s], a + 2 * (s * M + k), sizeof(V));
#pragma GCC unroll 4
    for (size_t s = 1; s < R; ++s) {
      V wr, wi;
      std::memcpy(&wr, wre + 2 * ((s - 1) * M + k), sizeof(V));
      std::memcpy(&wi, wim + 2 * ((s - 1) * M + k), sizeof(V));
      V swapped;
      VARO_SWAP_PAIRS(swapped, x[s]);
      x[s] = x[s] * wr + swapped * wi;
    }
    V y[R];
    if constexpr (R == 3) {
      const V t1 = x[1] + x[2], t2 = x[1] - x[2];
      const V m1 = x[0] - t1 * 0.5;
      V m2;
      VARO_SWAP_PAIRS(m2, t2);
      m2 *= rotate3;
      y[0] = x[0] + t1;
      y[1] = m1 + m2;
      y[2] = m1 - m2;
    } else {
      constexpr double kCos1 = 0.30901699437494742410, kCos2 = -0.80901699437494742410;
      constexpr double kSin1 = 0.95105651629515357212, kSin2 = 0.58778525229247312917;
      const V t1 = x[1] + x[4], t2 = x[2] + x[3], t3 = x[1] - x[4], t4 = x[2] - x[3];
      const V m1 = x[0] + t1 * kCos1 + t2 * kCos2;
      const V m2 = x[0] + t1 * kCos2 + t2 * kCos1;
      const V s1 = t3 * kSin1 + t4 * kSin2;
      const V s2 = t3 * kSin2 - t4 * kSin1;
      V r1, r2;
      VARO_SWAP_PAIRS(r1, s1);
      VARO_SWAP_PAIRS(r2, s2);
      r1 *= rotate5;
      r2 *= rotate5;
      y[0] = x[0] + t1 + t2;
      y[1] = m1 + r1;
      y[4] = m1 - r1;
      y[2] = m2 + r2;
      y[3] = m2 - r2;
    }
#pragma GCC unroll 5
    for (size_t q = 0; q < R; ++q) std::memcpy(a + 2 * (q * M + k), &y[q], sizeof(V));
  }
}

#undef VARO_SWAP_PAIRS

typedef double Pair __attribute__((vector_size(16)));
typedef double TwoPairs __attribute__((vector_size(32)));
typedef double FourPairs __attribute__((vector_size(64)));

template <size_t R>
void JoinPortable(double* a, size_t M, const double* wre, const double* wim, bool inverse) {
  JoinBody<Pair, R>(a, M, wre, wim, inverse);
}

template <size_t R>
__attribute__((target("avx"))) void JoinAvx(double* a, size_t M, const double* wre,
                                            const double* wim, bool inverse) {
  JoinBody<TwoPairs, R>(a, M, wre, wim, inverse);
}

template <size_t R>
__attribute__((target("avx512f"))) void JoinAvx512(double* a, size_t M, const double* wre,
                                                   const double* wim, bool inverse) {
  JoinBody<FourPairs, R>(a, M, wre, wim, inverse);
}

}  // namespace

// The m-point transform of a in the blocked, bit-reversed layout, in place, natural order out;
// the radix-2 stages from span firstHalf on.
void AnalogDft::PaddedTransform(const PaddedPlan& pad, double* a, bool inverse, size_t firstHalf,
                                VectorUnits units) {
  const Radix2Plan& radix2 = Radix2For(pad.M);
  const double* re = (inverse ? radix2.inverseRe : radix2.forwardRe).data();
  const double* im = (inverse ? radix2.inverseIm : radix2.forwardIm).data();
  for (size_t s = 0; s < pad.r; ++s)
    Radix2Stages(re, im, a + 2 * s * pad.M, pad.M, firstHalf, units);
  if (pad.r == 1) return;
  const double* wre = (inverse ? pad.inverseRe : pad.forwardRe).data();
  const double* wim = (inverse ? pad.inverseIm : pad.forwardIm).data();
  const bool avx = units.avx, avx512 = avx && units.avx512;
  if (pad.r == 3)
    (avx512 ? JoinAvx512<3> : avx ? JoinAvx<3> : JoinPortable<3>)(a, pad.M, wre, wim, inverse);
  else
    (avx512 ? JoinAvx512<5> : avx ? JoinAvx<5> : JoinPortable<5>)(a, pad.M, wre, wim, inverse);
}

namespace {

// z[i] = y[from[i]] kernel[i], with the inverse transform's first stage done on the way
// (the butterflies of neighbours, twiddle wre[0..1], wim[0..1]): the same operations as
// the product loop and that stage.
void GatherProductsPortable(const double* y, double* z, const uint32_t* from, const double* kernel,
                            size_t m, const double* wre, const double* wim) {
  const double wr = wre[0], wi = wim[1];
  for (size_t i = 0; i < m; i += 2) {
    const double* a = y + 2 * from[i];
    const double* b = y + 2 * from[i + 1];
    const double* ka = kernel + 2 * i;
    const double* kb = ka + 2;
    const double ur = a[0] * ka[0] - a[1] * ka[1], ui = a[0] * ka[1] + a[1] * ka[0];
    const double hr = b[0] * kb[0] - b[1] * kb[1], hm = b[0] * kb[1] + b[1] * kb[0];
    const double vr = hr * wr + hm * -wi;
    const double vi = hm * wr + hr * wi;
    z[2 * i] = ur + vr;
    z[2 * i + 1] = ui + vi;
    z[2 * i + 2] = ur - vr;
    z[2 * i + 3] = ui - vi;
  }
}

// Four products at a time: ar kr - ai ki and ai kr + ar ki are the portable loop's sums.
__attribute__((target("avx"))) void GatherProductsAvx(const double* y, double* z,
                                                      const uint32_t* from, const double* kernel,
                                                      size_t m, const double* wre,
                                                      const double* wim) {
  const __m256d vre = _mm256_broadcast_pd(reinterpret_cast<const __m128d*>(wre));
  const __m256d vim = _mm256_broadcast_pd(reinterpret_cast<const __m128d*>(wim));
  for (size_t i = 0; i < m; i += 4) {
    // Places i and i + 2 in one vector, i + 1 and i + 3 in the other.
    const __m256d a = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(y + 2 * from[i])),
                                           _mm_loadu_pd(y + 2 * from[i + 2]), 1);
    const __m256d b =
        _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(y + 2 * from[i + 1])),
                             _mm_loadu_pd(y + 2 * from[i + 3]), 1);
    const __m256d k01 = _mm256_loadu_pd(kernel + 2 * i), k23 = _mm256_loadu_pd(kernel + 2 * i + 4);
    const __m256d ka = _mm256_permute2f128_pd(k01, k23, 0x20);
    const __m256d kb = _mm256_permute2f128_pd(k01, k23, 0x31);
    const __m256d u =
        _mm256_addsub_pd(_mm256_mul_pd(a, _mm256_movedup_pd(ka)),
                         _mm256_mul_pd(_mm256_permute_pd(a, 0x5), _mm256_permute_pd(ka, 0xF)));
    const __m256d h =
        _mm256_addsub_pd(_mm256_mul_pd(b, _mm256_movedup_pd(kb)),
                         _mm256_mul_pd(_mm256_permute_pd(b, 0x5), _mm256_permute_pd(kb, 0xF)));
    const __m256d v =
        _mm256_add_pd(_mm256_mul_pd(h, vre), _mm256_mul_pd(_mm256_permute_pd(h, 0x5), vim));
    const __m256d sum = _mm256_add_pd(u, v), difference = _mm256_sub_pd(u, v);
    _mm256_storeu_pd(z + 2 * i, _mm256_permute2f128_pd(sum, difference, 0x20));
    _mm256_storeu_pd(z + 2 * i + 4, _mm256_permute2f128_pd(sum, difference, 0x31));
  }
}

// Bluestein's chirp and the transform of its conjugate, for one length.
// The transforms of size m take their input in the blocked, bit-reversed layout; the plan
// keeps what lets every pass read its input in that order rather than scatter its output.
}  // namespace

struct AnalogDft::BluesteinPlan {
  size_t r = 1, M = 0;
  std::vector<Complex> chirp;           // e^(-i pi k^2 / n)
  std::vector<Complex> kernelReversed;  // forward transform of conj(chirp), wrapped to m,
                                        // in the layout, divided by m
  // The places of the first transform's input that get a sample, in increasing order; the
  // sample each takes, and the chirp it is multiplied with.
  std::vector<uint32_t> placedAt, placedFrom;
  std::vector<Complex> placedChirp;
};

namespace {

// The cheapest m = r M >= 2n - 1, by a rough count of the work: a radix-2 stage per
// halving of M, and the joining pass as so many stages.
void ChoosePadding(size_t n, size_t& r, size_t& M) {
  double best = HUGE_VAL;
  for (size_t radix : kRadices) {
    size_t blocks = radix == 1 ? 1 : 4;  // the vector stages want four points or more
    while (radix * blocks < 2 * n - 1) blocks <<= 1;
    const double join = radix == 1 ? 0.0 : radix == 3 ? kJoin3 : kJoin5;
    const double cost = double(radix * blocks) * (std::log2(double(blocks)) + join);
    if (cost < best) {
      best = cost;
      r = radix;
      M = blocks;
    }
  }
}

}  // namespace

const AnalogDft::BluesteinPlan& AnalogDft::BluesteinFor(size_t n, VectorUnits units) {
  auto& plans = bluestein_;
  auto it = plans.find(n);
  if (it != plans.end()) return *it->second;
  if (plans.size() >= kMaxPlans) plans.clear();
  auto plan = std::make_unique<BluesteinPlan>();
  ChoosePadding(n, plan->r, plan->M);
  const size_t r = plan->r, M = plan->M, m = r * M;
  plan->chirp.resize(n);
  // e^(-i pi k^2 / n) = w(k^2 mod 2n) of the 2n-th roots, which keeps the angle small, so the
  // chirp stays accurate for large n.
  const std::vector<Complex>& roots = RootsOfUnity(2 * n);
  for (size_t k = 0; k < n; ++k) {
    const size_t k2 = size_t((uint64_t(k) * k) % (2 * n));
    plan->chirp[k] = k2 <= n ? roots[k2] : std::conj(roots[2 * n - k2]);
  }
  // The kernel is placed straight in the layout: the values the swaps would put there, so
  // the stages give the same bits without a pass of swaps.
  const PaddedPlan& pad = PaddedFor(r, M);
  std::vector<Complex> kernel(m);
  for (size_t i = 0; i < m; ++i) {
    const size_t k = pad.from[i], wrapped = std::min(k, m - k);
    kernel[i] = wrapped < n ? std::conj(plan->chirp[wrapped]) : Complex(0.0);
  }
  PaddedTransform(pad, reinterpret_cast<double*>(kernel.data()), false, 1, units);
  // The convolution's 1 / m goes into the kernel: for a power of two it is exact, and the
  // same bits come out as scaling the result.
  const double scale = 1.0 / double(m);
  plan->kernelReversed.resize(m);
  plan->placedAt.reserve(n);
  plan->placedFrom.reserve(n);
  plan->placedChirp.reserve(n);
  for (size_t i = 0; i < m; ++i) {
    plan->kernelReversed[i] = kernel[pad.from[i]] * scale;
    if (pad.from[i] < n) {
      plan->placedAt.push_back(uint32_t(i));
      plan->placedFrom.push_back(pad.from[i]);
      plan->placedChirp.push_back(plan->chirp[pad.from[i]]);
    }
  }
  return *plans.emplace(n, std::move(plan)).first->second;
}

void AnalogDft::Bluestein(const double* in, size_t stride, Complex* out, size_t n, bool inverse,
                          VectorUnits units) {
  // The inverse is the forward transform of the conjugate, conjugated. Products are written
  // out: the same multiplies and sums as the library's, without its guard against infinities.
  const BluesteinPlan& plan = BluesteinFor(n, units);
  const PaddedPlan& pad = PaddedFor(plan.r, plan.M);
  const size_t m = plan.r * plan.M;
  const uint32_t* from = pad.from.data();
  const double sign = inverse ? -1.0 : 1.0;
  // Each transform's input is gathered in the layout, so neither needs a pass of swaps; the
  // values are the same, so are the bits. The two buffers only grow: what lies past m is never
  // read, and shrinking and growing them again would fill them for nothing.
  std::vector<Complex>& first = first_;
  std::vector<Complex>& second = second_;
  if (first.size() < m) {
    first.resize(m);
    second.resize(m);
  }
  double* x = reinterpret_cast<double*>(out);
  double* y = reinterpret_cast<double*>(first.data());
  double* z = reinterpret_cast<double*>(second.data());
  const double* chirp = reinterpret_cast<const double*>(plan.chirp.data());
  const double* placedChirp = reinterpret_cast<const double*>(plan.placedChirp.data());
  const double* kernel = reinterpret_cast<const double*>(plan.kernelReversed.data());
  // Samples sit in the first half of each block (m >= 2n), so in bit-reversed order every
  // odd place is zero and the first stage's butterfly (u, 0) gives u + 0 and u - 0 = u: done
  // here as it is placed. Adding zero keeps what the butterfly does to a negative zero.
  // Places are in increasing order; the gaps between them (and after the last) are zeroed
  // here rather than the whole buffer first.
  size_t filled = 0;
  for (size_t j = 0; j < n; ++j) {
    const size_t at = plan.placedAt[j], source = plan.placedFrom[j];
    std::fill(first.begin() + filled, first.begin() + at, Complex(0.0));
    filled = at + 2;
    double xr = in[2 * source * stride], xi = sign * in[2 * source * stride + 1];
    double cr = placedChirp[2 * j], ci = placedChirp[2 * j + 1];
    const double ur = xr * cr - xi * ci, ui = xr * ci + xi * cr;
    y[2 * at] = ur + 0.0;
    y[2 * at + 1] = ui + 0.0;
    y[2 * at + 2] = ur;
    y[2 * at + 3] = ui;
  }
  std::fill(first.begin() + filled, first.begin() + m, Complex(0.0));
  PaddedTransform(pad, y, false, 2, units);
  const Radix2Plan& radix2 = Radix2For(plan.M);
  (units.avx ? GatherProductsAvx : GatherProductsPortable)(
      y, z, from, kernel, m, radix2.inverseRe.data(), radix2.inverseIm.data());
  PaddedTransform(pad, z, true, 2, units);
  for (size_t k = 0; k < n; ++k) {
    double ar = z[2 * k], ai = z[2 * k + 1];
    double cr = chirp[2 * k], ci = chirp[2 * k + 1];
    x[2 * k] = ar * cr - ai * ci;
    x[2 * k + 1] = sign * (ar * ci + ai * cr);
  }
}

// Even lengths of chirp-z size are split in two (decimation in time): the halves' transforms
// use the plan of n / 2, the one the forward transform of n real samples uses too.
constexpr size_t kSplitFrom = 512;

void AnalogDft::TransformStrided(const double* in, size_t stride, Complex* out, size_t n,
                                 bool inverse, size_t depth, VectorUnits units) {
  if (n == 1) out[0] = {in[0], in[1]};
  if (n <= 1) return;
  if ((n & (n - 1)) == 0) {
    Radix2(in, stride, out, n, inverse, units);
    return;
  }
  if (n % 2 != 0 || n < kSplitFrom || depth >= kMaxSplits) {
    Bluestein(in, stride, out, n, inverse, units);
    return;
  }
  // The halves read the even and odd values in place, at twice the stride.
  const size_t h = n / 2;
  std::vector<Complex>& both = halves_[depth];
  if (both.size() < n) both.resize(n);
  Complex* even = both.data();
  Complex* odd = even + h;
  TransformStrided(in, 2 * stride, even, h, inverse, depth + 1, units);
  TransformStrided(in + 2 * stride, 2 * stride, odd, h, inverse, depth + 1, units);
  // Looked up after the halves, whose look-ups may have emptied the cache.
  const Complex* w = RootsOfUnity(n).data();
  const double sign = inverse ? -1.0 : 1.0;
  for (size_t k = 0; k < h; ++k) {
    const double wr = w[k].real(), wi = sign * w[k].imag();
    const double orr = odd[k].real(), oi = odd[k].imag();
    const double vr = orr * wr - oi * wi, vi = orr * wi + oi * wr;
    const double er = even[k].real(), ei = even[k].imag();
    out[k] = {er + vr, ei + vi};
    out[k + h] = {er - vr, ei - vi};
  }
}

AnalogDft::AnalogDft() = default;
AnalogDft::~AnalogDft() = default;
AnalogDft::AnalogDft(AnalogDft&&) noexcept = default;
AnalogDft& AnalogDft::operator=(AnalogDft&&) noexcept = default;

void AnalogDft::Transform(std::vector<Complex>& data, bool inverse, VectorUnits units) {
  TransformStrided(reinterpret_cast<const double*>(data.data()), 1, data.data(), data.size(),
                   inverse, 0, units);
}

void AnalogDft::RealTransform(const double* samples, size_t n, std::vector<Complex>& spectrum,
                              VectorUnits units) {
  spectrum.resize(n);
  if (n == 0) return;
  if (n % 2 != 0 || n < 4) {
    for (size_t i = 0; i < n; ++i) spectrum[i] = samples[i];
    Transform(spectrum, false, units);
    // The sums of real samples are conjugate-symmetric; rounding need not keep them so.
    spectrum[0] = spectrum[0].real();
    for (size_t b = 1; 2 * b < n; ++b) spectrum[n - b] = std::conj(spectrum[b]);
    if (n % 2 == 0) spectrum[n / 2] = spectrum[n / 2].real();
    return;
  }
  // Even samples in the real part, odd in the imaginary (read as they lie): Z = E + i O, where E
  // and O are the transforms of the even and odd samples, and X[b] = E[b] + w^b O[b].
  const size_t h = n / 2;
  std::vector<Complex>& packed = packed_;
  packed.resize(h);
  TransformStrided(samples, 1, packed.data(), h, false, 0, units);
  const Complex* w = RootsOfUnity(n).data();
  for (size_t b = 0; b <= h; ++b) {
    const Complex z = packed[b == h ? 0 : b], c = std::conj(packed[b == 0 ? 0 : h - b]);
    const double er = 0.5 * (z.real() + c.real()), ei = 0.5 * (z.imag() + c.imag());
    // O = (Z - conj(Z[h - b])) / 2i
    const double orr = 0.5 * (z.imag() - c.imag()), oi = -0.5 * (z.real() - c.real());
    const double xr = er + (orr * w[b].real() - oi * w[b].imag());
    const double xi = ei + (orr * w[b].imag() + oi * w[b].real());
    if (b == 0 || b == h) {
      spectrum[b] = xr;  // the sums at 0 and n / 2 are real; sin(pi) in w is not quite 0
    } else {
      spectrum[b] = {xr, xi};
      spectrum[n - b] = {xr, -xi};
    }
  }
}

}  // namespace hardware
