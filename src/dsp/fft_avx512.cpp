#include "dsp/fft_avx512.h"

#if defined(__x86_64__)

// GCC 12 takes the deliberately undefined placeholders inside its own AVX-512 intrinsics for
// uninitialised values once they are inlined here.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#pragma GCC diagnostic ignored "-Wuninitialized"
#include <immintrin.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "dsp/fft_tables.h"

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

using fft_tables::ReverseBits;

using fft_tables::Scratch;

constexpr int kRev4[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};

// Every butterfly of a stage touches its own pair of elements, so the butterflies may run in any
// order with the same bits. The transform runs them in two kinds of passes over memory:
// - two stages of spans 32 and above at once (one where the count is odd), on groups of four
//   elements a quarter span apart, sixteen neighbouring groups side by side;
// - the last four stages (spans 16 to 2) of 16 blocks of 16 at once: the blocks are loaded as
//   the rows of a 16 x 16 tile and transposed, so that each stage pairs whole registers, and the
//   result is stored straight to its bit-reversed place. The 16 blocks are those whose outputs
//   land in one run of 16; the pass before writes them into a buffer with padded rows, since
//   read in place the 16 rows of a tile, a power of two apart, would share a few cache sets.

// The twiddles of one length: each stage's entries after the first pass gathered into a
// contiguous run (and widened to double, exactly), kept with a copy of the table entries they
// came from. The first pass, which reads the caller's tables anyway, compares them with that
// copy, and tables found changed are gathered afresh before the second pass.
constexpr int kDoubleSpan = 2048;

struct FloatPlan {
  int stages = 0;
  // The tables' entries of even index, the only ones the gathered twiddles come from (the
  // first pass reads the others straight from the caller's tables).
  std::vector<float> sines, cosines;
  // Stages of span >= 32 after the first pass: half cosines, then half sines, as double,
  // ready for the rotation, and as float, for passes from spans above kDoubleSpan, whose tables
  // outgrow the first-level cache so that fetching them costs more than widening them.
  std::vector<double> wide;
  std::vector<float> narrow;
  std::vector<size_t> offset;
  alignas(64) double smallCos[4][8];  // spans 16, 8, 4, 2
  alignas(64) double smallSin[4][8];
  // The first entries, when each is +-0 or +-1: then every product is exact in float too and
  // the sum of the two is rounded to float alike whether or not it is rounded to double first
  // (double has more than twice float's digits plus two), so those rotations may stay float.
  bool exactFirst = false;
  float firstCos = 0.0f, firstSin = 0.0f;
};

using fft_tables::ExactInFloat;

// Passes over blocks of this many elements keep the data in the first-level caches.
constexpr int kCacheBlock = 4096;

// The stages of the first pass, which goes over the whole array and takes its twiddles straight
// from the caller's tables: two, or one where the passes over blocks start at the second stage.
int FirstPassStages(int n) {
  return (n >> 1) > kCacheBlock || n <= kCacheBlock ? 2 : 1;
}

// Gathers the twiddles of the stages after the first pass, keeping a copy of the tables.
void BuildPlan(FloatPlan& p, int n, int stages, const float* sines, const float* cosines) {
  const size_t quarter = static_cast<size_t>(n / 4);
  p.sines.resize(quarter);
  p.cosines.resize(quarter);
  for (size_t i = 0; i < quarter; ++i) {
    p.sines[i] = sines[2 * i];
    p.cosines[i] = cosines[2 * i];
  }
  p.stages = stages;
  p.exactFirst = ExactInFloat(cosines[0]) && ExactInFloat(sines[0]);
  p.firstCos = cosines[0];
  p.firstSin = sines[0];
  p.wide.clear();
  p.narrow.clear();
  p.offset.clear();
  const int first = FirstPassStages(n);
  for (int stage = 0, span = n; stage < stages; ++stage, span /= 2) {
    const int h = span / 2;
    const int step = n / span;
    if (stage < first) {
      p.offset.push_back(0);  // read from the caller's tables
    } else if (span >= 32) {
      p.offset.push_back(p.wide.size());
      for (int j = 0; j < h; ++j) p.wide.push_back(cosines[j * step]);
      for (int j = 0; j < h; ++j) p.wide.push_back(sines[j * step]);
      for (int j = 0; j < h; ++j) p.narrow.push_back(cosines[j * step]);
      for (int j = 0; j < h; ++j) p.narrow.push_back(sines[j * step]);
    } else {
      const int row = stage - (stages - 4);
      for (int j = 0; j < 8; ++j) {
        p.smallCos[row][j] = cosines[(j % h) * step];
        p.smallSin[row][j] = sines[(j % h) * step];
      }
    }
  }
}

// The plan kept for this length, built afresh when there is none (`kept` false). A kept plan
// may come from other tables: the first pass compares them as it reads them.
FloatPlan& PlanFor(int n, int stages, const float* sines, const float* cosines, bool& kept) {
  static thread_local std::unique_ptr<FloatPlan> plans[15];
  std::unique_ptr<FloatPlan>& slot = plans[stages];
  kept = slot && slot->sines.size() == static_cast<size_t>(n / 4);
  if (kept) return *slot;
  if (!slot) slot = std::make_unique<FloatPlan>();
  BuildPlan(*slot, n, stages, sines, cosines);
  return *slot;
}

// Sixteen butterflies (a, b) -> (a + b, (a - b) w), lanes 0-7 with the twiddles (c0, s0) and
// 8-15 with (c1, s1): the differences round to float, the rotation is exact products and one
// rounding in double (the products are exact, so fusing one of them into the sum rounds once,
// as the separate multiply and add do), then rounds to float.
VARO_AVX512 inline void Butterfly16(__m512& ar, __m512& ai, __m512& br, __m512& bi, __m512d c0,
                                    __m512d s0, __m512d c1, __m512d s1) {
  const __m512 dr = _mm512_sub_ps(ar, br);
  const __m512 di = _mm512_sub_ps(ai, bi);
  ar = _mm512_add_ps(ar, br);
  ai = _mm512_add_ps(ai, bi);
  const __m512d r0 = _mm512_cvtps_pd(_mm512_castps512_ps256(dr));
  const __m512d i0 = _mm512_cvtps_pd(_mm512_castps512_ps256(di));
  const __m512d r1 = _mm512_cvtps_pd(_mm512_extractf32x8_ps(dr, 1));
  const __m512d i1 = _mm512_cvtps_pd(_mm512_extractf32x8_ps(di, 1));
  const __m256 re0 = _mm512_cvtpd_ps(_mm512_fmadd_pd(c0, r0, _mm512_mul_pd(s0, i0)));
  const __m256 im0 = _mm512_cvtpd_ps(_mm512_fmsub_pd(c0, i0, _mm512_mul_pd(s0, r0)));
  const __m256 re1 = _mm512_cvtpd_ps(_mm512_fmadd_pd(c1, r1, _mm512_mul_pd(s1, i1)));
  const __m256 im1 = _mm512_cvtpd_ps(_mm512_fmsub_pd(c1, i1, _mm512_mul_pd(s1, r1)));
  br = _mm512_insertf32x8(_mm512_castps256_ps512(re0), re1, 1);
  bi = _mm512_insertf32x8(_mm512_castps256_ps512(im0), im1, 1);
}

// Sixteen butterflies whose twiddle's parts are each +-0 or +-1 (see exactFirst), in float: the
// same operations in the same order as above, so NaNs come out alike too.
VARO_AVX512 inline void ButterflyExact16(__m512& ar, __m512& ai, __m512& br, __m512& bi, __m512 c,
                                         __m512 s) {
  const __m512 dr = _mm512_sub_ps(ar, br);
  const __m512 di = _mm512_sub_ps(ai, bi);
  ar = _mm512_add_ps(ar, br);
  ai = _mm512_add_ps(ai, bi);
  br = _mm512_fmadd_ps(c, dr, _mm512_mul_ps(s, di));
  bi = _mm512_fmsub_ps(c, di, _mm512_mul_ps(s, dr));
}

// One twiddle for all lanes.
VARO_AVX512 inline void Butterfly16(__m512& ar, __m512& ai, __m512& br, __m512& bi, __m512d c,
                                    __m512d s) {
  Butterfly16(ar, ai, br, bi, c, s, c, s);
}

// A twiddle per lane, from c[0..15] and s[0..15].
VARO_AVX512 inline void Butterfly16(__m512& ar, __m512& ai, __m512& br, __m512& bi, const double* c,
                                    const double* s) {
  Butterfly16(ar, ai, br, bi, _mm512_loadu_pd(c), _mm512_loadu_pd(s), _mm512_loadu_pd(c + 8),
              _mm512_loadu_pd(s + 8));
}

// The same from floats, widened to double (exactly) here.
VARO_AVX512 inline void Butterfly16(__m512& ar, __m512& ai, __m512& br, __m512& bi, const float* c,
                                    const float* s) {
  Butterfly16(ar, ai, br, bi, _mm512_cvtps_pd(_mm256_loadu_ps(c)),
              _mm512_cvtps_pd(_mm256_loadu_ps(s)), _mm512_cvtps_pd(_mm256_loadu_ps(c + 8)),
              _mm512_cvtps_pd(_mm256_loadu_ps(s + 8)));
}

VARO_AVX512 inline __m512d LowWide(__m512 v) {
  return _mm512_cvtps_pd(_mm512_castps512_ps256(v));
}
VARO_AVX512 inline __m512d HighWide(__m512 v) {
  return _mm512_cvtps_pd(_mm512_extractf32x8_ps(v, 1));
}

// Entries 0, 2, .. 30 of p.
VARO_AVX512 inline __m512 Evens(const float* p) {
  const __m512i index =
      _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
  return _mm512_permutex2var_ps(_mm512_loadu_ps(p), index, _mm512_loadu_ps(p + 16));
}

// Lanes where a and b[0..15] differ in any bit.
VARO_AVX512 inline __mmask16 Differ(__m512 a, const float* b) {
  return _mm512_cmpneq_epi32_mask(_mm512_castps_si512(a), _mm512_castps_si512(_mm512_loadu_ps(b)));
}

// Even lanes 2 i where a differs from b[i] in any bit.
VARO_AVX512 inline __mmask16 EvensDiffer(__m512 a, const float* b) {
  const __m512i spread =
      _mm512_cvtepu32_epi64(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(b)));
  return _mm512_mask_cmpneq_epi32_mask(0x5555, _mm512_castps_si512(a), spread);
}

// Where a pass writes: in place, or into the tiles' buffer, whose rows of 2^rowBits elements
// are padded so that the 16 rows of a tile do not all fall into the same cache sets.
constexpr int kRowPad = 16;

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

// kStages stages from span on, over len elements (a multiple of span), sixteen neighbouring
// groups at a time; span >> kStages >= 16. cosines[k], sines[k]: the gathered entries of the
// pass's k-th stage. The input may be the output. (Three stages at once measured no faster:
// the groups no longer fit the registers.)
template <int kStages, class Twiddle>
VARO_AVX512 void FloatPass(const float* re, const float* im, int len, int span,
                           const Twiddle* const* cosines, const Twiddle* const* sines,
                           PassOutput out) {
  constexpr int kGroup = 1 << kStages;
  const int q = span >> kStages;
  for (int base = 0; base < len; base += span) {
    for (int j = 0; j < q; j += 16) {
      __m512 r[kGroup], m[kGroup];
#pragma GCC unroll 4
      for (int g = 0; g < kGroup; ++g) {
        r[g] = _mm512_loadu_ps(re + base + g * q + j);
        m[g] = _mm512_loadu_ps(im + base + g * q + j);
      }
#pragma GCC unroll 2
      for (int k = 0; k < kStages; ++k) {
        const int h = kGroup >> (k + 1);
#pragma GCC unroll 4
        for (int g = 0; g < kGroup; ++g) {
          if (g & h) continue;
          const int pos = (g & (h - 1)) * q + j;
          Butterfly16(r[g], m[g], r[g + h], m[g + h], cosines[k] + pos, sines[k] + pos);
        }
      }
#pragma GCC unroll 4
      for (int g = 0; g < kGroup; ++g) {
        const int at = out.Place(base + g * q + j);
        _mm512_storeu_ps(out.re + at, r[g]);
        _mm512_storeu_ps(out.im + at, m[g]);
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

// A tile: rows rev4(i) of column block `from` (row stride `stride`), transposed into tile[0..15]
// (real parts) and tile[16..31], so that lane i of register c is element c of row rev4(i).
VARO_AVX512 inline void LoadTile(const float* re, const float* im, int stride, int from,
                                 __m512* tile) {
  __m512 r[16];
#pragma GCC unroll 16
  for (int i = 0; i < 16; ++i) r[i] = _mm512_loadu_ps(re + kRev4[i] * stride + 16 * from);
  Transpose16(r);
#pragma GCC unroll 16
  for (int i = 0; i < 16; ++i) tile[i] = r[i];
#pragma GCC unroll 16
  for (int i = 0; i < 16; ++i) r[i] = _mm512_loadu_ps(im + kRev4[i] * stride + 16 * from);
  Transpose16(r);
#pragma GCC unroll 16
  for (int i = 0; i < 16; ++i) tile[16 + i] = r[i];
}

VARO_AVX512 inline __m512d Broadcast(double v) {
  return _mm512_set1_pd(v);
}

// A butterfly of the last four stages, whose twiddle is entry `at` of row `row`.
template <bool kExact>
VARO_AVX512 inline void TileButterfly(__m512& ar, __m512& ai, __m512& br, __m512& bi,
                                      const FloatPlan& p, int row, int at) {
  if (kExact && at == 0) {
    ButterflyExact16(ar, ai, br, bi, _mm512_set1_ps(p.firstCos), _mm512_set1_ps(p.firstSin));
  } else {
    Butterfly16(ar, ai, br, bi, Broadcast(p.smallCos[row][at]), Broadcast(p.smallSin[row][at]));
  }
}

// The last four stages of a tile, two at a time on four registers, with the result stored to its
// bit-reversed place: lane i of register c is output rev4(c) * stride + 16 to + i. kExact: the
// first twiddle's rotations in float (see exactFirst).
template <bool kExact>
VARO_AVX512 inline void LastStagesStore(__m512* tile, float* re, float* im, int stride, int to,
                                        const FloatPlan& p) {
  // Spans 16 and 8 pair registers c, c + 4, c + 8 and c + 12.
#pragma GCC unroll 4
  for (int c = 0; c < 4; ++c) {
    __m512 r0 = tile[c], r1 = tile[c + 4], r2 = tile[c + 8], r3 = tile[c + 12];
    __m512 m0 = tile[16 + c], m1 = tile[20 + c], m2 = tile[24 + c], m3 = tile[28 + c];
    TileButterfly<kExact>(r0, m0, r2, m2, p, 0, c);
    TileButterfly<kExact>(r1, m1, r3, m3, p, 0, c + 4);
    TileButterfly<kExact>(r0, m0, r1, m1, p, 1, c);
    TileButterfly<kExact>(r2, m2, r3, m3, p, 1, c);
    tile[c] = r0, tile[c + 4] = r1, tile[c + 8] = r2, tile[c + 12] = r3;
    tile[16 + c] = m0, tile[20 + c] = m1, tile[24 + c] = m2, tile[28 + c] = m3;
  }
  // Spans 4 and 2 pair registers 4 g to 4 g + 3.
#pragma GCC unroll 4
  for (int g = 0; g < 4; ++g) {
    __m512 r[4], m[4];
#pragma GCC unroll 4
    for (int k = 0; k < 4; ++k) {
      r[k] = tile[4 * g + k];
      m[k] = tile[16 + 4 * g + k];
    }
    TileButterfly<kExact>(r[0], m[0], r[2], m[2], p, 2, 0);
    TileButterfly<kExact>(r[1], m[1], r[3], m[3], p, 2, 1);
    TileButterfly<kExact>(r[0], m[0], r[1], m[1], p, 3, 0);
    TileButterfly<kExact>(r[2], m[2], r[3], m[3], p, 3, 0);
#pragma GCC unroll 4
    for (int k = 0; k < 4; ++k) {
      _mm512_storeu_ps(re + kRev4[4 * g + k] * stride + 16 * to, r[k]);
      _mm512_storeu_ps(im + kRev4[4 * g + k] * stride + 16 * to, m[k]);
    }
  }
}

// The tiles are read from the padded buffer and written to the data: tile `to` (the outputs
// of column block `to`) comes from column block rev(to).
// The output's rows are outStride apart.
VARO_AVX512 void LastStagesReversed(int stages, const float* fromRe, const float* fromIm, float* re,
                                    float* im, int outStride, const FloatPlan& p) {
  const int stride = 1 << (stages - 4);
  const int columnBits = stages - 8;
  __m512 tile[32];
  const int columns = 1 << columnBits;
  for (int to = 0; to < columns; ++to) {
    LoadTile(fromRe, fromIm, stride + kRowPad, ReverseBits(to, columnBits), tile);
    if (p.exactFirst) {
      LastStagesStore<true>(tile, re, im, outStride, to, p);
    } else {
      LastStagesStore<false>(tile, re, im, outStride, to, p);
    }
  }
}

// The first kStages stages over all n elements, twiddles straight from the caller's tables
// (the second stage's are their even entries). kCheck: whether to compare the tables' even
// entries with the plan's copy on the way; returns whether they differ.
template <int kStages, bool kCheck>
VARO_AVX512 bool FirstPass(const float* re, const float* im, int n, const float* sines,
                           const float* cosines, const FloatPlan& p, PassOutput out) {
  constexpr int kGroup = 1 << kStages;
  constexpr int kHalf = kGroup / 2;
  const int q = n >> kStages;
  __mmask16 differs = 0;
  for (int j = 0; j < q; j += 16) {
    __m512 r[kGroup], m[kGroup];
#pragma GCC unroll 4
    for (int g = 0; g < kGroup; ++g) {
      r[g] = _mm512_loadu_ps(re + g * q + j);
      m[g] = _mm512_loadu_ps(im + g * q + j);
    }
#pragma GCC unroll 2
    for (int g = 0; g < kHalf; ++g) {
      const int at = g * q + j;
      const __m512 c = _mm512_loadu_ps(cosines + at);
      const __m512 s = _mm512_loadu_ps(sines + at);
      if (kCheck && kStages == 1) {
        differs |=
            EvensDiffer(c, p.cosines.data() + at / 2) | EvensDiffer(s, p.sines.data() + at / 2);
      }
      Butterfly16(r[g], m[g], r[g + kHalf], m[g + kHalf], LowWide(c), LowWide(s), HighWide(c),
                  HighWide(s));
    }
    if (kStages == 2) {
      const __m512 c = Evens(cosines + 2 * j);
      const __m512 s = Evens(sines + 2 * j);
      if (kCheck) differs |= Differ(c, p.cosines.data() + j) | Differ(s, p.sines.data() + j);
      const __m512d c0 = LowWide(c), s0 = LowWide(s), c1 = HighWide(c), s1 = HighWide(s);
      Butterfly16(r[0], m[0], r[1], m[1], c0, s0, c1, s1);
      Butterfly16(r[2], m[2], r[3], m[3], c0, s0, c1, s1);
    }
#pragma GCC unroll 4
    for (int g = 0; g < kGroup; ++g) {
      const int at = out.Place(g * q + j);
      _mm512_storeu_ps(out.re + at, r[g]);
      _mm512_storeu_ps(out.im + at, m[g]);
    }
  }
  return differs != 0;
}

// count stages from `first` on (span = n >> first), in passes of up to two: the first reads
// (re, im), each writes (workRe, workIm) but the last, which writes to last.
VARO_AVX512 void FloatPasses(const float* re, const float* im, float* workRe, float* workIm,
                             int len, int n, int first, int count, const FloatPlan& p,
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
        FloatPass<2>(re, im, len, span, cf, sf, to);
      } else {
        FloatPass<1>(re, im, len, span, cf, sf, to);
      }
    } else if (k == 2) {
      FloatPass<2>(re, im, len, span, c, s, to);
    } else {
      FloatPass<1>(re, im, len, span, c, s, to);
    }
    re = workRe;
    im = workIm;
    first += k;
    count -= k;
  }
}

// All the wide stages, from (re, im) through (workRe, workIm) into the tiles' buffer. A kept
// plan whose tables turn out to differ from the caller's is built afresh after the first pass.
VARO_AVX512 void WideStages(int n, int stages, const float* re, const float* im, float* workRe,
                            float* workIm, float* tiles, size_t padded, const float* sines,
                            const float* cosines, FloatPlan& p, bool kept) {
  const int wide = stages - 4;
  const int first = FirstPassStages(n);
  const PassOutput work{workRe, workIm};
  bool differs = false;
  if (first == 2) {
    differs = kept ? FirstPass<2, true>(re, im, n, sines, cosines, p, work)
                   : FirstPass<2, false>(re, im, n, sines, cosines, p, work);
  } else {
    differs = kept ? FirstPass<1, true>(re, im, n, sines, cosines, p, work)
                   : FirstPass<1, false>(re, im, n, sines, cosines, p, work);
  }
  if (differs) BuildPlan(p, n, stages, sines, cosines);
  // Stages whose span exceeds the cache block go over the whole array, then the rest of the
  // wide stages one block at a time, the last of them writing into the tiles' buffer.
  int whole = first;
  while (whole < wide - 1 && (n >> whole) > kCacheBlock) ++whole;
  FloatPasses(workRe, workIm, workRe, workIm, n, n, first, whole - first, p, work);
  const int block = n >> whole;
  for (int base = 0; base < n; base += block) {
    const PassOutput last{tiles, tiles + padded, base, stages - 4};
    FloatPasses(workRe + base, workIm + base, workRe + base, workIm + base, block, n, whole,
                wide - whole, p, last);
  }
}

}  // namespace

void FloatFftWhole(int n, int stages, float* re, float* im, const float* sines,
                   const float* cosines) {
  bool kept = false;
  FloatPlan& p = PlanFor(n, stages, sines, cosines, kept);
  const size_t padded = static_cast<size_t>(n + 16 * kRowPad);
  float* tiles = Scratch<float>(0, 2 * padded);
  // Callers' arrays are seldom aligned to cache lines, and every access that straddles two
  // lines costs two. Then the first pass reads them and writes an aligned copy that the others
  // work on. Where the tiles' rows are a page apart (half a page for arrays off their lines)
  // the result goes through a buffer with padded rows like the tiles' and is copied out row by
  // row: line-straddling stores to such rows would fetch each line twice, and even whole-line
  // ones crowd a few cache sets (measured slower, also storing by whole lines joined in
  // registers).
  const bool aligned =
      ((reinterpret_cast<uintptr_t>(re) | reinterpret_cast<uintptr_t>(im)) & 63) == 0;
  const bool padRows = stages >= (aligned ? 14 : 13);
  float* buffer = !aligned || padRows ? Scratch<float>(1, 2 * padded) : nullptr;
  float* workRe = aligned ? re : buffer;
  float* workIm = aligned ? im : buffer + padded;
  WideStages(n, stages, re, im, workRe, workIm, tiles, padded, sines, cosines, p, kept);
  const int stride = 1 << (stages - 4);
  if (!padRows) {
    LastStagesReversed(stages, tiles, tiles + padded, re, im, stride, p);
    return;
  }
  LastStagesReversed(stages, tiles, tiles + padded, buffer, buffer + padded, stride + kRowPad, p);
  const size_t rowBytes = static_cast<size_t>(stride) * sizeof(float);
  for (int row = 0; row < 16; ++row) {
    std::memcpy(re + row * stride, buffer + row * (stride + kRowPad), rowBytes);
    std::memcpy(im + row * stride, buffer + padded + row * (stride + kRowPad), rowBytes);
  }
}

namespace {

// ---- fixed-point transform --------------------------------------------------------------
//
// The data are interleaved first, each value one 32-bit lane with the real part in the low
// 16 bits, so that one multiply-add of pairs forms c dr + s di and, on the halves swapped, c di
// - s dr. Each stage is a pass of its own, since whether the next one halves its input depends
// on every value this one stores. The last four stages run on 16 x 16 tiles as in the float
// transform, kept in a buffer between stages, and the last one stores straight to the
// bit-reversed places in the split arrays.

// The twiddles of one length as (c, s) and (c, -s) pairs, kept with a copy of the tables.
struct FixedPlan {
  std::vector<int16_t> sines, cosines;
  std::vector<int32_t> pairs;  // stages of span >= 32: half (c, s) pairs, then half (c, -s)
  std::vector<size_t> offset;
  int32_t smallPairs[4][8];  // spans 16, 8, 4, 2
  int32_t smallNegated[4][8];
  bool holdsMinimum = false;
};

int32_t Pair(int16_t low, int16_t high) {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(low)) |
                              (static_cast<uint32_t>(static_cast<uint16_t>(high)) << 16));
}

const FixedPlan& FixedPlanFor(int n, int stages, const int16_t* sines, const int16_t* cosines) {
  static thread_local std::unique_ptr<FixedPlan> plans[15];
  const size_t half = static_cast<size_t>(n / 2);
  bool build = false;
  FixedPlan& p = fft_tables::KeptPlan(plans[stages], sines, cosines, half, build);
  if (!build) return p;
  p.pairs.clear();
  p.offset.clear();
  p.holdsMinimum = false;
  for (size_t i = 0; i < half; ++i) p.holdsMinimum = p.holdsMinimum || sines[i] == INT16_MIN;
  for (int stage = 0, span = n; stage < stages; ++stage, span /= 2) {
    const int h = span / 2;
    const int step = n / span;
    auto negated = [](int16_t v) { return static_cast<int16_t>(-v); };
    if (span >= 32) {
      p.offset.push_back(p.pairs.size());
      for (int j = 0; j < h; ++j) p.pairs.push_back(Pair(cosines[j * step], sines[j * step]));
      for (int j = 0; j < h; ++j) {
        p.pairs.push_back(Pair(cosines[j * step], negated(sines[j * step])));
      }
    } else {
      const int row = stage - (stages - 4);
      for (int j = 0; j < 8; ++j) {
        const int t = (j % h) * step;
        p.smallPairs[row][j] = Pair(cosines[t], sines[t]);
        p.smallNegated[row][j] = Pair(cosines[t], negated(sines[t]));
      }
    }
  }
  return p;
}

VARO_AVX512 void Interleave(int n, const int16_t* re, const int16_t* im, int32_t* z) {
  for (int k = 0; k < n; k += 16) {
    const __m512i r =
        _mm512_cvtepu16_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(re + k)));
    const __m512i i =
        _mm512_cvtepu16_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(im + k)));
    _mm512_storeu_si512(z + k, _mm512_or_si512(r, _mm512_slli_epi32(i, 16)));
  }
}

// Every 16-bit value halved, halves away from zero: (v + 1) / 2 for v >= 0, floor(v / 2) below.
VARO_AVX512 inline __m512i Halve(__m512i v) {
  return _mm512_mask_blend_epi16(_mm512_movepi16_mask(v),
                                 _mm512_avg_epu16(v, _mm512_setzero_si512()),
                                 _mm512_srai_epi16(v, 1));
}

// v is beyond +-8192 exactly when v + 8192, wrapped and read unsigned, exceeds 16384.
VARO_AVX512 inline __m512i Offset(__m512i v) {
  return _mm512_add_epi16(v, _mm512_set1_epi16(8192));
}

// Sixteen butterflies on interleaved values: a <- a + b, b <- (a - b) w with w given as (c, s)
// and (c, -s) pairs; largest keeps the largest offset value stored.
VARO_AVX512 inline void FixedButterfly(__m512i& a, __m512i& b, __m512i cs, __m512i cn,
                                       __m512i& largest) {
  const __m512i d = _mm512_sub_epi16(a, b);
  a = _mm512_add_epi16(a, b);
  // The sums of products cannot leave 32 bits (no sine is -32768), so p < 0 exactly when
  // p + 8192 < 8192, and (p + 8192 - [p < 0]) >> 14 is p / 16384 rounded half away from zero.
  const __m512i bias = _mm512_set1_epi32(8192);
  const __m512i one = _mm512_set1_epi32(1);
  __m512i re = _mm512_add_epi32(_mm512_madd_epi16(d, cs), bias);
  __m512i im = _mm512_add_epi32(_mm512_madd_epi16(_mm512_rol_epi32(d, 16), cn), bias);
  re = _mm512_mask_sub_epi32(re, _mm512_cmplt_epi32_mask(re, bias), re, one);
  im = _mm512_mask_sub_epi32(im, _mm512_cmplt_epi32_mask(im, bias), im, one);
  // Bits 14 to 29 of each: the real part into the low half, the imaginary into the high.
  b = _mm512_mask_blend_epi16(0xAAAAAAAA, _mm512_srli_epi32(re, 14), _mm512_slli_epi32(im, 2));
  largest = _mm512_max_epu16(largest, _mm512_max_epu16(Offset(a), Offset(b)));
}

VARO_AVX512 inline bool AnyBeyond(__m512i largest) {
  return _mm512_cmpgt_epu16_mask(largest, _mm512_set1_epi16(16384)) != 0;
}

VARO_AVX512 inline __m512i Load(const int32_t* p) {
  return _mm512_loadu_si512(p);
}
VARO_AVX512 inline void Store(int32_t* p, __m512i v) {
  _mm512_storeu_si512(p, v);
}

// One stage of span >= 32 over the interleaved data; returns whether a value went beyond.
VARO_AVX512 bool FixedWideStage(int32_t* z, int n, int span, bool halve, const int32_t* cs,
                                const int32_t* cn) {
  const int half = span / 2;
  __m512i largest = _mm512_setzero_si512();
  for (int base = 0; base < n; base += span) {
    int32_t* upper = z + base;
    int32_t* lower = upper + half;
    for (int j = 0; j < half; j += 16) {
      __m512i a = Load(upper + j), b = Load(lower + j);
      if (halve) {
        a = Halve(a);
        b = Halve(b);
      }
      FixedButterfly(a, b, Load(cs + j), Load(cn + j), largest);
      Store(upper + j, a);
      Store(lower + j, b);
    }
  }
  return AnyBeyond(largest);
}

VARO_AVX512 inline void Transpose16(__m512i r[16]) {
  __m512 f[16];
  for (int i = 0; i < 16; ++i) f[i] = _mm512_castsi512_ps(r[i]);
  Transpose16(f);
  for (int i = 0; i < 16; ++i) r[i] = _mm512_castps_si512(f[i]);
}

// The pairs (c, c + h) of a tile, c with bit h clear, twiddle entry c mod h of the stage.
VARO_AVX512 inline void TileStage(__m512i t[16], int h, bool halve, const int32_t* cs,
                                  const int32_t* cn, __m512i& largest) {
  if (halve) {
    for (int c = 0; c < 16; ++c) t[c] = Halve(t[c]);
  }
  for (int c = 0; c < 16; ++c) {
    if (c & h) continue;
    FixedButterfly(t[c], t[c + h], _mm512_set1_epi32(cs[c & (h - 1)]),
                   _mm512_set1_epi32(cn[c & (h - 1)]), largest);
  }
}

// The last four stages. Tile `from` holds rows rev4(i) of column block `from` transposed; its
// outputs go to column block rev(from).
VARO_AVX512 void FixedLastStages(int stages, const int32_t* z, int32_t* tiles, bool& rescale,
                                 int& scaleCount, int16_t* re, int16_t* im, const FixedPlan& p) {
  const int stride = 1 << (stages - 4);
  const int columnBits = stages - 8;
  const int columns = 1 << columnBits;
  for (int row = 0; row < 4; ++row) {
    const int h = 8 >> row;
    const bool halve = rescale;
    if (halve) ++scaleCount;
    __m512i largest = _mm512_setzero_si512();
    for (int from = 0; from < columns; ++from) {
      __m512i t[16];
      int32_t* tile = tiles + 256 * from;
      if (row == 0) {
        for (int i = 0; i < 16; ++i) t[i] = Load(z + kRev4[i] * stride + 16 * from);
        Transpose16(t);
      } else {
        for (int c = 0; c < 16; ++c) t[c] = Load(tile + 16 * c);
      }
      TileStage(t, h, halve, p.smallPairs[row], p.smallNegated[row], largest);
      if (row < 3) {
        for (int c = 0; c < 16; ++c) Store(tile + 16 * c, t[c]);
        continue;
      }
      const int to = ReverseBits(from, columnBits);
      for (int c = 0; c < 16; ++c) {
        const int at = kRev4[c] * stride + 16 * to;
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(re + at), _mm512_cvtepi32_epi16(t[c]));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(im + at),
                            _mm512_cvtepi32_epi16(_mm512_srli_epi32(t[c], 16)));
      }
    }
    rescale = AnyBeyond(largest);
  }
}

}  // namespace

bool FixedFftWhole(int n, int stages, int& scaleCount, int16_t* re, int16_t* im,
                   const int16_t* sines, const int16_t* cosines) {
  const FixedPlan& p = FixedPlanFor(n, stages, sines, cosines);
  if (p.holdsMinimum) return false;
  int32_t* z = Scratch<int32_t>(0, 2 * static_cast<size_t>(n));
  Interleave(n, re, im, z);
  scaleCount = 0;
  bool rescale = true;
  for (int stage = 0; stage < stages - 4; ++stage) {
    const int span = n >> stage;
    if (rescale) ++scaleCount;
    const int32_t* cs = p.pairs.data() + p.offset[stage];
    rescale = FixedWideStage(z, n, span, rescale, cs, cs + span / 2);
  }
  FixedLastStages(stages, z, z + n, rescale, scaleCount, re, im, p);
  return true;
}

}  // namespace fft_avx512

#endif  // __x86_64__
