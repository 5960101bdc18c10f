#include "dsp/fft_avx2.h"

#if defined(__x86_64__)

#include <immintrin.h>

#include <cstdint>
#include <vector>

#include "dsp/fft_rounding.h"
#include "dsp/fft_tables.h"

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

}  // namespace fft_avx2

#endif  // __x86_64__
