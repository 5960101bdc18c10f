#include "dsp/fft.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <random>
#include <vector>

#include "dft_reference.h"

namespace {

struct FloatTables {
  std::vector<float> sines, cosines;
  explicit FloatTables(int n) : sines(n / 2), cosines(n / 2) {
    MakeFftTwiddles(n, sines.data(), cosines.data());
  }
};

// Q14 tables, 16384 sin and cos rounded to nearest; `entries` of angle pi i / (entries).
struct FixedTables {
  std::vector<int16_t> sines, cosines;
  FixedTables(int entries, long double fullTurnFraction) : sines(entries), cosines(entries) {
    for (int i = 0; i < entries; ++i) {
      const long double angle = fullTurnFraction * std::numbers::pi_v<long double> * i;
      sines[i] = static_cast<int16_t>(std::lround(16384.0L * std::sin(angle)));
      cosines[i] = static_cast<int16_t>(std::lround(16384.0L * std::cos(angle)));
    }
  }
  static FixedTables ForFft(int n) { return FixedTables(n / 2, 2.0L / n); }
  static FixedTables ForSplit(int m) { return FixedTables(m, 1.0L / m); }
};

int Log2(int n) {
  int s = 0;
  while ((1 << s) < n) ++s;
  return s;
}

long double RelativeRmsError(const std::vector<long double>& gotRe,
                             const std::vector<long double>& gotIm, const Spectrum& ref) {
  long double err = 0.0L, norm = 0.0L;
  for (size_t k = 0; k < ref.re.size(); ++k) {
    err += std::pow(gotRe[k] - ref.re[k], 2) + std::pow(gotIm[k] - ref.im[k], 2);
    norm += ref.re[k] * ref.re[k] + ref.im[k] * ref.im[k];
  }
  return std::sqrt(err / norm);
}

TEST(BitReverse, EightEntriesAndEveryLengthAgainstReversedBits) {
  std::vector<float> re(8), im(8);
  for (int i = 0; i < 8; ++i) re[i] = im[i] = static_cast<float>(i);
  BitReverse(8, re.data(), im.data());
  EXPECT_EQ(re, (std::vector<float>{0, 4, 2, 6, 1, 5, 3, 7}));
  EXPECT_EQ(im, re);

  // Both element types at every length, with each vector unit and without: each pair
  // reverses by its own code.
  for (const FftUnits units : {FftUnits::kAvx512, FftUnits::kAvx2, FftUnits::kNone}) {
    SetFftVectorUnits(units);
    for (int n = 2; n <= 16384; n *= 2) {
      const int bits = Log2(n);
      std::vector<int16_t> r(n), m(n);
      std::vector<float> fr(n), fm(n);
      for (int i = 0; i < n; ++i) {
        r[i] = static_cast<int16_t>(i);
        m[i] = static_cast<int16_t>(-i);
        fr[i] = static_cast<float>(i);
        fm[i] = static_cast<float>(-i);
      }
      BitReverse(n, r.data(), m.data());
      BitReverse(n, fr.data(), fm.data());
      for (int i = 0; i < n; ++i) {
        int reversed = 0;
        for (int b = 0; b < bits; ++b) reversed |= ((i >> b) & 1) << (bits - 1 - b);
        ASSERT_EQ(r[i], reversed) << "n " << n << " i " << i;
        ASSERT_EQ(m[i], -reversed);
        ASSERT_EQ(fr[i], static_cast<float>(reversed)) << "n " << n << " i " << i;
        ASSERT_EQ(fm[i], static_cast<float>(-reversed));
      }
    }
  }
  SetFftVectorUnits(FftUnits::kAvx512);
}

TEST(FixedRounding, HalvingAndQroundRoundHalvesAwayFromZero) {
  const struct {
    int16_t v, half;
  } halves[] = {{3, 2},   {-3, -2}, {5, 3},         {4, 2},           {-4, -2},        {1, 1},
                {-1, -1}, {0, 0},   {32767, 16384}, {-32768, -16384}, {-32767, -16384}};
  for (const auto& c : halves) EXPECT_EQ(HalveRounded(c.v), c.half) << c.v;

  const struct {
    int32_t p, q;
  } quotients[] = {{24576, 2},
                   {-24576, -2},
                   {8192, 1},
                   {-8192, -1},
                   {8191, 0},
                   {-8191, 0},
                   {16384, 1},
                   {0, 0},
                   {40959, 2},
                   {40960, 3},
                   {-40960, -3},
                   {1 << 30, 65536},
                   {INT32_MIN, -131072},
                   {INT32_MAX, 131072}};
  for (const auto& c : quotients) EXPECT_EQ(Qround(c.p), c.q) << c.p;
}

TEST(Twiddles, TablesHoldTheAnglesAsFloats) {
  std::vector<float> s(4), c(4);
  MakeFftTwiddles(8, s.data(), c.data());
  const float r = static_cast<float>(std::sqrt(0.5L));
  EXPECT_EQ(c,
            (std::vector<float>{
                1.0f, r, static_cast<float>(std::cos(std::numbers::pi_v<long double> / 2)), -r}));
  EXPECT_EQ(s, (std::vector<float>{0.0f, r, 1.0f, r}));

  std::vector<float> ss(1024), sc(1024);
  MakeSplitTwiddles(1024, ss.data(), sc.data());
  const float step = static_cast<float>(std::numbers::pi_v<long double> / 1024);
  for (int i : {0, 1, 511, 512, 1023}) {
    const float angle = static_cast<float>(static_cast<long double>(i) * step);
    EXPECT_EQ(sc[i], static_cast<float>(std::cos(static_cast<long double>(angle))));
    EXPECT_EQ(ss[i], static_cast<float>(std::sin(static_cast<long double>(angle))));
  }
}

TEST(SplitPairs, InterleavedPairsSeparateInPlace) {
  std::vector<int16_t> p16 = {1, -1, 2, -2, 3, -3, 4, -4}, q16(8, 99);
  SplitPairs16(4, p16.data(), q16.data());
  EXPECT_EQ(std::vector<int16_t>(p16.begin(), p16.begin() + 4), (std::vector<int16_t>{1, 2, 3, 4}));
  EXPECT_EQ(std::vector<int16_t>(q16.begin(), q16.begin() + 4),
            (std::vector<int16_t>{-1, -2, -3, -4}));

  std::vector<int32_t> p32 = {100000, 7, -100000, 8}, q32(4);
  SplitPairs32(2, p32.data(), q32.data());
  EXPECT_EQ(p32[0], 100000);
  EXPECT_EQ(p32[1], -100000);
  EXPECT_EQ(q32[0], 7);
  EXPECT_EQ(q32[1], 8);
}

// Every code path, each vector unit's and the portable loops, must give the same bits. On a
// processor without a unit its path runs the narrower one's code.
class FftPaths : public ::testing::TestWithParam<FftUnits> {
 protected:
  void SetUp() override { SetFftVectorUnits(GetParam()); }
  void TearDown() override { SetFftVectorUnits(FftUnits::kAvx512); }
};
INSTANTIATE_TEST_SUITE_P(Dsp, FftPaths,
                         ::testing::Values(FftUnits::kAvx512, FftUnits::kAvx2, FftUnits::kNone),
                         [](const auto& info) {
                           switch (info.param) {
                             case FftUnits::kAvx512:
                               return "Avx512";
                             case FftUnits::kAvx2:
                               return "Avx2";
                             default:
                               return "Portable";
                           }
                         });

TEST_P(FftPaths, FloatImpulseConstantAndCosine) {
  for (int n : {2, 8, 64, 1024, 16384}) {
    const FloatTables t(n);
    const int stages = Log2(n);
    std::vector<float> re(n, 0.0f), im(n, 0.0f);
    re[0] = 1.0f;
    FloatFft(n, stages, re.data(), im.data(), t.sines.data(), t.cosines.data());
    for (int k = 0; k < n; ++k) {
      ASSERT_EQ(re[k], 1.0f) << "impulse n " << n << " bin " << k;
      ASSERT_EQ(im[k], 0.0f);
    }

    std::fill(re.begin(), re.end(), 1.0f);
    std::fill(im.begin(), im.end(), 0.0f);
    FloatFft(n, stages, re.data(), im.data(), t.sines.data(), t.cosines.data());
    for (int k = 0; k < n; ++k) {
      ASSERT_EQ(re[k], k == 0 ? static_cast<float>(n) : 0.0f) << "constant n " << n << " bin " << k;
      ASSERT_EQ(im[k], 0.0f);
    }

    for (int i = 0; i < n; ++i) {
      re[i] = static_cast<float>(std::cos(2.0L * std::numbers::pi_v<long double> * i / n));
      im[i] = 0.0f;
    }
    FloatFft(n, stages, re.data(), im.data(), t.sines.data(), t.cosines.data());
    // At n = 2 bins 1 and n - 1 are one bin holding both halves of the tone.
    const float tolerance = 1e-5f * n;
    for (int k = 0; k < n; ++k) {
      const float expected = n == 2                   ? (k == 1 ? 2.0f : 0.0f)
                             : (k == 1 || k == n - 1) ? n / 2.0f
                                                      : 0.0f;
      ASSERT_NEAR(re[k], expected, tolerance) << "cosine n " << n << " bin " << k;
      ASSERT_NEAR(im[k], 0.0f, tolerance);
    }
  }
}

TEST_P(FftPaths, FixedConstantAndCosineFigures) {
  const int n = 1024;
  const FixedTables t = FixedTables::ForFft(n);
  std::vector<int16_t> re(n, 8192), im(n, 0);
  int scaleCount = -1;
  FixedFft(n, 10, scaleCount, re.data(), im.data(), t.sines.data(), t.cosines.data());
  EXPECT_EQ(scaleCount, 9);
  EXPECT_EQ(re[0], 16384);
  EXPECT_EQ(im[0], 0);
  for (int k = 1; k < n; ++k) {
    ASSERT_EQ(re[k], 0) << k;
    ASSERT_EQ(im[k], 0) << k;
  }

  // Constants at the edge of the range at the longest length: every stage doubles them, so
  // every stage but the last is followed by a halving, and the result just fits.
  {
    const int big = 16384;
    const FixedTables bt = FixedTables::ForFft(big);
    const struct {
      int16_t re, im;
      int16_t bin0re, bin0im;
    } edges[] = {{16384, 16384, 16384, 16384}, {-32768, 0, -32768, 0}};
    for (const auto& e : edges) {
      std::vector<int16_t> br(big, e.re), bi(big, e.im);
      int scale = 0;
      FixedFft(big, 14, scale, br.data(), bi.data(), bt.sines.data(), bt.cosines.data());
      EXPECT_EQ(scale, 14);
      EXPECT_EQ(br[0], e.bin0re);
      EXPECT_EQ(bi[0], e.bin0im);
      for (int k = 1; k < big; ++k) ASSERT_TRUE(br[k] == 0 && bi[k] == 0) << k;
    }
  }

  for (int i = 0; i < n; ++i) {
    re[i] = static_cast<int16_t>(
        std::lround(8192.0L * std::cos(2.0L * std::numbers::pi_v<long double> * 5 * i / n)));
    im[i] = 0;
  }
  FixedFft(n, 10, scaleCount, re.data(), im.data(), t.sines.data(), t.cosines.data());
  EXPECT_EQ(scaleCount, 9);
  for (int k : {5, 1019}) {
    EXPECT_NEAR(re[k], 8192, 4) << k;
    EXPECT_NEAR(im[k], 0, 4) << k;
  }
  for (int k = 0; k < n; ++k) {
    if (k == 5 || k == 1019) continue;
    ASSERT_LE(std::abs(re[k]), 4) << k;
    ASSERT_LE(std::abs(im[k]), 4) << k;
  }
}

// Random inputs at every length against the long double DFT (the default path; the bit-exact
// test below holds both paths to the same bits). The float transform's relative RMS error stays
// below log2(N) 2^-25 (measured: 1.3e-7 at 16384, a third of it). The fixed-point result scaled
// back by 2^scaleCount is within (log2(N) + 2) / 2 output units RMS, half a unit of rounding per
// stage, plus 2^-14 relative per stage for the Q14 twiddles (measured: 2.3 units at 16384).
// The block scaling keeps the 16-bit sums in range for parts up to 16384, so the data stay
// there; full-scale complex data can wrap in the first stage, as the arithmetic is meant to.
TEST(FftAccuracy, RandomInputsMatchTheDirectDft) {
  std::mt19937 rng(20240601);
  std::uniform_int_distribution<int> sample(-16384, 16384);
  for (int n = 2; n <= 16384; n *= 2) {
    const int stages = Log2(n);
    std::vector<int16_t> fr(n), fi(n);
    std::vector<float> xr(n), xi(n);
    std::vector<long double> lr(n), li(n);
    for (int i = 0; i < n; ++i) {
      fr[i] = static_cast<int16_t>(sample(rng));
      fi[i] = static_cast<int16_t>(sample(rng));
      xr[i] = fr[i];
      xi[i] = fi[i];
      lr[i] = fr[i];
      li[i] = fi[i];
    }
    const Spectrum ref = DirectDft(lr, li);

    const FloatTables ft(n);
    FloatFft(n, stages, xr.data(), xi.data(), ft.sines.data(), ft.cosines.data());
    const long double floatError =
        RelativeRmsError(std::vector<long double>(xr.begin(), xr.end()),
                         std::vector<long double>(xi.begin(), xi.end()), ref);
    EXPECT_LT(floatError, stages * std::ldexp(1.0L, -25)) << "float n " << n;

    const FixedTables qt = FixedTables::ForFft(n);
    int scaleCount = 0;
    FixedFft(n, stages, scaleCount, fr.data(), fi.data(), qt.sines.data(), qt.cosines.data());
    EXPECT_GE(scaleCount, 1);
    EXPECT_LE(scaleCount, stages + 1);
    const long double unit = std::ldexp(1.0L, scaleCount);
    long double err = 0.0L, norm = 0.0L;
    for (int k = 0; k < n; ++k) {
      err += std::pow(fr[k] * unit - ref.re[k], 2) + std::pow(fi[k] * unit - ref.im[k], 2);
      norm += ref.re[k] * ref.re[k] + ref.im[k] * ref.im[k];
    }
    const long double rmsError = std::sqrt(err / n);
    const long double bound =
        0.5L * (stages + 2) * unit + stages * std::ldexp(1.0L, -14) * std::sqrt(norm / n);
    EXPECT_LT(rmsError, bound) << "fixed n " << n << " scaleCount " << scaleCount;
  }
}

// The literal loops of both transforms, kept here as the statement of what each must compute
// bit for bit.
void FloatFftAsWritten(int n, int stages, float* re, float* im, const float* s, const float* c) {
  int span = n;
  for (int stage = 0; stage < stages; ++stage) {
    const int half = span / 2, step = n / span;
    int t = 0;
    for (int j = 0; j < half; ++j) {
      const double cc = c[t], ss = s[t];
      t += step;
      for (int g = j; g < n; g += span) {
        const int l = g + half;
        const float dr = re[g] - re[l], di = im[g] - im[l];
        re[g] += re[l];
        im[g] += im[l];
        re[l] = static_cast<float>(cc * dr + ss * di);
        im[l] = static_cast<float>(cc * di - ss * dr);
      }
    }
    span = half;
  }
  BitReverse(n, re, im);
}

int16_t Wrap16(int32_t v) {
  return static_cast<int16_t>(v);
}
int32_t Wrap32(int64_t v) {
  return static_cast<int32_t>(static_cast<uint32_t>(v));
}

void FixedFftAsWritten(int n, int stages, int& scaleCount, int16_t* re, int16_t* im,
                       const int16_t* s, const int16_t* c) {
  scaleCount = 0;
  bool rescale = true;
  int span = n, done = 0;
  do {
    if (rescale) {
      rescale = false;
      ++scaleCount;
      for (int i = 0; i < n; ++i) {
        re[i] = Wrap16(re[i] / 2 + re[i] % 2);
        im[i] = Wrap16(im[i] / 2 + im[i] % 2);
      }
    }
    const int half = span / 2, step = n / span;
    int t = 0, j = 0;
    do {
      const int32_t cc = c[t], ss = s[t];
      t += step;
      int g = j;
      do {
        const int l = g + half;
        const int16_t dr = Wrap16(re[g] - re[l]);
        re[g] = Wrap16(re[g] + re[l]);
        const int16_t di = Wrap16(im[g] - im[l]);
        im[g] = Wrap16(im[g] + im[l]);
        re[l] = Wrap16(Qround(Wrap32(int64_t{cc} * dr + int64_t{ss} * di)));
        im[l] = Wrap16(Qround(Wrap32(int64_t{cc} * di - int64_t{ss} * dr)));
        for (int16_t v : {re[g], im[g], re[l], im[l]}) rescale = rescale || v > 8192 || v < -8192;
        g += span;
      } while (g < n);
    } while (++j < half);
    span = half;
  } while (++done < stages);
  BitReverse(n, re, im);
}

template <class T>
bool SameBits(const std::vector<T>& a, const std::vector<T>& b) {
  return std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0;
}

TEST_P(FftPaths, BothTransformsComputeTheWrittenLoopsBitForBit) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> sample(-32768, 32767);
  std::normal_distribution<float> gauss(0.0f, 1000.0f);
  // Every length, with all its stages and with the last three left out.
  for (int n = 2; n <= 16384; n *= 2) {
    for (const int stages : {Log2(n), std::max(1, Log2(n) - 3)}) {
      // Float: forward, inverse (sines negated) and arbitrary tables; ordinary values, and
      // values with signed zeros, subnormals and large magnitudes. (No infinities: the sign of
      // the NaNs they lead to is not kept alike by the paths.)
      const FloatTables ft(n);
      std::vector<float> inverseSinesF = ft.sines, wildSinesF(n / 2), wildCosinesF(n / 2);
      for (auto& v : inverseSinesF) v = -v;
      for (int i = 0; i < n / 2; ++i) {
        wildSinesF[i] = gauss(rng) / 300.0f;
        wildCosinesF[i] = gauss(rng) / 300.0f;
      }
      // Kinds 4 and 5: arbitrary tables whose first entries are +-1 and +-0 together, so the
      // paths that rotate by those in float are held to the double rounding with odd values.
      std::vector<float> unitSinesF = wildSinesF, unitCosinesF = wildCosinesF;
      for (int kind = 0; kind < 6; ++kind) {
        if (kind >= 4) {
          unitCosinesF[0] = kind == 4 ? -1.0f : -0.0f;
          unitSinesF[0] = kind == 4 ? 1.0f : -1.0f;
        }
        const float* s = kind == 1   ? inverseSinesF.data()
                         : kind == 2 ? wildSinesF.data()
                         : kind >= 4 ? unitSinesF.data()
                                     : ft.sines.data();
        const float* c = kind == 2   ? wildCosinesF.data()
                         : kind >= 4 ? unitCosinesF.data()
                                     : ft.cosines.data();
        std::vector<float> re(n), im(n);
        for (int i = 0; i < n; ++i) {
          re[i] = gauss(rng);
          im[i] = gauss(rng);
          if (kind >= 3) {
            const float odd[] = {0.0f, -0.0f, 1e-42f, -3e-39f, 1e30f, -1e30f};
            if (i % 3 == 0) re[i] = odd[(i / 3) % 6];
            if (i % 5 == 0) im[i] = odd[(i / 5) % 6];
          }
        }
        std::vector<float> wr = re, wi = im;
        FloatFft(n, stages, re.data(), im.data(), s, c);
        FloatFftAsWritten(n, stages, wr.data(), wi.data(), s, c);
        EXPECT_TRUE(SameBits(re, wr) && SameBits(im, wi))
            << "float n " << n << " stages " << stages << " kind " << kind;
      }

      // Full-scale data and their extremes make the 16-bit sums wrap and the block scaling work;
      // a table that is not Q14 at all makes the 32-bit sums wrap.
      const FixedTables qt = FixedTables::ForFft(n);
      std::vector<int16_t> wildSines(n / 2), wildCosines(n / 2);
      for (int i = 0; i < n / 2; ++i) {
        wildSines[i] = static_cast<int16_t>(sample(rng) | 1);  // never -32768, see FixedFft
        wildCosines[i] = static_cast<int16_t>(sample(rng));
      }
      std::vector<int16_t> inverseSines = qt.sines;
      for (auto& v : inverseSines) v = static_cast<int16_t>(-v);
      for (int kind = 0; kind < 4; ++kind) {
        std::vector<int16_t> xr(n), xi(n);
        for (int i = 0; i < n; ++i) {
          xr[i] = kind == 1 ? static_cast<int16_t>(i % 2 ? 32767 : -32768)
                            : static_cast<int16_t>(sample(rng));
          xi[i] = kind == 1 ? static_cast<int16_t>(-32768) : static_cast<int16_t>(sample(rng));
        }
        const int16_t* s = kind == 2   ? wildSines.data()
                           : kind == 3 ? inverseSines.data()
                                       : qt.sines.data();
        const int16_t* c = kind == 2 ? wildCosines.data() : qt.cosines.data();
        std::vector<int16_t> yr = xr, yi = xi;
        int scale = -1, writtenScale = -2;
        FixedFft(n, stages, scale, xr.data(), xi.data(), s, c);
        FixedFftAsWritten(n, stages, writtenScale, yr.data(), yi.data(), s, c);
        EXPECT_EQ(scale, writtenScale)
            << "fixed n " << n << " stages " << stages << " kind " << kind;
        EXPECT_TRUE(xr == yr && xi == yi)
            << "fixed n " << n << " stages " << stages << " kind " << kind;
      }
    }
  }
}

TEST_P(FftPaths, FixedSineOfMinus32768StaysExact) {
  // -32768 has no 16-bit negative; such a table still gives the written loops' result, at a
  // length each vector path would take and with the -32768 as the only odd entry.
  for (const int n : {64, 1024}) {
    std::vector<int16_t> s(n / 2, -32768), c(n / 2, 16384), re(n), im(n);
    for (int i = 0; i < n; ++i) {
      re[i] = static_cast<int16_t>(i * 997);
      im[i] = static_cast<int16_t>(-i * 331);
    }
    for (const bool single : {false, true}) {
      if (single) {
        for (int i = 0; i < n / 2; ++i) s[i] = static_cast<int16_t>(i == n / 8 ? -32768 : i);
      }
      std::vector<int16_t> xr = re, xi = im, wr = re, wi = im;
      int scale = 0, writtenScale = 0;
      FixedFft(n, Log2(n), scale, xr.data(), xi.data(), s.data(), c.data());
      FixedFftAsWritten(n, Log2(n), writtenScale, wr.data(), wi.data(), s.data(), c.data());
      EXPECT_EQ(scale, writtenScale) << "n " << n << " single " << single;
      EXPECT_EQ(xr, wr) << "n " << n << " single " << single;
      EXPECT_EQ(xi, wi) << "n " << n << " single " << single;
    }
  }
}

// The arrays may start anywhere: on a cache line or off it by any number of entries.
TEST_P(FftPaths, ArraysAtAnyAlignment) {
  std::mt19937 rng(5);
  std::normal_distribution<float> gauss(0.0f, 100.0f);
  std::uniform_int_distribution<int> sample(-16384, 16384);
  for (const int n : {1024, 16384}) {
    const FloatTables ft(n);
    const FixedTables qt = FixedTables::ForFft(n);
    // Offsets of re and of im from a cache line; the last three put the two arrays off by
    // different amounts, or only one of them off.
    const int offsets[][2] = {{0, 0}, {1, 1}, {5, 5}, {16, 16}, {3, 0}, {0, 7}, {9, 14}};
    for (const auto& [offset, imOffset] : offsets) {
      // Room to place both arrays on a 64-byte boundary plus the offset.
      std::vector<float> store(2 * static_cast<size_t>(n) + 96);
      std::vector<int16_t> store16(2 * static_cast<size_t>(n) + 128);
      auto aligned = [](auto* p) {
        const auto at = reinterpret_cast<uintptr_t>(p);
        return p + ((64 - at % 64) % 64) / sizeof(*p);
      };
      float* re = aligned(store.data()) + offset;
      float* im = aligned(re + n) + imOffset;
      int16_t* xr = aligned(store16.data()) + offset;
      int16_t* xi = xr + n + 32;
      std::vector<float> wr(n), wi(n);
      std::vector<int16_t> yr(n), yi(n);
      for (int i = 0; i < n; ++i) {
        re[i] = wr[i] = gauss(rng);
        im[i] = wi[i] = gauss(rng);
        xr[i] = yr[i] = static_cast<int16_t>(sample(rng));
        xi[i] = yi[i] = static_cast<int16_t>(sample(rng));
      }
      FloatFft(n, Log2(n), re, im, ft.sines.data(), ft.cosines.data());
      FloatFftAsWritten(n, Log2(n), wr.data(), wi.data(), ft.sines.data(), ft.cosines.data());
      EXPECT_EQ(std::memcmp(re, wr.data(), n * sizeof(float)), 0)
          << "n " << n << " offset " << offset << " im offset " << imOffset;
      EXPECT_EQ(std::memcmp(im, wi.data(), n * sizeof(float)), 0)
          << "n " << n << " offset " << offset << " im offset " << imOffset;
      int scale = -1, writtenScale = -2;
      FixedFft(n, Log2(n), scale, xr, xi, qt.sines.data(), qt.cosines.data());
      FixedFftAsWritten(n, Log2(n), writtenScale, yr.data(), yi.data(), qt.sines.data(),
                        qt.cosines.data());
      EXPECT_EQ(scale, writtenScale);
      EXPECT_TRUE(std::equal(yr.begin(), yr.end(), xr) && std::equal(yi.begin(), yi.end(), xi))
          << "fixed n " << n << " offset " << offset;
    }
  }
}

// The transforms keep what they derive from the tables between calls. Tables changed in place
// (same address, same length) or for the inverse direction (sines negated) must be taken as
// they are now.
TEST_P(FftPaths, TablesChangedBetweenCallsAreTakenAsTheyAreNow) {
  std::mt19937 rng(11);
  std::normal_distribution<float> gauss(0.0f, 100.0f);
  std::uniform_int_distribution<int> sample(-16384, 16384);
  for (const int n : {256, 4096}) {
    FloatTables ft(n);
    FixedTables qt = FixedTables::ForFft(n);
    for (int change = 0; change < 4; ++change) {
      if (change == 1) {
        // One entry of a late stage's run: only a whole comparison of the tables sees it.
        ft.cosines[n / 2 - 2] = 0.25f;
        qt.cosines[n / 2 - 2] = 4096;
      } else if (change == 2) {
        // One entry that only the last stages read (span 16).
        ft.sines[3 * n / 16] = -0.125f;
        qt.sines[3 * n / 16] = -2048;
      } else if (change == 3) {
        for (auto& v : ft.sines) v = -v;
        for (auto& v : qt.sines) v = static_cast<int16_t>(-v);
      }
      std::vector<float> re(n), im(n);
      std::vector<int16_t> xr(n), xi(n);
      for (int i = 0; i < n; ++i) {
        re[i] = gauss(rng);
        im[i] = gauss(rng);
        xr[i] = static_cast<int16_t>(sample(rng));
        xi[i] = static_cast<int16_t>(sample(rng));
      }
      std::vector<float> wr = re, wi = im;
      FloatFft(n, Log2(n), re.data(), im.data(), ft.sines.data(), ft.cosines.data());
      FloatFftAsWritten(n, Log2(n), wr.data(), wi.data(), ft.sines.data(), ft.cosines.data());
      EXPECT_TRUE(SameBits(re, wr) && SameBits(im, wi)) << "float n " << n << " change " << change;
      std::vector<int16_t> yr = xr, yi = xi;
      int scale = -1, writtenScale = -2;
      FixedFft(n, Log2(n), scale, xr.data(), xi.data(), qt.sines.data(), qt.cosines.data());
      FixedFftAsWritten(n, Log2(n), writtenScale, yr.data(), yi.data(), qt.sines.data(),
                        qt.cosines.data());
      EXPECT_EQ(scale, writtenScale) << "fixed n " << n << " change " << change;
      EXPECT_TRUE(xr == yr && xi == yi) << "fixed n " << n << " change " << change;
    }
  }
}

// The real-spectrum steps against the DFT of the real 2M-sample signal: the float step gives
// twice the DFT, the fixed step the DFT relative to the FFT's scale, both with bins 0 and M
// cleared even when the signal is mostly DC and Nyquist.
TEST(RealSpectrum, PackedFftBecomesTheSpectrumOfTheRealSignal) {
  std::mt19937 rng(99);
  std::uniform_int_distribution<int> sample(-6000, 6000);
  for (int m : {2, 8, 64, 1024, 4096}) {
    const int n2 = 2 * m;
    std::vector<int16_t> x(n2);
    for (int i = 0; i < n2; ++i) {
      x[i] = static_cast<int16_t>(sample(rng) + 9000 + (i % 2 ? -12000 : 12000) / 2);
    }
    std::vector<long double> lx(x.begin(), x.end()), zero(n2, 0.0L);
    const Spectrum ref = DirectDft(lx, zero);
    const int stages = Log2(m);

    std::vector<float> fr(n2), fi(n2);
    for (int i = 0; i < n2; ++i) fr[i] = x[i];
    SplitPairs32(m, fr.data(), fi.data());
    const FloatTables ft(m);
    FloatFft(m, stages, fr.data(), fi.data(), ft.sines.data(), ft.cosines.data());
    std::vector<float> ss(m), sc(m);
    MakeSplitTwiddles(m, ss.data(), sc.data());
    RealSpectrumFloat(m, ss.data(), sc.data(), fr.data(), fi.data());
    long double peak = 0.0L;
    for (int k = 0; k < n2; ++k) peak = std::max(peak, std::hypot(ref.re[k], ref.im[k]));
    for (int k = 0; k < n2; ++k) {
      if (k == 0 || k == m) {
        ASSERT_EQ(fr[k], 0.0f);
        ASSERT_EQ(fi[k], 0.0f);
        continue;
      }
      ASSERT_NEAR(fr[k], 2.0L * ref.re[k], 1e-5L * peak) << "float m " << m << " bin " << k;
      ASSERT_NEAR(fi[k], 2.0L * ref.im[k], 1e-5L * peak) << "float m " << m << " bin " << k;
    }

    std::vector<int16_t> qr = x, qi(n2);
    SplitPairs16(m, qr.data(), qi.data());
    const FixedTables qt = FixedTables::ForFft(m);
    int scaleCount = 0;
    FixedFft(m, stages, scaleCount, qr.data(), qi.data(), qt.sines.data(), qt.cosines.data());
    const FixedTables st = FixedTables::ForSplit(m);
    RealSpectrumFixed(m, st.sines.data(), st.cosines.data(), qr.data(), qi.data());
    const long double unit = std::ldexp(1.0L, scaleCount);
    for (int k = 0; k < n2; ++k) {
      if (k == 0 || k == m) {
        ASSERT_EQ(qr[k], 0);
        ASSERT_EQ(qi[k], 0);
        continue;
      }
      // Rounding of every FFT stage and of the step itself, in output units, plus Q14 error.
      const long double tolerance = (stages + 4) * unit + (stages + 2) * std::ldexp(peak, -13);
      ASSERT_NEAR(qr[k] * unit, ref.re[k], tolerance) << "fixed m " << m << " bin " << k;
      ASSERT_NEAR(qi[k] * unit, ref.im[k], tolerance) << "fixed m " << m << " bin " << k;
    }
  }
}

TEST(FftArguments, LengthsThatAreNoPowerOfTwoLeaveTheDataAlone) {
  std::vector<float> re = {1, 2, 3, 4, 5, 6}, im(6, 0.0f), s(3, 0.0f), c(3, 1.0f);
  const std::vector<float> before = re;
  FloatFft(6, 3, re.data(), im.data(), s.data(), c.data());
  EXPECT_EQ(re, before);
  std::vector<int16_t> qr = {1, 2, 3}, qi(3), qs(2), qc(2, 16384);
  int scaleCount = 5;
  FixedFft(3, 2, scaleCount, qr.data(), qi.data(), qs.data(), qc.data());
  EXPECT_EQ(qr, (std::vector<int16_t>{1, 2, 3}));
  EXPECT_EQ(scaleCount, 0);
}

}  // namespace
