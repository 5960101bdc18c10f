#include "dsp/fft_avx512.h"

#if defined(__x86_64__)

// GCC 12 takes the deliberately undefined placeholders inside its own AVX-512 intrinsics for
// uninitialised values once they are inlined here.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#define VARO_AVX512 __attribute__((target("avx512f,avx512dq,avx512bw,avx512vl,avx2,fma")))

namespace fft_avx512 {

bool Present() {
  static const bool present =
      __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
      __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl") &&
      __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  return present;
}

namespace {

int ReverseBits(int value, int bits) {
  int reversed = 0;
  for (int b = 0; b < bits; ++b) reversed |= ((value >> b) & 1) << (bits - 1 - b);
  return reversed;
}

constexpr int kRev4[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};

// Every butterfly of a stage touches its own pair of elements, so the butterflies may run in any
// order with the same bits. The transform runs them in two kinds of passes over memory:
// - up to three stages of spans 32 and above at once, on groups of 2, 4 or 8 elements a
//   quarter (eighth) span apart, eight neighbouring groups side by side;
// - the last four stages (spans 16 to 2) of 16 blocks of 16 at once: the blocks are loaded as
//   the rows of a 16 x 16 tile and transposed, so that each stage pairs whole registers, and the
//   result is stored straight to its bit-reversed place. The 16 blocks are those whose outputs
//   land in one run of 16, and the tile whose outputs land where this one's inputs were is done
//   at the same time, so the whole transform stays in place.

// The twiddles of one length: each stage's entries gathered into a contiguous run and widened
// to double (exactly), kept with a copy of the tables they came from, so a call with the same
// tables reuses them and any other tables are gathered afresh.
struct FloatPlan {
  int stages = 0;
  std::vector<float> sines, cosines;
  std::vector<double> wide;  // stages of span >= 32: half cosines, then half sines
  std::vector<size_t> offset;
  alignas(64) double smallCos[4][8];  // spans 16, 8, 4, 2
  alignas(64) double smallSin[4][8];
};

const FloatPlan& PlanFor(int n, int stages, const float* sines, const float* cosines) {
  static thread_local std::unique_ptr<FloatPlan> plans[15];
  std::unique_ptr<FloatPlan>& plan = plans[stages];
  const size_t half = static_cast<size_t>(n / 2);
  if (plan && std::memcmp(plan->sines.data(), sines, half * sizeof(float)) == 0 &&
      std::memcmp(plan->cosines.data(), cosines, half * sizeof(float)) == 0) {
    return *plan;
  }
  if (!plan) plan = std::make_unique<FloatPlan>();
  FloatPlan& p = *plan;
  p.stages = stages;
  p.sines.assign(sines, sines + half);
  p.cosines.assign(cosines, cosines + half);
  p.wide.clear();
  p.offset.clear();
  for (int stage = 0, span = n; stage < stages; ++stage, span /= 2) {
    const int h = span / 2;
    const int step = n / span;
    if (span >= 32) {
      p.offset.push_back(p.wide.size());
      for (int j = 0; j < h; ++j) p.wide.push_back(cosines[j * step]);
      for (int j = 0; j < h; ++j) p.wide.push_back(sines[j * step]);
    } else {
      const int row = stage - (stages - 4);
      for (int j = 0; j < 8; ++j) {
        p.smallCos[row][j] = cosines[(j % h) * step];
        p.smallSin[row][j] = sines[(j % h) * step];
      }
    }
  }
  return p;
}

// Eight butterflies (a, b) -> (a + b, (a - b) w): the differences round to float, the rotation
// is exact products and one rounding in double (the products are exact, so fusing one of them
// into the sum rounds once, as the separate multiply and add do), then rounds to float.
VARO_AVX512 inline void Butterfly8(__m256& ar, __m256& ai, __m256& br, __m256& bi, __m512d c,
                                   __m512d s) {
  const __m512d r = _mm512_cvtps_pd(_mm256_sub_ps(ar, br));
  const __m512d i = _mm512_cvtps_pd(_mm256_sub_ps(ai, bi));
  ar = _mm256_add_ps(ar, br);
  ai = _mm256_add_ps(ai, bi);
  br = _mm512_cvtpd_ps(_mm512_fmadd_pd(c, r, _mm512_mul_pd(s, i)));
  bi = _mm512_cvtpd_ps(_mm512_fmsub_pd(c, i, _mm512_mul_pd(s, r)));
}

// The same on sixteen lanes with one twiddle for all.
VARO_AVX512 inline void Butterfly16(__m512& ar, __m512& ai, __m512& br, __m512& bi, __m512d c,
                                    __m512d s) {
  const __m512 dr = _mm512_sub_ps(ar, br);
  const __m512 di = _mm512_sub_ps(ai, bi);
  ar = _mm512_add_ps(ar, br);
  ai = _mm512_add_ps(ai, bi);
  const __m512d r0 = _mm512_cvtps_pd(_mm512_castps512_ps256(dr));
  const __m512d i0 = _mm512_cvtps_pd(_mm512_castps512_ps256(di));
  const __m512d r1 = _mm512_cvtps_pd(_mm512_extractf32x8_ps(dr, 1));
  const __m512d i1 = _mm512_cvtps_pd(_mm512_extractf32x8_ps(di, 1));
  const __m256 re0 = _mm512_cvtpd_ps(_mm512_fmadd_pd(c, r0, _mm512_mul_pd(s, i0)));
  const __m256 im0 = _mm512_cvtpd_ps(_mm512_fmsub_pd(c, i0, _mm512_mul_pd(s, r0)));
  const __m256 re1 = _mm512_cvtpd_ps(_mm512_fmadd_pd(c, r1, _mm512_mul_pd(s, i1)));
  const __m256 im1 = _mm512_cvtpd_ps(_mm512_fmsub_pd(c, i1, _mm512_mul_pd(s, r1)));
  br = _mm512_insertf32x8(_mm512_castps256_ps512(re0), re1, 1);
  bi = _mm512_insertf32x8(_mm512_castps256_ps512(im0), im1, 1);
}

// kStages stages from span on, over len elements (a multiple of span); span >> kStages >= 8.
// cosines[k], sines[k]: the gathered entries of the pass's k-th stage.
template <int kStages>
VARO_AVX512 void FloatPass(float* re, float* im, int len, int span, const double* const* cosines,
                           const double* const* sines) {
  constexpr int kGroup = 1 << kStages;
  const int q = span >> kStages;
  for (int base = 0; base < len; base += span) {
    float* rb = re + base;
    float* ib = im + base;
    for (int j = 0; j < q; j += 8) {
      __m256 r[kGroup], m[kGroup];
#pragma GCC unroll 8
      for (int g = 0; g < kGroup; ++g) {
        r[g] = _mm256_loadu_ps(rb + g * q + j);
        m[g] = _mm256_loadu_ps(ib + g * q + j);
      }
#pragma GCC unroll 3
      for (int k = 0; k < kStages; ++k) {
        const int h = kGroup >> (k + 1);
#pragma GCC unroll 8
        for (int g = 0; g < kGroup; ++g) {
          if (g & h) continue;
          const int pos = (g & (h - 1)) * q + j;
          Butterfly8(r[g], m[g], r[g + h], m[g + h], _mm512_loadu_pd(cosines[k] + pos),
                     _mm512_loadu_pd(sines[k] + pos));
        }
      }
#pragma GCC unroll 8
      for (int g = 0; g < kGroup; ++g) {
        _mm256_storeu_ps(rb + g * q + j, r[g]);
        _mm256_storeu_ps(ib + g * q + j, m[g]);
      }
    }
  }
}

VARO_AVX512 inline void Transpose16(__m512 r[16]) {
  __m512 t[16], u[16];
#pragma GCC unroll 8
  for (int i = 0; i < 8; ++i) {
    t[2 * i] = _mm512_unpacklo_ps(r[2 * i], r[2 * i + 1]);
    t[2 * i + 1] = _mm512_unpackhi_ps(r[2 * i], r[2 * i + 1]);
  }
  // u[4 g + e], 128-bit lane l: element 4 l + e of rows 4 g .. 4 g + 3.
#pragma GCC unroll 4
  for (int g = 0; g < 4; ++g) {
    u[4 * g] = _mm512_shuffle_ps(t[4 * g], t[4 * g + 2], 0x44);
    u[4 * g + 1] = _mm512_shuffle_ps(t[4 * g], t[4 * g + 2], 0xEE);
    u[4 * g + 2] = _mm512_shuffle_ps(t[4 * g + 1], t[4 * g + 3], 0x44);
    u[4 * g + 3] = _mm512_shuffle_ps(t[4 * g + 1], t[4 * g + 3], 0xEE);
  }
#pragma GCC unroll 4
  for (int e = 0; e < 4; ++e) {
    const __m512 x0 = _mm512_shuffle_f32x4(u[e], u[4 + e], 0x44);
    const __m512 x1 = _mm512_shuffle_f32x4(u[e], u[4 + e], 0xEE);
    const __m512 y0 = _mm512_shuffle_f32x4(u[8 + e], u[12 + e], 0x44);
    const __m512 y1 = _mm512_shuffle_f32x4(u[8 + e], u[12 + e], 0xEE);
    r[e] = _mm512_shuffle_f32x4(x0, y0, 0x88);
    r[4 + e] = _mm512_shuffle_f32x4(x0, y0, 0xDD);
    r[8 + e] = _mm512_shuffle_f32x4(x1, y1, 0x88);
    r[12 + e] = _mm512_shuffle_f32x4(x1, y1, 0xDD);
  }
}

// One tile: rows rev4(i) of column block `from` (row stride `stride`) in, after the last four
// stages lane i of register c is output rev4(c) * stride + 16 to + i.
struct Tile {
  __m512 re[16], im[16];
};

VARO_AVX512 inline void LoadTile(const float* re, const float* im, int stride, int from, Tile& t) {
#pragma GCC unroll 16
  for (int i = 0; i < 16; ++i) {
    t.re[i] = _mm512_loadu_ps(re + kRev4[i] * stride + 16 * from);
    t.im[i] = _mm512_loadu_ps(im + kRev4[i] * stride + 16 * from);
  }
  Transpose16(t.re);
  Transpose16(t.im);
}

VARO_AVX512 inline void LastStages(Tile& t, const FloatPlan& p) {
#pragma GCC unroll 4
  for (int k = 0; k < 4; ++k) {
    const int h = 8 >> k;
#pragma GCC unroll 16
    for (int c = 0; c < 16; ++c) {
      if (c & h) continue;
      Butterfly16(t.re[c], t.im[c], t.re[c + h], t.im[c + h],
                  _mm512_set1_pd(p.smallCos[k][c & (h - 1)]),
                  _mm512_set1_pd(p.smallSin[k][c & (h - 1)]));
    }
  }
}

VARO_AVX512 inline void StoreTile(float* re, float* im, int stride, int to, const Tile& t) {
#pragma GCC unroll 16
  for (int c = 0; c < 16; ++c) {
    _mm512_storeu_ps(re + kRev4[c] * stride + 16 * to, t.re[c]);
    _mm512_storeu_ps(im + kRev4[c] * stride + 16 * to, t.im[c]);
  }
}

VARO_AVX512 void LastStagesReversed(int stages, float* re, float* im, const FloatPlan& p) {
  const int stride = 1 << (stages - 4);
  const int columnBits = stages - 8;
  Tile a, b;
  for (int col = 0; col < (1 << columnBits); ++col) {
    const int partner = ReverseBits(col, columnBits);
    if (partner < col) continue;
    LoadTile(re, im, stride, col, a);
    LastStages(a, p);
    if (partner == col) {
      StoreTile(re, im, stride, col, a);
      continue;
    }
    LoadTile(re, im, stride, partner, b);
    LastStages(b, p);
    StoreTile(re, im, stride, partner, a);
    StoreTile(re, im, stride, col, b);
  }
}

// count stages from `first` on (span = n >> first), in passes of up to three.
VARO_AVX512 void FloatPasses(float* re, float* im, int len, int n, int first, int count,
                             const FloatPlan& p) {
  while (count > 0) {
    const int k = count == 4 || count == 2 ? 2 : (count == 1 ? 1 : 3);
    const double* c[3];
    const double* s[3];
    for (int i = 0; i < k; ++i) {
      const int stage = first + i;
      const size_t h = static_cast<size_t>(n >> (stage + 1));
      c[i] = p.wide.data() + p.offset[stage];
      s[i] = c[i] + h;
    }
    const int span = n >> first;
    if (k == 3) {
      FloatPass<3>(re, im, len, span, c, s);
    } else if (k == 2) {
      FloatPass<2>(re, im, len, span, c, s);
    } else {
      FloatPass<1>(re, im, len, span, c, s);
    }
    first += k;
    count -= k;
  }
}

constexpr int kCacheBlock = 2048;

}  // namespace

void FloatFftWhole(int n, int stages, float* re, float* im, const float* sines,
                   const float* cosines) {
  const FloatPlan& p = PlanFor(n, stages, sines, cosines);
  const int wide = stages - 4;
  // Stages whose span exceeds the cache block go over the whole array, then the rest of the
  // wide stages one block at a time.
  int whole = 0;
  while (whole < wide && (n >> whole) > kCacheBlock) ++whole;
  FloatPasses(re, im, n, n, 0, whole, p);
  const int block = n >> whole;
  for (int base = 0; base < n; base += block) {
    FloatPasses(re + base, im + base, block, n, whole, wide - whole, p);
  }
  LastStagesReversed(stages, re, im, p);
}

}  // namespace fft_avx512

#endif  // __x86_64__
