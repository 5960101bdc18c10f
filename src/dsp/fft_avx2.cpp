#include "dsp/fft_avx2.h"

#if defined(__x86_64__)

#include <immintrin.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "dsp/fft_rounding.h"
#include "dsp/fft_tables.h"

#define VARO_AVX2_FMA __attribute__((target("avx2,fma")))

namespace fft_avx2 {

bool Present() {
  static const bool present = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  return present;
}

namespace {

using fft_tables::ReverseBits;

// 8 x 8 transposes in registers, of floats and of 16-bit values.
__attribute__((target("avx2"))) inline void Transpose8(__m256 r[8]) {
  const __m256 t0 = _mm256_unpacklo_ps(r[0], r[1]), t1 = _mm256_unpackhi_ps(r[0], r[1]);
  const __m256 t2 = _mm256_unpacklo_ps(r[2], r[3]), t3 = _mm256_unpackhi_ps(r[2], r[3]);
  const __m256 t4 = _mm256_unpacklo_ps(r[4], r[5]), t5 = _mm256_unpackhi_ps(r[4], r[5]);
  const __m256 t6 = _mm256_unpacklo_ps(r[6], r[7]), t7 = _mm256_unpackhi_ps(r[6], r[7]);
  const __m256 u0 = _mm256_shuffle_ps(t0, t2, 0x44), u1 = _mm256_shuffle_ps(t0, t2, 0xEE);
  const __m256 u2 = _mm256_shuffle_ps(t1, t3, 0x44), u3 = _mm256_shuffle_ps(t1, t3, 0xEE);
  const __m256 u4 = _mm256_shuffle_ps(t4, t6, 0x44), u5 = _mm256_shuffle_ps(t4, t6, 0xEE);
  const __m256 u6 = _mm256_shuffle_ps(t5, t7, 0x44), u7 = _mm256_shuffle_ps(t5, t7, 0xEE);
  r[0] = _mm256_permute2f128_ps(u0, u4, 0x20);
  r[1] = _mm256_permute2f128_ps(u1, u5, 0x20);
  r[2] = _mm256_permute2f128_ps(u2, u6, 0x20);
  r[3] = _mm256_permute2f128_ps(u3, u7, 0x20);
  r[4] = _mm256_permute2f128_ps(u0, u4, 0x31);
  r[5] = _mm256_permute2f128_ps(u1, u5, 0x31);
  r[6] = _mm256_permute2f128_ps(u2, u6, 0x31);
  r[7] = _mm256_permute2f128_ps(u3, u7, 0x31);
}

__attribute__((target("avx2"))) inline void Transpose8(__m128i r[8]) {
  const __m128i a0 = _mm_unpacklo_epi16(r[0], r[1]), a1 = _mm_unpackhi_epi16(r[0], r[1]);
  const __m128i a2 = _mm_unpacklo_epi16(r[2], r[3]), a3 = _mm_unpackhi_epi16(r[2], r[3]);
  const __m128i a4 = _mm_unpacklo_epi16(r[4], r[5]), a5 = _mm_unpackhi_epi16(r[4], r[5]);
  const __m128i a6 = _mm_unpacklo_epi16(r[6], r[7]), a7 = _mm_unpackhi_epi16(r[6], r[7]);
  const __m128i b0 = _mm_unpacklo_epi32(a0, a2), b1 = _mm_unpackhi_epi32(a0, a2);
  const __m128i b2 = _mm_unpacklo_epi32(a1, a3), b3 = _mm_unpackhi_epi32(a1, a3);
  const __m128i b4 = _mm_unpacklo_epi32(a4, a6), b5 = _mm_unpackhi_epi32(a4, a6);
  const __m128i b6 = _mm_unpacklo_epi32(a5, a7), b7 = _mm_unpackhi_epi32(a5, a7);
  r[0] = _mm_unpacklo_epi64(b0, b4);
  r[1] = _mm_unpackhi_epi64(b0, b4);
  r[2] = _mm_unpacklo_epi64(b1, b5);
  r[3] = _mm_unpackhi_epi64(b1, b5);
  r[4] = _mm_unpacklo_epi64(b2, b6);
  r[5] = _mm_unpackhi_epi64(b2, b6);
  r[6] = _mm_unpacklo_epi64(b3, b7);
  r[7] = _mm_unpackhi_epi64(b3, b7);
}

// A row of eight values of either type as one register.
__attribute__((target("avx2"))) inline __m256 LoadRow(const float* p) {
  return _mm256_loadu_ps(p);
}
__attribute__((target("avx2"))) inline void StoreRow(float* p, __m256 v) {
  _mm256_storeu_ps(p, v);
}
__attribute__((target("avx2"))) inline __m128i LoadRow(const int16_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
__attribute__((target("avx2"))) inline void StoreRow(int16_t* p, __m128i v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

// The tile reversal with 8 x 8 tiles held in registers. Row a of a tile is loaded into
// register rev(a), so after the transpose column c is already in reversed order.
template <class T>
__attribute__((target("avx2"))) void ReverseByTilesAvx(int stages, T* data) {
  using Row = decltype(LoadRow(data));
  constexpr int rev3[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  const int m = stages - 6;
  const int rowStride = 1 << (m + 3);
  for (int b = 0; b < (1 << m); ++b) {
    const int rb = ReverseBits(b, m);
    if (rb < b) continue;
    Row first[8], second[8];
    for (int a = 0; a < 8; ++a) {
      first[rev3[a]] = LoadRow(data + a * rowStride + b * 8);
      second[rev3[a]] = LoadRow(data + a * rowStride + rb * 8);
    }
    Transpose8(first);
    Transpose8(second);
    for (int c = 0; c < 8; ++c) {
      StoreRow(data + rev3[c] * rowStride + rb * 8, first[c]);
      StoreRow(data + rev3[c] * rowStride + b * 8, second[c]);
    }
  }
}

// Every butterfly of a stage touches its own pair of elements, so any order of them gives the
// same bits; the kernels run them in memory order, eight at a time, and run the stages of a
// block that fits the first-level cache one after the other.

constexpr int kCacheBlock = 2048;

struct FloatStageTwiddles {
  const float* cosines;  // half entries, contiguous for this stage
  const float* sines;
};

// Four twiddles widened to double (exactly).
__attribute__((target("avx2,fma"))) inline __m256d Widen4(const float* p) {
  return _mm256_cvtps_pd(_mm_loadu_ps(p));
}

__attribute__((target("avx2,fma"))) inline void Rotate4(__m128 dr, __m128 di, __m256d c, __m256d s,
                                                        __m128& outRe, __m128& outIm) {
  const __m256d r = _mm256_cvtps_pd(dr);
  const __m256d i = _mm256_cvtps_pd(di);
  // The products are exact in double, so fusing one of them into the sum rounds just once, as
  // the separate multiply and add do.
  outRe = _mm256_cvtpd_ps(_mm256_fmadd_pd(c, r, _mm256_mul_pd(s, i)));
  outIm = _mm256_cvtpd_ps(_mm256_fmsub_pd(c, i, _mm256_mul_pd(s, r)));
}

// Four butterflies whose upper elements are given; returns sums and rotated differences.
__attribute__((target("avx2,fma"))) inline void Butterfly4(__m128 ag, __m128 al, __m128 bg,
                                                           __m128 bl, __m256d c, __m256d s,
                                                           __m128& sumRe, __m128& sumIm,
                                                           __m128& rotRe, __m128& rotIm) {
  sumRe = _mm_add_ps(ag, al);
  sumIm = _mm_add_ps(bg, bl);
  Rotate4(_mm_sub_ps(ag, al), _mm_sub_ps(bg, bl), c, s, rotRe, rotIm);
}

// Eight butterflies (a, b) -> (a + b, (a - b) w) with the twiddles at c and s.
__attribute__((target("avx2,fma"))) inline void Butterfly8(__m256& ar, __m256& ai, __m256& br,
                                                           __m256& bi, const float* c,
                                                           const float* s) {
  const __m256 dr = _mm256_sub_ps(ar, br);
  const __m256 di = _mm256_sub_ps(ai, bi);
  ar = _mm256_add_ps(ar, br);
  ai = _mm256_add_ps(ai, bi);
  __m128 reLo, imLo, reHi, imHi;
  Rotate4(_mm256_castps256_ps128(dr), _mm256_castps256_ps128(di), Widen4(c), Widen4(s), reLo, imLo);
  Rotate4(_mm256_extractf128_ps(dr, 1), _mm256_extractf128_ps(di, 1), Widen4(c + 4), Widen4(s + 4),
          reHi, imHi);
  br = _mm256_set_m128(reHi, reLo);
  bi = _mm256_set_m128(imHi, imLo);
}

// One stage over len elements (a multiple of span), span >= 16.
__attribute__((target("avx2,fma"))) void FloatStageWide(float* re, float* im, int len, int span,
                                                        FloatStageTwiddles tw) {
  const int half = span / 2;
  for (int base = 0; base < len; base += span) {
    float* rg = re + base;
    float* ig = im + base;
    float* rl = rg + half;
    float* il = ig + half;
    for (int j = 0; j < half; j += 8) {
      __m256 ar = _mm256_loadu_ps(rg + j), ai = _mm256_loadu_ps(ig + j);
      __m256 br = _mm256_loadu_ps(rl + j), bi = _mm256_loadu_ps(il + j);
      Butterfly8(ar, ai, br, bi, tw.cosines + j, tw.sines + j);
      _mm256_storeu_ps(rg + j, ar);
      _mm256_storeu_ps(ig + j, ai);
      _mm256_storeu_ps(rl + j, br);
      _mm256_storeu_ps(il + j, bi);
    }
  }
}

// span 8: each group of eight is one load of upper and one of lower elements.
__attribute__((target("avx2,fma"))) void FloatStage8(float* re, float* im, int len,
                                                     FloatStageTwiddles tw) {
  const __m256d c = Widen4(tw.cosines);
  const __m256d s = Widen4(tw.sines);
  for (int base = 0; base < len; base += 8) {
    __m128 sumRe, sumIm, rotRe, rotIm;
    Butterfly4(_mm_loadu_ps(re + base), _mm_loadu_ps(re + base + 4), _mm_loadu_ps(im + base),
               _mm_loadu_ps(im + base + 4), c, s, sumRe, sumIm, rotRe, rotIm);
    _mm_storeu_ps(re + base, sumRe);
    _mm_storeu_ps(re + base + 4, rotRe);
    _mm_storeu_ps(im + base, sumIm);
    _mm_storeu_ps(im + base + 4, rotIm);
  }
}

// span 4: two groups per pass, upper elements 0 1 4 5, lower 2 3 6 7.
__attribute__((target("avx2,fma"))) void FloatStage4(float* re, float* im, int len,
                                                     FloatStageTwiddles tw) {
  const __m256d c = _mm256_setr_pd(tw.cosines[0], tw.cosines[1], tw.cosines[0], tw.cosines[1]);
  const __m256d s = _mm256_setr_pd(tw.sines[0], tw.sines[1], tw.sines[0], tw.sines[1]);
  for (int base = 0; base < len; base += 8) {
    const __m128 r0 = _mm_loadu_ps(re + base), r1 = _mm_loadu_ps(re + base + 4);
    const __m128 i0 = _mm_loadu_ps(im + base), i1 = _mm_loadu_ps(im + base + 4);
    __m128 sumRe, sumIm, rotRe, rotIm;
    Butterfly4(_mm_shuffle_ps(r0, r1, _MM_SHUFFLE(1, 0, 1, 0)),
               _mm_shuffle_ps(r0, r1, _MM_SHUFFLE(3, 2, 3, 2)),
               _mm_shuffle_ps(i0, i1, _MM_SHUFFLE(1, 0, 1, 0)),
               _mm_shuffle_ps(i0, i1, _MM_SHUFFLE(3, 2, 3, 2)), c, s, sumRe, sumIm, rotRe, rotIm);
    _mm_storeu_ps(re + base, _mm_shuffle_ps(sumRe, rotRe, _MM_SHUFFLE(1, 0, 1, 0)));
    _mm_storeu_ps(re + base + 4, _mm_shuffle_ps(sumRe, rotRe, _MM_SHUFFLE(3, 2, 3, 2)));
    _mm_storeu_ps(im + base, _mm_shuffle_ps(sumIm, rotIm, _MM_SHUFFLE(1, 0, 1, 0)));
    _mm_storeu_ps(im + base + 4, _mm_shuffle_ps(sumIm, rotIm, _MM_SHUFFLE(3, 2, 3, 2)));
  }
}

// span 2: four groups per pass, upper elements even, lower odd.
__attribute__((target("avx2,fma"))) void FloatStage2(float* re, float* im, int len,
                                                     FloatStageTwiddles tw) {
  const __m256d c = _mm256_set1_pd(tw.cosines[0]);
  const __m256d s = _mm256_set1_pd(tw.sines[0]);
  for (int base = 0; base < len; base += 8) {
    const __m128 r0 = _mm_loadu_ps(re + base), r1 = _mm_loadu_ps(re + base + 4);
    const __m128 i0 = _mm_loadu_ps(im + base), i1 = _mm_loadu_ps(im + base + 4);
    __m128 sumRe, sumIm, rotRe, rotIm;
    Butterfly4(_mm_shuffle_ps(r0, r1, _MM_SHUFFLE(2, 0, 2, 0)),
               _mm_shuffle_ps(r0, r1, _MM_SHUFFLE(3, 1, 3, 1)),
               _mm_shuffle_ps(i0, i1, _MM_SHUFFLE(2, 0, 2, 0)),
               _mm_shuffle_ps(i0, i1, _MM_SHUFFLE(3, 1, 3, 1)), c, s, sumRe, sumIm, rotRe, rotIm);
    _mm_storeu_ps(re + base, _mm_unpacklo_ps(sumRe, rotRe));
    _mm_storeu_ps(re + base + 4, _mm_unpackhi_ps(sumRe, rotRe));
    _mm_storeu_ps(im + base, _mm_unpacklo_ps(sumIm, rotIm));
    _mm_storeu_ps(im + base + 4, _mm_unpackhi_ps(sumIm, rotIm));
  }
}

void FloatStageVector(float* re, float* im, int len, int span, FloatStageTwiddles tw) {
  switch (span) {
    case 2:
      FloatStage2(re, im, len, tw);
      break;
    case 4:
      FloatStage4(re, im, len, tw);
      break;
    case 8:
      FloatStage8(re, im, len, tw);
      break;
    default:
      FloatStageWide(re, im, len, span, tw);
      break;
  }
}

}  // namespace

void FloatStagesVector(int n, int stages, float* re, float* im, const float* sines,
                       const float* cosines) {
  // The first stage reads the tables as they are; every later one gets its twiddles gathered
  // into a contiguous run (n/2 entries of each table over all stages).
  static thread_local std::vector<float> gathered;
  gathered.resize(static_cast<size_t>(n));
  FloatStageTwiddles tw[15];
  float* out = gathered.data();
  for (int stage = 0, span = n; stage < stages; ++stage, span /= 2) {
    const int half = span / 2;
    const int step = n / span;
    if (stage == 0) {
      tw[stage] = {cosines, sines};
      continue;
    }
    tw[stage] = {out, out + half};
    for (int j = 0; j < half; ++j) {
      out[j] = cosines[j * step];
      out[half + j] = sines[j * step];
    }
    out += 2 * half;
  }
  // Stages over the whole array while a span is larger than the cache block, then all the
  // remaining stages of one block before the next.
  auto run = [&](float* r, float* m, int len, int firstStage, int lastStage, int span) {
    for (int stage = firstStage; stage < lastStage; ++stage, span /= 2) {
      FloatStageVector(r, m, len, span, tw[stage]);
    }
  };
  int wholeStages = 0;
  int span = n;
  while (wholeStages < stages && span > kCacheBlock) {
    ++wholeStages;
    span /= 2;
  }
  run(re, im, n, 0, wholeStages, n);
  if (wholeStages == stages) return;
  for (int base = 0; base < n; base += span) {
    run(re + base, im + base, span, wholeStages, stages, span);
  }
}

// ---- the whole float transform ----------------------------------------------------------
//
// The structure of the AVX-512 transform on eight lanes: the wide stages (spans 16 and up) two
// at a time on groups of four elements a quarter span apart, eight neighbouring groups side by
// side, with the twiddles of every stage kept gathered (and widened to double) per length; the
// last three stages (spans 8 to 2) on 8 x 8 tiles of eight blocks of eight, transposed so that
// each stage pairs whole registers, stored straight to their bit-reversed places. The blocks of
// a tile lie a power of two apart, so the pass before writes them into a buffer with padded
// rows.

namespace {

constexpr int kRev3[8] = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr int kWholeCacheBlock = 4096;  // elements whose both parts stay in the first level
constexpr int kDoubleSpan = 2048;       // above it, fetching double twiddles costs more than
                                        // widening float ones
constexpr int kRowPad = 8;

struct WholePlan {
  std::vector<float> sines, cosines;  // the tables the plan came from
  // Per wide stage: half cosines, then half sines, as double and as float.
  std::vector<double> wide;
  std::vector<float> narrow;
  std::vector<size_t> offset;
  double smallCos[3][4] = {};  // spans 8, 4, 2
  double smallSin[3][4] = {};
  // The first entries, when each is +-0 or +-1: their rotations may stay in float (see the
  // AVX-512 transform).
  bool exactFirst = false;
  float firstCos = 0.0f, firstSin = 0.0f;
};

void BuildWholePlan(WholePlan& p, int n, int stages, const float* sines, const float* cosines) {
  p.exactFirst = fft_tables::ExactInFloat(cosines[0]) && fft_tables::ExactInFloat(sines[0]);
  p.firstCos = cosines[0];
  p.firstSin = sines[0];
  p.wide.clear();
  p.narrow.clear();
  p.offset.clear();
  for (int stage = 0, span = n; stage < stages; ++stage, span /= 2) {
    const int h = span / 2;
    const int step = n / span;
    if (span >= 16) {
      p.offset.push_back(p.wide.size());
      for (int j = 0; j < h; ++j) p.wide.push_back(cosines[j * step]);
      for (int j = 0; j < h; ++j) p.wide.push_back(sines[j * step]);
      for (int j = 0; j < h; ++j) p.narrow.push_back(cosines[j * step]);
      for (int j = 0; j < h; ++j) p.narrow.push_back(sines[j * step]);
    } else {
      const int row = stage - (stages - 3);
      for (int j = 0; j < 4; ++j) {
        p.smallCos[row][j] = cosines[(j % h) * step];
        p.smallSin[row][j] = sines[(j % h) * step];
      }
    }
  }
}

WholePlan& WholePlanFor(int n, int stages, const float* sines, const float* cosines) {
  static thread_local std::unique_ptr<WholePlan> plans[15];
  bool build = false;
  WholePlan& p = fft_tables::KeptPlan(plans[stages], sines, cosines, size_t(n / 2), build);
  if (build) BuildWholePlan(p, n, stages, sines, cosines);
  return p;
}

// Eight butterflies (a, b) -> (a + b, (a - b) w), lanes 0-3 with the twiddles (c0, s0) and 4-7
// with (c1, s1), rounded as the portable loop rounds (see Rotate4).
VARO_AVX2_FMA inline void Butterfly8(__m256& ar, __m256& ai, __m256& br, __m256& bi, __m256d c0,
                                     __m256d s0, __m256d c1, __m256d s1) {
  const __m256 dr = _mm256_sub_ps(ar, br);
  const __m256 di = _mm256_sub_ps(ai, bi);
  ar = _mm256_add_ps(ar, br);
  ai = _mm256_add_ps(ai, bi);
  __m128 reLo, imLo, reHi, imHi;
  Rotate4(_mm256_castps256_ps128(dr), _mm256_castps256_ps128(di), c0, s0, reLo, imLo);
  Rotate4(_mm256_extractf128_ps(dr, 1), _mm256_extractf128_ps(di, 1), c1, s1, reHi, imHi);
  br = _mm256_set_m128(reHi, reLo);
  bi = _mm256_set_m128(imHi, imLo);
}

// A twiddle per lane, from c[0..7] and s[0..7] as double (the stage kernels above take them
// as float).
VARO_AVX2_FMA inline void Butterfly8(__m256& ar, __m256& ai, __m256& br, __m256& bi,
                                     const double* c, const double* s) {
  Butterfly8(ar, ai, br, bi, _mm256_loadu_pd(c), _mm256_loadu_pd(s), _mm256_loadu_pd(c + 4),
             _mm256_loadu_pd(s + 4));
}

// Eight butterflies whose twiddle's parts are each +-0 or +-1, in float: the same operations in
// the same order, so NaNs come out alike too.
VARO_AVX2_FMA inline void ButterflyExact8(__m256& ar, __m256& ai, __m256& br, __m256& bi, __m256 c,
                                          __m256 s) {
  const __m256 dr = _mm256_sub_ps(ar, br);
  const __m256 di = _mm256_sub_ps(ai, bi);
  ar = _mm256_add_ps(ar, br);
  ai = _mm256_add_ps(ai, bi);
  br = _mm256_fmadd_ps(c, dr, _mm256_mul_ps(s, di));
  bi = _mm256_fmsub_ps(c, di, _mm256_mul_ps(s, dr));
}

// Where a pass writes: in place, or into the tiles' buffer, whose rows of 2^rowBits elements
// are padded so that the eight rows of a tile do not all fall into the same cache sets.
struct PassOutput {
  float* re;
  float* im;
  int origin = 0;    // padded: index of the pass's first element in the whole array
  int rowBits = -1;  // padded: log2 of the row length; -1: not padded
  int Place(int e) const {
    if (rowBits < 0) return e;
    const int at = origin + e;
    return at + (at >> rowBits) * kRowPad;
  }
};

// kStages stages from span on, over len elements (a multiple of span), eight neighbouring
// groups at a time; span >> kStages >= 8. cosines[k], sines[k]: the gathered entries of the
// pass's k-th stage. The input may be the output.
template <int kStages, class Twiddle>
VARO_AVX2_FMA void WholePass(const float* re, const float* im, int len, int span,
                             const Twiddle* const* cosines, const Twiddle* const* sines,
                             PassOutput out) {
  constexpr int kGroup = 1 << kStages;
  const int q = span >> kStages;
  for (int base = 0; base < len; base += span) {
    for (int j = 0; j < q; j += 8) {
      __m256 r[kGroup], m[kGroup];
#pragma GCC unroll 4
      for (int g = 0; g < kGroup; ++g) {
        r[g] = _mm256_loadu_ps(re + base + g * q + j);
        m[g] = _mm256_loadu_ps(im + base + g * q + j);
      }
#pragma GCC unroll 2
      for (int k = 0; k < kStages; ++k) {
        const int h = kGroup >> (k + 1);
#pragma GCC unroll 4
        for (int g = 0; g < kGroup; ++g) {
          if (g & h) continue;
          const int pos = (g & (h - 1)) * q + j;
          Butterfly8(r[g], m[g], r[g + h], m[g + h], cosines[k] + pos, sines[k] + pos);
        }
      }
#pragma GCC unroll 4
      for (int g = 0; g < kGroup; ++g) {
        const int at = out.Place(base + g * q + j);
        _mm256_storeu_ps(out.re + at, r[g]);
        _mm256_storeu_ps(out.im + at, m[g]);
      }
    }
  }
}

// count stages from `first` on (span = n >> first), in passes of up to two: the first reads
// (re, im), each writes (workRe, workIm) but the last, which writes to last.
VARO_AVX2_FMA void WholePasses(const float* re, const float* im, float* workRe, float* workIm,
                               int len, int n, int first, int count, const WholePlan& p,
                               PassOutput last) {
  while (count > 0) {
    const int k = count >= 2 ? 2 : 1;
    const int span = n >> first;
    const double* c[2];
    const double* s[2];
    const float* cf[2];
    const float* sf[2];
    for (int i = 0; i < k; ++i) {
      const int stage = first + i;
      const size_t h = static_cast<size_t>(n >> (stage + 1));
      c[i] = p.wide.data() + p.offset[stage];
      s[i] = c[i] + h;
      cf[i] = p.narrow.data() + p.offset[stage];
      sf[i] = cf[i] + h;
    }
    const PassOutput to = count == k ? last : PassOutput{workRe, workIm};
    if (span > kDoubleSpan) {
      if (k == 2) {
        WholePass<2>(re, im, len, span, cf, sf, to);
      } else {
        WholePass<1>(re, im, len, span, cf, sf, to);
      }
    } else if (k == 2) {
      WholePass<2>(re, im, len, span, c, s, to);
    } else {
      WholePass<1>(re, im, len, span, c, s, to);
    }
    re = workRe;
    im = workIm;
    first += k;
    count -= k;
  }
}

// A tile: rows rev3(i) of column block `from` (row stride `stride`), transposed into tile[0..7]
// (real parts) and tile[8..15], so that lane i of register c is element c of row rev3(i).
VARO_AVX2_FMA inline void LoadTile(const float* re, const float* im, int stride, int from,
                                   __m256* tile) {
#pragma GCC unroll 8
  for (int i = 0; i < 8; ++i) tile[i] = _mm256_loadu_ps(re + kRev3[i] * stride + 8 * from);
  Transpose8(tile);
#pragma GCC unroll 8
  for (int i = 0; i < 8; ++i) tile[8 + i] = _mm256_loadu_ps(im + kRev3[i] * stride + 8 * from);
  Transpose8(tile + 8);
}

// A butterfly of the last three stages, whose twiddle is entry `at` of row `row`.
template <bool kExact>
VARO_AVX2_FMA inline void TileButterfly(__m256& ar, __m256& ai, __m256& br, __m256& bi,
                                        const WholePlan& p, int row, int at) {
  if (kExact && at == 0) {
    ButterflyExact8(ar, ai, br, bi, _mm256_set1_ps(p.firstCos), _mm256_set1_ps(p.firstSin));
  } else {
    const __m256d c = _mm256_set1_pd(p.smallCos[row][at]);
    const __m256d s = _mm256_set1_pd(p.smallSin[row][at]);
    Butterfly8(ar, ai, br, bi, c, s, c, s);
  }
}

// The last three stages of a tile, stored to their bit-reversed place: lane i of register c is
// output rev3(c) * stride + 8 to + i.
template <bool kExact>
VARO_AVX2_FMA inline void LastStagesStore(__m256* tile, float* re, float* im, int stride, int to,
                                          const WholePlan& p) {
  __m256* r = tile;
  __m256* m = tile + 8;
#pragma GCC unroll 4
  for (int c = 0; c < 4; ++c) TileButterfly<kExact>(r[c], m[c], r[c + 4], m[c + 4], p, 0, c);
#pragma GCC unroll 2
  for (int g = 0; g < 8; g += 4) {
    TileButterfly<kExact>(r[g], m[g], r[g + 2], m[g + 2], p, 1, 0);
    TileButterfly<kExact>(r[g + 1], m[g + 1], r[g + 3], m[g + 3], p, 1, 1);
  }
#pragma GCC unroll 4
  for (int g = 0; g < 8; g += 2) TileButterfly<kExact>(r[g], m[g], r[g + 1], m[g + 1], p, 2, 0);
#pragma GCC unroll 8
  for (int c = 0; c < 8; ++c) {
    _mm256_storeu_ps(re + kRev3[c] * stride + 8 * to, r[c]);
    _mm256_storeu_ps(im + kRev3[c] * stride + 8 * to, m[c]);
  }
}

// The tiles are read from the padded buffer and written to the data: tile `to` (the outputs
// of column block `to`) comes from column block rev(to). The output's rows are outStride apart.
VARO_AVX2_FMA void LastStagesReversed(int stages, const float* fromRe, const float* fromIm,
                                      float* re, float* im, int outStride, const WholePlan& p) {
  const int stride = 1 << (stages - 3);
  const int columnBits = stages - 6;
  __m256 tile[16];
  for (int to = 0; to < (1 << columnBits); ++to) {
    LoadTile(fromRe, fromIm, stride + kRowPad, ReverseBits(to, columnBits), tile);
    if (p.exactFirst) {
      LastStagesStore<true>(tile, re, im, outStride, to, p);
    } else {
      LastStagesStore<false>(tile, re, im, outStride, to, p);
    }
  }
}

// All the wide stages, from (re, im) through (workRe, workIm) into the tiles' buffer: stages
// whose span exceeds the cache block over the whole array, then the rest one block at a time.
VARO_AVX2_FMA void WholeWideStages(int n, int stages, const float* re, const float* im,
                                   float* workRe, float* workIm, float* tiles, size_t padded,
                                   const WholePlan& p) {
  const int wide = stages - 3;
  int whole = 0;
  while (whole < wide - 1 && (n >> whole) > kWholeCacheBlock) ++whole;
  const float* fromRe = re;
  const float* fromIm = im;
  if (whole > 0) {
    WholePasses(re, im, workRe, workIm, n, n, 0, whole, p, PassOutput{workRe, workIm});
    fromRe = workRe;
    fromIm = workIm;
  }
  const int block = n >> whole;
  for (int base = 0; base < n; base += block) {
    const PassOutput last{tiles, tiles + padded, base, stages - 3};
    WholePasses(fromRe + base, fromIm + base, workRe + base, workIm + base, block, n, whole,
                wide - whole, p, last);
  }
}

}  // namespace

void FloatFftWhole(int n, int stages, float* re, float* im, const float* sines,
                   const float* cosines) {
  const WholePlan& p = WholePlanFor(n, stages, sines, cosines);
  const size_t padded = static_cast<size_t>(n + 8 * kRowPad);
  float* tiles = fft_tables::Scratch<float>(0, 2 * padded);
  // Arrays off their cache lines are copied by the first pass into aligned ones that the others
  // work on; where the output's rows are a page apart they go through a buffer with padded rows
  // and are copied out row by row, as in the AVX-512 transform.
  const bool aligned =
      ((reinterpret_cast<uintptr_t>(re) | reinterpret_cast<uintptr_t>(im)) & 63) == 0;
  const bool padRows = stages >= (aligned ? 13 : 12);
  float* buffer = !aligned || padRows ? fft_tables::Scratch<float>(1, 2 * padded) : nullptr;
  float* workRe = aligned ? re : buffer;
  float* workIm = aligned ? im : buffer + padded;
  WholeWideStages(n, stages, re, im, workRe, workIm, tiles, padded, p);
  const int stride = 1 << (stages - 3);
  if (!padRows) {
    LastStagesReversed(stages, tiles, tiles + padded, re, im, stride, p);
    return;
  }
  LastStagesReversed(stages, tiles, tiles + padded, buffer, buffer + padded, stride + kRowPad, p);
  const size_t rowBytes = static_cast<size_t>(stride) * sizeof(float);
  for (int row = 0; row < 8; ++row) {
    std::memcpy(re + row * stride, buffer + row * (stride + kRowPad), rowBytes);
    std::memcpy(im + row * stride, buffer + padded + row * (stride + kRowPad), rowBytes);
  }
}

namespace {

__attribute__((target("avx2"))) inline __m256i HalveRounded16(__m256i v) {
  // floor(v / 2), plus one for odd positive values: halves away from zero without overflow.
  const __m256i oddPositive =
      _mm256_and_si256(_mm256_andnot_si256(_mm256_srai_epi16(v, 15), v), _mm256_set1_epi16(1));
  return _mm256_add_epi16(_mm256_srai_epi16(v, 1), oddPositive);
}

__attribute__((target("avx2"))) inline __m256i Qround32(__m256i p) {
  // (p + 8192 - [p < 0]) >> 14 is p / 16384 rounded half away from zero.
  const __m256i biased =
      _mm256_add_epi32(_mm256_add_epi32(p, _mm256_set1_epi32(8192)), _mm256_srai_epi32(p, 31));
  return _mm256_srai_epi32(biased, 14);
}

// v is beyond +-8192 exactly when v + 8192, wrapped and read unsigned, exceeds 16384; the
// largest such value over a stage is kept and tested once at the end.
__attribute__((target("avx2"))) inline __m256i Offset16(__m256i v) {
  return _mm256_add_epi16(v, _mm256_set1_epi16(8192));
}
__attribute__((target("avx2"))) inline bool AnyBeyond(__m256i largestOffset) {
  const __m256i limit = _mm256_set1_epi16(16384);
  const __m256i within = _mm256_cmpeq_epi16(_mm256_max_epu16(largestOffset, limit), limit);
  return _mm256_movemask_epi8(within) != -1;
}

// Low 16 bits of each 32-bit lane, lanes back in the order the unpacks took them.
__attribute__((target("avx2"))) inline __m256i Narrow(__m256i lo, __m256i hi) {
  const __m256i mask = _mm256_set1_epi32(0xFFFF);
  return _mm256_packus_epi32(_mm256_and_si256(lo, mask), _mm256_and_si256(hi, mask));
}

// Sixteen butterflies: upper elements in (ar, ai), lower in (br, bi), twiddles per lane.
// Leaves the sums in (ar, ai), the rotated differences in (br, bi), and raises largest to the
// offset values (see Offset16) of all four.
__attribute__((target("avx2"))) inline void FixedButterfly16(__m256i& ar, __m256i& ai, __m256i& br,
                                                             __m256i& bi, __m256i c, __m256i s,
                                                             __m256i& largest) {
  // The caller keeps -32768 out of the sines, so -s is exact.
  const __m256i ns = _mm256_sub_epi16(_mm256_setzero_si256(), s);
  const __m256i dr = _mm256_sub_epi16(ar, br);
  const __m256i di = _mm256_sub_epi16(ai, bi);
  ar = _mm256_add_epi16(ar, br);
  ai = _mm256_add_epi16(ai, bi);
  // madd forms c dr + s di per pair of 16-bit lanes, wrapping in 32 bits like the scalar.
  const __m256i cs0 = _mm256_unpacklo_epi16(c, s), cs1 = _mm256_unpackhi_epi16(c, s);
  const __m256i cn0 = _mm256_unpacklo_epi16(c, ns), cn1 = _mm256_unpackhi_epi16(c, ns);
  br = Narrow(Qround32(_mm256_madd_epi16(_mm256_unpacklo_epi16(dr, di), cs0)),
              Qround32(_mm256_madd_epi16(_mm256_unpackhi_epi16(dr, di), cs1)));
  bi = Narrow(Qround32(_mm256_madd_epi16(_mm256_unpacklo_epi16(di, dr), cn0)),
              Qround32(_mm256_madd_epi16(_mm256_unpackhi_epi16(di, dr), cn1)));
  largest =
      _mm256_max_epu16(_mm256_max_epu16(largest, _mm256_max_epu16(Offset16(ar), Offset16(ai))),
                       _mm256_max_epu16(Offset16(br), Offset16(bi)));
}

__attribute__((target("avx2"))) inline __m256i Load16(const int16_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
__attribute__((target("avx2"))) inline void Store16(int16_t* p, __m256i v) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}

// One stage with span >= 32, sixteen butterflies at a time, with the pending halving applied
// as the values are loaded. cosines, sines: half contiguous entries.
__attribute__((target("avx2"))) bool FixedStageWide(int n, int span, bool halve, int16_t* re,
                                                    int16_t* im, const int16_t* cosines,
                                                    const int16_t* sines) {
  const int half = span / 2;
  __m256i largest = _mm256_setzero_si256();
  for (int base = 0; base < n; base += span) {
    int16_t* rg = re + base;
    int16_t* ig = im + base;
    int16_t* rl = rg + half;
    int16_t* il = ig + half;
    for (int j = 0; j < half; j += 16) {
      __m256i ar = Load16(rg + j), br = Load16(rl + j), ai = Load16(ig + j), bi = Load16(il + j);
      if (halve) {
        ar = HalveRounded16(ar);
        br = HalveRounded16(br);
        ai = HalveRounded16(ai);
        bi = HalveRounded16(bi);
      }
      FixedButterfly16(ar, ai, br, bi, Load16(cosines + j), Load16(sines + j), largest);
      Store16(rg + j, ar);
      Store16(ig + j, ai);
      Store16(rl + j, br);
      Store16(il + j, bi);
    }
  }
  return AnyBeyond(largest);
}

// Spans 16, 8, 4 and 2: a vector holds whole groups, so each is first rearranged to have its
// upper elements in the low 128 bits and the lower ones in the high 128 bits, two vectors
// are combined into sixteen upper and sixteen lower elements, and all is put back after.
template <int kSpan>
__attribute__((target("avx2"))) inline __m256i SplitGroups(__m256i v) {
  if constexpr (kSpan == 16) {
    return v;
  } else if constexpr (kSpan == 8) {
    return _mm256_permute4x64_epi64(v, 0xD8);
  } else if constexpr (kSpan == 4) {
    return _mm256_permutevar8x32_epi32(v, _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7));
  } else {
    const __m256i evensFirst =
        _mm256_setr_epi8(0, 1, 4, 5, 8, 9, 12, 13, 2, 3, 6, 7, 10, 11, 14, 15, 0, 1, 4, 5, 8, 9, 12,
                         13, 2, 3, 6, 7, 10, 11, 14, 15);
    return _mm256_permute4x64_epi64(_mm256_shuffle_epi8(v, evensFirst), 0xD8);
  }
}

template <int kSpan>
__attribute__((target("avx2"))) inline __m256i JoinGroups(__m256i v) {
  if constexpr (kSpan == 16) {
    return v;
  } else if constexpr (kSpan == 8) {
    return _mm256_permute4x64_epi64(v, 0xD8);
  } else if constexpr (kSpan == 4) {
    return _mm256_permutevar8x32_epi32(v, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
  } else {
    const __m256i interleave =
        _mm256_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15, 0, 1, 8, 9, 2, 3, 10,
                         11, 4, 5, 12, 13, 6, 7, 14, 15);
    return _mm256_shuffle_epi8(_mm256_permute4x64_epi64(v, 0xD8), interleave);
  }
}

// n >= 32; cosines, sines: the span / 2 twiddles of this stage.
template <int kSpan>
__attribute__((target("avx2"))) bool FixedStageSmall(int n, bool halve, int16_t* re, int16_t* im,
                                                     const int16_t* cosines, const int16_t* sines) {
  constexpr int half = kSpan / 2;
  alignas(32) int16_t c[16], s[16];
  for (int lane = 0; lane < 16; ++lane) {
    c[lane] = cosines[lane % half];
    s[lane] = sines[lane % half];
  }
  const __m256i cv = Load16(c), sv = Load16(s);
  __m256i largest = _mm256_setzero_si256();
  for (int base = 0; base < n; base += 32) {
    __m256i r0 = Load16(re + base), r1 = Load16(re + base + 16);
    __m256i i0 = Load16(im + base), i1 = Load16(im + base + 16);
    if (halve) {
      r0 = HalveRounded16(r0);
      r1 = HalveRounded16(r1);
      i0 = HalveRounded16(i0);
      i1 = HalveRounded16(i1);
    }
    r0 = SplitGroups<kSpan>(r0);
    r1 = SplitGroups<kSpan>(r1);
    i0 = SplitGroups<kSpan>(i0);
    i1 = SplitGroups<kSpan>(i1);
    __m256i ar = _mm256_permute2x128_si256(r0, r1, 0x20);
    __m256i br = _mm256_permute2x128_si256(r0, r1, 0x31);
    __m256i ai = _mm256_permute2x128_si256(i0, i1, 0x20);
    __m256i bi = _mm256_permute2x128_si256(i0, i1, 0x31);
    FixedButterfly16(ar, ai, br, bi, cv, sv, largest);
    Store16(re + base, JoinGroups<kSpan>(_mm256_permute2x128_si256(ar, br, 0x20)));
    Store16(re + base + 16, JoinGroups<kSpan>(_mm256_permute2x128_si256(ar, br, 0x31)));
    Store16(im + base, JoinGroups<kSpan>(_mm256_permute2x128_si256(ai, bi, 0x20)));
    Store16(im + base + 16, JoinGroups<kSpan>(_mm256_permute2x128_si256(ai, bi, 0x31)));
  }
  return AnyBeyond(largest);
}

}  // namespace

bool FixedStageVector(int n, int span, bool halve, int16_t* re, int16_t* im, const int16_t* c,
                      const int16_t* s) {
  switch (span) {
    case 2:
      return FixedStageSmall<2>(n, halve, re, im, c, s);
    case 4:
      return FixedStageSmall<4>(n, halve, re, im, c, s);
    case 8:
      return FixedStageSmall<8>(n, halve, re, im, c, s);
    case 16:
      return FixedStageSmall<16>(n, halve, re, im, c, s);
    default:
      return FixedStageWide(n, span, halve, re, im, c, s);
  }
}

__attribute__((target("avx2"))) bool HoldsMinimum(const int16_t* table, int count) {
  const __m256i minimum = _mm256_set1_epi16(INT16_MIN);
  __m256i found = _mm256_setzero_si256();
  int i = 0;
  for (; i + 16 <= count; i += 16) {
    found = _mm256_or_si256(found, _mm256_cmpeq_epi16(Load16(table + i), minimum));
  }
  bool any = !_mm256_testz_si256(found, found);
  for (; i < count; ++i) any = any || table[i] == INT16_MIN;
  return any;
}

__attribute__((target("avx2"))) void HalveAll(int n, int16_t* re, int16_t* im) {
  for (int i = 0; i + 16 <= n; i += 16) {
    auto* r = reinterpret_cast<__m256i*>(re + i);
    auto* m = reinterpret_cast<__m256i*>(im + i);
    _mm256_storeu_si256(r, HalveRounded16(_mm256_loadu_si256(r)));
    _mm256_storeu_si256(m, HalveRounded16(_mm256_loadu_si256(m)));
  }
  for (int i = n & ~15; i < n; ++i) {
    re[i] = HalveRounded(re[i]);
    im[i] = HalveRounded(im[i]);
  }
}

void ReverseByTilesVector(int stages, float* data) {
  ReverseByTilesAvx(stages, data);
}
void ReverseByTilesVector(int stages, int16_t* data) {
  ReverseByTilesAvx(stages, data);
}

// ---- the whole fixed-point transform ----------------------------------------------------
//
// As on AVX-512: the data interleaved, each value one 32-bit lane with the real part in the low
// 16 bits, so that one multiply-add of pairs forms c dr + s di and, on the halves swapped,
// c di - s dr. Each stage is a pass of its own, since whether the next one halves its input
// depends on every value this one stores; the last three run on 8 x 8 tiles kept in a buffer
// between stages, and the last one stores straight to the bit-reversed places in the split
// arrays.

namespace {

// The twiddles of one length as (c, s) and (c, -s) pairs, kept with a copy of the tables.
struct FixedWholePlan {
  std::vector<int16_t> sines, cosines;
  std::vector<int32_t> pairs;  // stages of span >= 16: half (c, s) pairs, then half (c, -s)
  std::vector<size_t> offset;
  int32_t smallPairs[3][4] = {};  // spans 8, 4, 2
  int32_t smallNegated[3][4] = {};
  bool holdsMinimum = false;
};

int32_t Pair(int16_t low, int16_t high) {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(low)) |
                              (static_cast<uint32_t>(static_cast<uint16_t>(high)) << 16));
}

const FixedWholePlan& FixedWholePlanFor(int n, int stages, const int16_t* sines,
                                        const int16_t* cosines) {
  static thread_local std::unique_ptr<FixedWholePlan> plans[15];
  const size_t half = static_cast<size_t>(n / 2);
  bool build = false;
  FixedWholePlan& p = fft_tables::KeptPlan(plans[stages], sines, cosines, half, build);
  if (!build) return p;
  p.pairs.clear();
  p.offset.clear();
  p.holdsMinimum = HoldsMinimum(sines, static_cast<int>(half));
  auto negated = [](int16_t v) { return static_cast<int16_t>(-v); };
  for (int stage = 0, span = n; stage < stages; ++stage, span /= 2) {
    const int h = span / 2;
    const int step = n / span;
    if (span >= 16) {
      p.offset.push_back(p.pairs.size());
      for (int j = 0; j < h; ++j) p.pairs.push_back(Pair(cosines[j * step], sines[j * step]));
      for (int j = 0; j < h; ++j) {
        p.pairs.push_back(Pair(cosines[j * step], negated(sines[j * step])));
      }
    } else {
      const int row = stage - (stages - 3);
      for (int j = 0; j < 4; ++j) {
        const int t = (j % h) * step;
        p.smallPairs[row][j] = Pair(cosines[t], sines[t]);
        p.smallNegated[row][j] = Pair(cosines[t], negated(sines[t]));
      }
    }
  }
  return p;
}

VARO_AVX2_FMA inline __m256i Load32(const int32_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
VARO_AVX2_FMA inline void Store32(int32_t* p, __m256i v) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}

VARO_AVX2_FMA void Interleave(int n, const int16_t* re, const int16_t* im, int32_t* z) {
  for (int k = 0; k < n; k += 8) {
    const __m256i r =
        _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(re + k)));
    const __m256i i =
        _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(im + k)));
    Store32(z + k, _mm256_or_si256(r, _mm256_slli_epi32(i, 16)));
  }
}

// Eight butterflies on interleaved values: a <- a + b, b <- (a - b) w with w given as (c, s)
// and (c, -s) pairs; largest keeps the largest offset value stored (see Offset16).
VARO_AVX2_FMA inline void InterleavedButterfly(__m256i& a, __m256i& b, __m256i cs, __m256i cn,
                                               __m256i& largest) {
  const __m256i swapHalves = _mm256_setr_epi8(2, 3, 0, 1, 6, 7, 4, 5, 10, 11, 8, 9, 14, 15, 12, 13,
                                              2, 3, 0, 1, 6, 7, 4, 5, 10, 11, 8, 9, 14, 15, 12, 13);
  const __m256i d = _mm256_sub_epi16(a, b);
  a = _mm256_add_epi16(a, b);
  // The sums of products cannot leave 32 bits (no sine is -32768), so p < 0 exactly when
  // p + 8192 < 8192, and (p + 8192 - [p < 0]) >> 14 is p / 16384 rounded half away from zero.
  const __m256i bias = _mm256_set1_epi32(8192);
  __m256i re = _mm256_add_epi32(_mm256_madd_epi16(d, cs), bias);
  __m256i im = _mm256_add_epi32(_mm256_madd_epi16(_mm256_shuffle_epi8(d, swapHalves), cn), bias);
  re = _mm256_add_epi32(re, _mm256_cmpgt_epi32(bias, re));
  im = _mm256_add_epi32(im, _mm256_cmpgt_epi32(bias, im));
  // Bits 14 to 29 of each: the real part into the low half, the imaginary into the high.
  b = _mm256_blend_epi16(_mm256_srli_epi32(re, 14), _mm256_slli_epi32(im, 2), 0xAA);
  largest = _mm256_max_epu16(largest, _mm256_max_epu16(Offset16(a), Offset16(b)));
}

// One stage of span >= 16 over the interleaved data; returns whether a value went beyond.
VARO_AVX2_FMA bool InterleavedWideStage(int32_t* z, int n, int span, bool halve, const int32_t* cs,
                                        const int32_t* cn) {
  const int half = span / 2;
  __m256i largest = _mm256_setzero_si256();
  for (int base = 0; base < n; base += span) {
    int32_t* upper = z + base;
    int32_t* lower = upper + half;
    for (int j = 0; j < half; j += 8) {
      __m256i a = Load32(upper + j), b = Load32(lower + j);
      if (halve) {
        a = HalveRounded16(a);
        b = HalveRounded16(b);
      }
      InterleavedButterfly(a, b, Load32(cs + j), Load32(cn + j), largest);
      Store32(upper + j, a);
      Store32(lower + j, b);
    }
  }
  return AnyBeyond(largest);
}

VARO_AVX2_FMA inline void Transpose8(__m256i r[8]) {
  __m256 f[8];
  for (int i = 0; i < 8; ++i) f[i] = _mm256_castsi256_ps(r[i]);
  Transpose8(f);
  for (int i = 0; i < 8; ++i) r[i] = _mm256_castps_si256(f[i]);
}

// The pairs (c, c + h) of a tile, c with bit h clear, twiddle entry c mod h of the stage.
VARO_AVX2_FMA inline void TileStage(__m256i t[8], int h, bool halve, const int32_t* cs,
                                    const int32_t* cn, __m256i& largest) {
  if (halve) {
    for (int c = 0; c < 8; ++c) t[c] = HalveRounded16(t[c]);
  }
  for (int c = 0; c < 8; ++c) {
    if (c & h) continue;
    InterleavedButterfly(t[c], t[c + h], _mm256_set1_epi32(cs[c & (h - 1)]),
                         _mm256_set1_epi32(cn[c & (h - 1)]), largest);
  }
}

// The real parts of eight interleaved values into the low 128 bits, the imaginary into the high.
VARO_AVX2_FMA inline __m256i SplitParts(__m256i v) {
  const __m256i lowHalvesFirst =
      _mm256_setr_epi8(0, 1, 4, 5, 8, 9, 12, 13, 2, 3, 6, 7, 10, 11, 14, 15, 0, 1, 4, 5, 8, 9, 12,
                       13, 2, 3, 6, 7, 10, 11, 14, 15);
  return _mm256_permute4x64_epi64(_mm256_shuffle_epi8(v, lowHalvesFirst), 0xD8);
}

// The last three stages. Tile `from` holds rows rev3(i) of column block `from` transposed; its
// outputs go to column block rev(from).
VARO_AVX2_FMA void InterleavedLastStages(int stages, const int32_t* z, int32_t* tiles,
                                         bool& rescale, int& scaleCount, int16_t* re, int16_t* im,
                                         const FixedWholePlan& p) {
  const int stride = 1 << (stages - 3);
  const int columnBits = stages - 6;
  const int columns = 1 << columnBits;
  for (int row = 0; row < 3; ++row) {
    const int h = 4 >> row;
    const bool halve = rescale;
    if (halve) ++scaleCount;
    __m256i largest = _mm256_setzero_si256();
    for (int from = 0; from < columns; ++from) {
      __m256i t[8];
      int32_t* tile = tiles + 64 * from;
      if (row == 0) {
        for (int i = 0; i < 8; ++i) t[i] = Load32(z + kRev3[i] * stride + 8 * from);
        Transpose8(t);
      } else {
        for (int c = 0; c < 8; ++c) t[c] = Load32(tile + 8 * c);
      }
      TileStage(t, h, halve, p.smallPairs[row], p.smallNegated[row], largest);
      if (row < 2) {
        for (int c = 0; c < 8; ++c) Store32(tile + 8 * c, t[c]);
        continue;
      }
      const int to = ReverseBits(from, columnBits);
      for (int c = 0; c < 8; ++c) {
        const int at = kRev3[c] * stride + 8 * to;
        const __m256i parts = SplitParts(t[c]);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(re + at), _mm256_castsi256_si128(parts));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(im + at), _mm256_extracti128_si256(parts, 1));
      }
    }
    rescale = AnyBeyond(largest);
  }
}

}  // namespace

bool FixedFftWhole(int n, int stages, int& scaleCount, int16_t* re, int16_t* im,
                   const int16_t* sines, const int16_t* cosines) {
  const FixedWholePlan& p = FixedWholePlanFor(n, stages, sines, cosines);
  if (p.holdsMinimum) return false;
  int32_t* z = fft_tables::Scratch<int32_t>(0, 2 * static_cast<size_t>(n));
  Interleave(n, re, im, z);
  scaleCount = 0;
  bool rescale = true;
  for (int stage = 0; stage < stages - 3; ++stage) {
    const int span = n >> stage;
    if (rescale) ++scaleCount;
    const int32_t* cs = p.pairs.data() + p.offset[stage];
    rescale = InterleavedWideStage(z, n, span, rescale, cs, cs + span / 2);
  }
  InterleavedLastStages(stages, z, z + n, rescale, scaleCount, re, im, p);
  return true;
}

}  // namespace fft_avx2

#endif  // __x86_64__
