#include "dsp/fft.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <numbers>
#include <utility>
#include <vector>

#include "dsp/fft_avx2.h"
#include "dsp/fft_avx512.h"
#include "dsp/fft_tables.h"

#if defined(__x86_64__)
#define VARO_FFT_X86 1
#endif

namespace {

constexpr int kMaxLength = 16384;

FftUnits g_widestUnits = FftUnits::kAvx512;

// log2 n for a supported power of two, or -1.
int LengthStages(int n) {
  if (n < 2 || n > kMaxLength || (n & (n - 1)) != 0) return -1;
  int stages = 0;
  while ((1 << stages) < n) ++stages;
  return stages;
}

bool VectorUnit() {
#if VARO_FFT_X86
  return g_widestUnits != FftUnits::kNone && fft_avx2::Present();
#else
  return false;
#endif
}

bool WideVectorUnit() {
#if VARO_FFT_X86
  return g_widestUnits == FftUnits::kAvx512 && fft_avx512::Present();
#else
  return false;
#endif
}

using fft_tables::ReverseBits;

// The bit-reversal permutation by tiles. Split an index into high bits a, middle bits b and low
// bits c of k, m and k bits; its reversal is rev(c), rev(b), rev(a). The 2^k x 2^k tile of middle b
// goes, transposed, to middle rev(b), and that tile comes back, so each pair of tiles is read
// whole and then written: rows of 2^k neighbours instead of one element per cache line, which
// at power-of-two strides would all fall into the same few cache sets.
template <class T>
void ReverseByTiles(int stages, T* data) {
  constexpr int k = 4;
  constexpr int side = 1 << k;
  const int m = stages - 2 * k;
  const int rowStride = 1 << (m + k);
  int revK[side];
  for (int i = 0; i < side; ++i) revK[i] = ReverseBits(i, k);
  T first[side][side];
  T second[side][side];
  for (int b = 0; b < (1 << m); ++b) {
    const int rb = ReverseBits(b, m);
    if (rb < b) continue;
    for (int a = 0; a < side; ++a) {
      for (int c = 0; c < side; ++c) {
        first[a][c] = data[a * rowStride + b * side + c];
        second[a][c] = data[a * rowStride + rb * side + c];
      }
    }
    for (int c = 0; c < side; ++c) {
      T* toRb = data + revK[c] * rowStride + rb * side;
      T* toB = data + revK[c] * rowStride + b * side;
      for (int a = 0; a < side; ++a) {
        toRb[revK[a]] = first[a][c];
        toB[revK[a]] = second[a][c];
      }
    }
  }
}

template <class T>
void BitReverseSwaps(int n, T* re, T* im) {
  const int stages = LengthStages(n);
  if (stages < 0) return;
#if VARO_FFT_X86
  if (stages >= 6 && VectorUnit()) {
    fft_avx2::ReverseByTilesVector(stages, re);
    fft_avx2::ReverseByTilesVector(stages, im);
    return;
  }
#endif
  if (stages >= 8) {
    ReverseByTiles(stages, re);
    ReverseByTiles(stages, im);
    return;
  }
  // Short lengths: the incremental reversal as it is usually written.
  int j = 0;
  for (int i = 0; i < n - 1; ++i) {
    if (i < j) {
      std::swap(re[i], re[j]);
      std::swap(im[i], im[j]);
    }
    int k = n / 2;
    while (k <= j) {
      j -= k;
      k /= 2;
    }
    j += k;
  }
}

// ---- float transform --------------------------------------------------------------------

// One butterfly as written: the differences round to float, the rotation is exact products
// and one rounding in double, then the store rounds to float.
inline void FloatButterfly(float* re, float* im, int g, int l, double c, double s) {
  const float dr = re[g] - re[l];
  const float di = im[g] - im[l];
  re[g] = re[g] + re[l];
  im[g] = im[g] + im[l];
  re[l] = static_cast<float>(c * dr + s * di);
  im[l] = static_cast<float>(c * di - s * dr);
}

void FloatStagesPortable(int n, int stages, float* re, float* im, const float* sines,
                         const float* cosines) {
  int span = n;
  for (int stage = 0; stage < stages; ++stage) {
    const int half = span / 2;
    const int step = n / span;
    int t = 0;
    for (int j = 0; j < half; ++j) {
      const double c = cosines[t];
      const double s = sines[t];
      t += step;
      for (int g = j; g < n; g += span) FloatButterfly(re, im, g, g + half, c, s);
    }
    span = half;
  }
}

// ---- fixed-point transform --------------------------------------------------------------

// The vector stages read each stage's twiddles as one contiguous run. They are gathered once
// per length and kept with a copy of the tables they came from; other tables are gathered
// afresh.
struct FixedPlan {
  std::vector<int16_t> sines, cosines;
  std::vector<int16_t> gathered;  // per stage: half cosines, then half sines
  std::vector<size_t> offset;
  bool holdsMinimum = false;
};

const FixedPlan& FixedPlanFor(int n, int stages, const int16_t* sines, const int16_t* cosines) {
  static thread_local std::unique_ptr<FixedPlan> plans[15];
  const size_t half = static_cast<size_t>(n / 2);
  bool build = false;
  FixedPlan& p = fft_tables::KeptPlan(plans[stages], sines, cosines, half, build);
  if (!build) return p;
  p.gathered.clear();
  p.offset.clear();
  for (int span = n; span >= 2; span /= 2) {
    const int step = n / span;
    p.offset.push_back(p.gathered.size());
    for (int j = 0; j < span / 2; ++j) p.gathered.push_back(cosines[j * step]);
    for (int j = 0; j < span / 2; ++j) p.gathered.push_back(sines[j * step]);
  }
#if VARO_FFT_X86
  p.holdsMinimum = fft_avx2::HoldsMinimum(sines, n / 2);
#endif
  return p;
}

inline bool BeyondLimit(int16_t v) {
  return v > 8192 || v < -8192;
}

// c x + s y and c x - s y in 32 bits, wrapping as 32-bit integer arithmetic does.
inline int32_t Dot32(int16_t c, int16_t x, int16_t s, int16_t y) {
  return static_cast<int32_t>(static_cast<uint32_t>(int32_t{c} * x) +
                              static_cast<uint32_t>(int32_t{s} * y));
}
inline int32_t Cross32(int16_t c, int16_t x, int16_t s, int16_t y) {
  return static_cast<int32_t>(static_cast<uint32_t>(int32_t{c} * x) -
                              static_cast<uint32_t>(int32_t{s} * y));
}

// Returns whether a stored value went beyond the limit.
bool FixedStagePortable(int n, int span, int16_t* re, int16_t* im, const int16_t* sines,
                        const int16_t* cosines) {
  bool rescale = false;
  const int half = span / 2;
  const int step = n / span;
  int t = 0;
  int j = 0;
  do {
    const int16_t c = cosines[t];
    const int16_t s = sines[t];
    t += step;
    int g = j;
    do {
      const int l = g + half;
      const int16_t dr = static_cast<int16_t>(re[g] - re[l]);
      re[g] = static_cast<int16_t>(re[g] + re[l]);
      const int16_t di = static_cast<int16_t>(im[g] - im[l]);
      im[g] = static_cast<int16_t>(im[g] + im[l]);
      re[l] = static_cast<int16_t>(Qround(Dot32(c, dr, s, di)));
      im[l] = static_cast<int16_t>(Qround(Cross32(c, di, s, dr)));
      rescale = rescale || BeyondLimit(re[g]) || BeyondLimit(im[g]) || BeyondLimit(re[l]) ||
                BeyondLimit(im[l]);
      g += span;
    } while (g < n);
    ++j;
  } while (j < half);
  return rescale;
}

void HalvePortable(int n, int16_t* re, int16_t* im) {
  for (int i = 0; i < n; ++i) {
    re[i] = HalveRounded(re[i]);
    im[i] = HalveRounded(im[i]);
  }
}

}  // namespace

void SetFftVectorUnits(FftUnits widest) {
  g_widestUnits = widest;
}

FftUnits FftVectorUnitsInUse() {
  if (WideVectorUnit()) return FftUnits::kAvx512;
  return VectorUnit() ? FftUnits::kAvx2 : FftUnits::kNone;
}

void MakeFftTwiddles(int n, float* sines, float* cosines) {
  for (int i = 0; i < n / 2; ++i) {
    const long double angle = 2.0L * std::numbers::pi_v<long double> * i / n;
    cosines[i] = static_cast<float>(std::cos(angle));
    sines[i] = static_cast<float>(std::sin(angle));
  }
}

void MakeSplitTwiddles(int n, float* sines, float* cosines) {
  const float step = static_cast<float>(std::numbers::pi_v<long double> / n);
  for (int i = 0; i < n; ++i) {
    const float angle = static_cast<float>(static_cast<long double>(i) * step);
    cosines[i] = static_cast<float>(std::cos(static_cast<long double>(angle)));
    sines[i] = static_cast<float>(std::sin(static_cast<long double>(angle)));
  }
}

namespace {
// Reading ahead of the writes keeps this in place: pair i is read before slot i is written.
template <class T>
void SplitPairs(int count, T* p, T* q) {
  for (int i = 0; i < count; ++i) {
    const T a = p[2 * i];
    q[i] = p[2 * i + 1];
    p[i] = a;
  }
}
}  // namespace

void SplitPairs16(int count, int16_t* p, int16_t* q) {
  SplitPairs(count, p, q);
}
void SplitPairs32(int count, int32_t* p, int32_t* q) {
  SplitPairs(count, p, q);
}
void SplitPairs32(int count, float* p, float* q) {
  SplitPairs(count, p, q);
}

void BitReverse(int n, float* re, float* im) {
  BitReverseSwaps(n, re, im);
}
void BitReverse(int n, int16_t* re, int16_t* im) {
  BitReverseSwaps(n, re, im);
}

void FloatFft(int n, int stages, float* re, float* im, const float* sines, const float* cosines) {
  const int maxStages = LengthStages(n);
  if (maxStages < 0) return;
  if (stages > maxStages) stages = maxStages;
  if (stages < 0) stages = 0;
#if VARO_FFT_X86
  if (stages == maxStages && n >= 256 && WideVectorUnit()) {
    fft_avx512::FloatFftWhole(n, stages, re, im, sines, cosines);
    return;
  }
  if (stages == maxStages && n >= 256 && VectorUnit()) {
    fft_avx2::FloatFftWhole(n, stages, re, im, sines, cosines);
    return;
  }
  if (VectorUnit() && n >= 8) {
    fft_avx2::FloatStagesVector(n, stages, re, im, sines, cosines);
  } else {
    FloatStagesPortable(n, stages, re, im, sines, cosines);
  }
#else
  FloatStagesPortable(n, stages, re, im, sines, cosines);
#endif
  BitReverseSwaps(n, re, im);
}

void FixedFft(int n, int stages, int& scaleCount, int16_t* re, int16_t* im, const int16_t* sines,
              const int16_t* cosines) {
  scaleCount = 0;
  const int maxStages = LengthStages(n);
  if (maxStages < 0) return;
  if (stages > maxStages) stages = maxStages;
#if VARO_FFT_X86
  if (stages == maxStages && n >= 256 && WideVectorUnit() &&
      fft_avx512::FixedFftWhole(n, stages, scaleCount, re, im, sines, cosines)) {
    return;
  }
  if (stages == maxStages && n >= 256 && VectorUnit() &&
      fft_avx2::FixedFftWhole(n, stages, scaleCount, re, im, sines, cosines)) {
    return;
  }
#endif
  bool rescale = true;
  int span = n;
  int done = 0;
#if VARO_FFT_X86
  const bool vector = VectorUnit();
  const FixedPlan* plan = vector && n >= 32 ? &FixedPlanFor(n, maxStages, sines, cosines) : nullptr;
  // A sine of -32768 keeps the whole transform on the portable loop (see fft_avx2.h).
  const bool vectorStages = plan != nullptr && !plan->holdsMinimum;
#endif
  do {
    const int half = span / 2;
#if VARO_FFT_X86
    if (vectorStages) {
      const int16_t* c = plan->gathered.data() + plan->offset[done];
      const int16_t* s = c + half;
      if (rescale) ++scaleCount;
      rescale = fft_avx2::FixedStageVector(n, span, rescale, re, im, c, s);
      span = half;
      ++done;
      continue;
    }
    if (rescale) {
      ++scaleCount;
      if (vector) {
        fft_avx2::HalveAll(n, re, im);
      } else {
        HalvePortable(n, re, im);
      }
    }
#else
    if (rescale) {
      ++scaleCount;
      HalvePortable(n, re, im);
    }
#endif
    rescale = FixedStagePortable(n, span, re, im, sines, cosines);
    span = half;
    ++done;
  } while (done < stages);
  BitReverseSwaps(n, re, im);
}

namespace {

// Bins k and m - k come from the same two inputs, so each pair is read before either is
// written and no scratch copy is needed; the upper half is then the conjugate mirror.
template <class T, class Bin>
void RealSpectrumBins(int m, T* re, T* im, Bin bin) {
  for (int k = 1; k <= m / 2; ++k) {
    const int mk = m - k;
    const T rk = re[k], ik = im[k], rm = re[mk], imm = im[mk];
    T ak, bk, am, bm;
    bin(k, rk, ik, rm, imm, ak, bk);
    bin(mk, rm, imm, rk, ik, am, bm);
    re[k] = ak;
    im[k] = bk;
    re[mk] = am;
    im[mk] = bm;
  }
  re[0] = im[0] = re[m] = im[m] = T{0};
  for (int k = 1; k < m; ++k) {
    re[2 * m - k] = re[k];
    im[2 * m - k] = static_cast<T>(-im[k]);
  }
}

}  // namespace

void RealSpectrumFloat(int m, const float* sines, const float* cosines, float* re, float* im) {
  if (m < 1) return;
  auto bin = [&](int k, float rk, float ik, float rm, float imm, float& a, float& b) {
    const float sr = rk + rm, si = ik + imm, dr = rk - rm, di = ik - imm;
    const long double c = cosines[k], s = sines[k];
    a = static_cast<float>(c * si + sr - s * dr);
    b = static_cast<float>(di - s * si - c * dr);
  };
  RealSpectrumBins(m, re, im, bin);
}

void RealSpectrumFixed(int m, const int16_t* sines, const int16_t* cosines, int16_t* re,
                       int16_t* im) {
  if (m < 1) return;
  auto bin = [&](int k, int16_t rk, int16_t ik, int16_t rm, int16_t imm, int16_t& a, int16_t& b) {
    const int32_t sr = (int32_t{rk} + rm) / 2, si = (int32_t{ik} + imm) / 2;
    const int32_t dr = (int32_t{rk} - rm) / 2, di = (int32_t{ik} - imm) / 2;
    const int32_t c = cosines[k], s = sines[k];
    a = static_cast<int16_t>(sr + static_cast<int16_t>(Qround(c * si)) +
                             static_cast<int16_t>(Qround(-s * dr)));
    b = static_cast<int16_t>(di + static_cast<int16_t>(Qround(-s * si)) -
                             static_cast<int16_t>(Qround(c * dr)));
  };
  RealSpectrumBins(m, re, im, bin);
}
