#include "hardware/analog/analog_path.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace hardware {

AnalogPath::AnalogPath() : load_(&openLoad_) {
  NoteModels();
}

void AnalogPath::SetVectorUnit(bool enabled) {
  units_ = enabled ? ProcessorVectorUnits() : kPortableLoops;
}

void AnalogPath::SetSampleRate(uint32_t rate) {
  rate_ = rate;
  for (auto& channel : modes_)
    for (Mode& m : channel) m.perTick = std::exp(m.pole / double(rate_));
}

void AnalogPath::Restart(double atSec) {
  responses_.clear();
  NoteModels();
  BuildSteady(active_);
  LoadModes(atSec);
}

void AnalogPath::SetGain(double voltsPerCode) {
  active_.signal.voltsPerCode = voltsPerCode;
  if (!active_.signal.silent) BuildSteady(active_);
  ++peakVersion_;
}

namespace {

// |u| without the library's scaling against overflow; it may round below the magnitude by an
// ulp or two, for which the bounds built from it leave room.
inline double Magnitude(std::complex<double> u) {
  return std::sqrt(u.real() * u.real() + u.imag() * u.imag());
}

// Splits the inverse transform of both channels: A in the real parts, B in the imaginary parts,
// each divided by n, and the largest magnitude of each; samples from `first` on.
void SplitChannelsPortable(const std::complex<double>* both, size_t first, size_t n, double* a,
                           double* b, std::array<double, 2>& peak) {
  for (size_t k = first; k < n; ++k) {
    a[k] = both[k].real() / double(n);
    b[k] = both[k].imag() / double(n);
    peak[0] = std::max(peak[0], std::fabs(a[k]));
    peak[1] = std::max(peak[1], std::fabs(b[k]));
  }
}

// Two samples at a time; divisions and maxima are exact, so the same bits as the loop above.
__attribute__((target("avx"))) void SplitChannelsAvx(const std::complex<double>* both, size_t n,
                                                     double* a, double* b,
                                                     std::array<double, 2>& peak) {
  const double* in = reinterpret_cast<const double*>(both);
  const __m256d divisor = _mm256_set1_pd(double(n));
  const __m256d magnitude = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7FFFFFFFFFFFFFFFll));
  // Lanes 0 and 2 hold A, 1 and 3 hold B; a NaN never wins, as with std::max.
  __m256d largest = _mm256_setzero_pd();
  size_t k = 0;
  for (; k + 2 <= n; k += 2) {
    __m256d v = _mm256_div_pd(_mm256_loadu_pd(in + 2 * k), divisor);
    __m128d lo = _mm256_castpd256_pd128(v), hi = _mm256_extractf128_pd(v, 1);
    _mm_storeu_pd(a + k, _mm_unpacklo_pd(lo, hi));
    _mm_storeu_pd(b + k, _mm_unpackhi_pd(lo, hi));
    largest = _mm256_max_pd(_mm256_and_pd(v, magnitude), largest);
  }
  alignas(32) double lanes[4];
  _mm256_store_pd(lanes, largest);
  peak[0] = std::max({peak[0], lanes[0], lanes[2]});
  peak[1] = std::max({peak[1], lanes[1], lanes[3]});
  SplitChannelsPortable(both, k, n, a, b, peak);
}

}  // namespace

void AnalogPath::BuildSteady(Segment& segment) {
  const Stimulus& s = segment.signal;
  segment.built = true;
  segment.directFrames = 0;
  segment.inputs.clear();
  segment.steady[0].clear();
  segment.steady[1].clear();
  if (s.silent || s.voltsPerCode == 0.0) {
    segment.spectrum.clear();
    segment.peak = {0.0, 0.0};
    return;
  }
  size_t n = s.block.size();
  thread_local std::vector<double> volts;
  volts.resize(n);
  for (size_t i = 0; i < n; ++i) volts[i] = double(s.block[i]) * s.voltsPerCode;
  dft_.RealTransform(volts.data(), n, segment.spectrum, units_);
  // Both channels through one inverse transform: A in the real part, B in the imaginary part.
  std::vector<Complex>& both = segment.inputs;
  both.resize(n);
  const Responses& responses = ResponsesFor(n);
  const Complex* x = segment.spectrum.data();
  // The products written out: the library's guards against infinities cost more here, and
  // nothing in them is infinite.
  auto times = [](Complex u, Complex v) {
    return Complex(u.real() * v.real() - u.imag() * v.imag(),
                   u.real() * v.imag() + u.imag() * v.real());
  };
  // The bound on each channel's volts until the transform is done: the sum of the magnitudes
  // of its bins' terms, with room for their rounding.
  double boundA = 0.0, boundB = 0.0;
  for (size_t b = 0; b <= n / 2; ++b) {
    both[b] = times(x[b], responses.positive[b]);
    const double here = Magnitude(x[b]);
    double sizes = here;
    if (b != 0 && 2 * b != n) {
      both[n - b] = times(x[n - b], responses.negative[b]);
      // A real block's spectrum is conjugate-symmetric, mostly to the last bit; then the
      // magnitude is the same one.
      const bool mirrored = x[n - b].real() == x[b].real() && x[n - b].imag() == -x[b].imag();
      sizes += mirrored ? here : Magnitude(x[n - b]);
    }
    boundA += sizes * responses.bound[0][b];
    boundB += sizes * responses.bound[1][b];
  }
  constexpr double kRounding = 1 + 1e-10;
  segment.peak = {boundA / double(n) * kRounding, boundB / double(n) * kRounding};
  segment.built = false;
  // A block silent for a quarter of its period or more is the clean stop of a tone, heard for
  // a few frames; any other is a tone, heard for thousands, and is transformed at its first.
  size_t silence = 0;
  while (silence < n && s.block[silence] == 0) ++silence;
  for (size_t k = n; k > silence && s.block[k - 1] == 0; --k) ++silence;
  if (4 * silence < n) segment.directFrames = kDirectFrames;
  // A delayed tap reads any sample of the segments before, so those are built at once.
  if (!models_[0]->taps.empty() || !models_[1]->taps.empty()) FinishSteady(segment);
}

void AnalogPath::FinishSteady(Segment& segment) {
  const size_t n = segment.inputs.size();
  dft_.Transform(segment.inputs, true, units_);
  for (int c = 0; c < 2; ++c) segment.steady[c].resize(n);
  segment.peak = {0.0, 0.0};
  if (units_.avx)
    SplitChannelsAvx(segment.inputs.data(), n, segment.steady[0].data(), segment.steady[1].data(),
                     segment.peak);
  else
    SplitChannelsPortable(segment.inputs.data(), 0, n, segment.steady[0].data(),
                          segment.steady[1].data(), segment.peak);
  segment.inputs.clear();
  segment.built = true;
}

namespace {

// One sample of an inverse transform, sum of in[b] e^(j 2 pi b k / n), for a block heard for a
// few frames only. Four bins at a time, each lane turned by the fourth power of the step; all
// four restart exactly (from b k mod n) every 64 bins to keep rounding down.
struct DirectSum {
  const std::complex<double>* in;
  size_t n, k;
  double turn;
  // e^(j turn m) for the lanes' offsets m = 0..3 times k, and for 4 k.
  double offR[4], offI[4], step4R, step4I;

  DirectSum(const std::complex<double>* data, size_t length, size_t sample)
      : in(data), n(length), k(sample), turn(2 * std::numbers::pi / double(length)) {
    for (size_t l = 0; l < 4; ++l) {
      const std::complex<double> w = std::polar(1.0, turn * double(l * k % n));
      offR[l] = w.real();
      offI[l] = w.imag();
    }
    const std::complex<double> w4 = std::polar(1.0, turn * double(4 * k % n));
    step4R = w4.real();
    step4I = w4.imag();
  }
  // The four lanes' rotations at bin b (a multiple of 4).
  void Restart(size_t b, double* rotR, double* rotI) const {
    const std::complex<double> w = std::polar(1.0, turn * double(uint64_t(b) * k % n));
    for (int l = 0; l < 4; ++l) {
      rotR[l] = w.real() * offR[l] - w.imag() * offI[l];
      rotI[l] = w.real() * offI[l] + w.imag() * offR[l];
    }
  }
  // The bins after the last whole group of four, one by one, and the total.
  std::complex<double> Finish(const double* sumR, const double* sumI, size_t from) const {
    double totalR = (sumR[0] + sumR[1]) + (sumR[2] + sumR[3]);
    double totalI = (sumI[0] + sumI[1]) + (sumI[2] + sumI[3]);
    for (size_t b = from; b < n; ++b) {
      const std::complex<double> w = std::polar(1.0, turn * double(uint64_t(b) * k % n));
      totalR += in[b].real() * w.real() - in[b].imag() * w.imag();
      totalI += in[b].real() * w.imag() + in[b].imag() * w.real();
    }
    return {totalR, totalI};
  }

  std::complex<double> Portable() const {
    double sumR[4] = {}, sumI[4] = {}, rotR[4] = {}, rotI[4] = {};
    const size_t groups = n / 4 * 4;
    for (size_t b = 0; b < groups; b += 4) {
      if (b % 64 == 0) Restart(b, rotR, rotI);
      for (int l = 0; l < 4; ++l) {
        const double xr = in[b + l].real(), xi = in[b + l].imag();
        sumR[l] = sumR[l] + (xr * rotR[l] - xi * rotI[l]);
        sumI[l] = sumI[l] + (xr * rotI[l] + xi * rotR[l]);
        const double nextR = rotR[l] * step4R - rotI[l] * step4I;
        rotI[l] = rotR[l] * step4I + rotI[l] * step4R;
        rotR[l] = nextR;
      }
    }
    return Finish(sumR, sumI, groups);
  }

  // The same lane by lane, so the same bits.
  __attribute__((target("avx"))) std::complex<double> Avx() const {
    __m256d sumR = _mm256_setzero_pd(), sumI = _mm256_setzero_pd();
    __m256d rotR = sumR, rotI = sumI;
    const __m256d s4r = _mm256_set1_pd(step4R), s4i = _mm256_set1_pd(step4I);
    const double* data = reinterpret_cast<const double*>(in);
    const size_t groups = n / 4 * 4;
    for (size_t b = 0; b < groups; b += 4) {
      if (b % 64 == 0) {
        alignas(32) double r[4], i[4];
        Restart(b, r, i);
        rotR = _mm256_load_pd(r);
        rotI = _mm256_load_pd(i);
      }
      // [r0 i0 r1 i1] and [r2 i2 r3 i3] to [r0 r1 r2 r3] and [i0 i1 i2 i3].
      const __m256d v0 = _mm256_loadu_pd(data + 2 * b), v1 = _mm256_loadu_pd(data + 2 * b + 4);
      const __m256d lo = _mm256_permute2f128_pd(v0, v1, 0x20);
      const __m256d hi = _mm256_permute2f128_pd(v0, v1, 0x31);
      const __m256d xr = _mm256_unpacklo_pd(lo, hi), xi = _mm256_unpackhi_pd(lo, hi);
      sumR = _mm256_add_pd(sumR, _mm256_sub_pd(_mm256_mul_pd(xr, rotR), _mm256_mul_pd(xi, rotI)));
      sumI = _mm256_add_pd(sumI, _mm256_add_pd(_mm256_mul_pd(xr, rotI), _mm256_mul_pd(xi, rotR)));
      const __m256d nextR = _mm256_sub_pd(_mm256_mul_pd(rotR, s4r), _mm256_mul_pd(rotI, s4i));
      rotI = _mm256_add_pd(_mm256_mul_pd(rotR, s4i), _mm256_mul_pd(rotI, s4r));
      rotR = nextR;
    }
    alignas(32) double r[4], i[4];
    _mm256_store_pd(r, sumR);
    _mm256_store_pd(i, sumI);
    return Finish(r, i, groups);
  }
};

}  // namespace

std::array<double, 2> AnalogPath::UnbuiltSteady() {
  Segment& segment = active_;
  if (segment.directFrames >= kDirectFrames) {
    FinishSteady(segment);
    return {segment.steady[0][activeIndex_], segment.steady[1][activeIndex_]};
  }
  ++segment.directFrames;
  const size_t n = segment.inputs.size();
  const DirectSum sum(segment.inputs.data(), n, activeIndex_);
  const Complex both = units_.avx ? sum.Avx() : sum.Portable();
  return {both.real() / double(n), both.imag() / double(n)};
}

const AnalogPath::Responses& AnalogPath::ResponsesFor(size_t n) {
  for (const Responses& r : responses_)
    if (r.n == n && r.rate == rate_) return r;
  constexpr size_t kKept = 2;
  if (responses_.size() >= kKept) responses_.erase(responses_.begin());
  Responses r;
  r.n = n;
  r.rate = rate_;
  r.positive.resize(n / 2 + 1);
  r.negative.resize(n / 2 + 1);
  r.bound[0].resize(n / 2 + 1);
  r.bound[1].resize(n / 2 + 1);
  double binRad = 2 * std::numbers::pi * double(rate_) / double(n);
  thread_local std::vector<double> omega;
  thread_local std::array<std::vector<Complex>, 2> h;
  omega.resize(n / 2 + 1);
  for (size_t b = 0; b <= n / 2; ++b) omega[b] = binRad * double(b);
  for (int c = 0; c < 2; ++c) {
    h[c].resize(n / 2 + 1);
    load_->Responses(c, omega.data(), n / 2 + 1, h[c].data(), units_);
  }
  const Complex i(0, 1);
  for (size_t b = 0; b <= n / 2; ++b) {
    Complex ha = h[0][b], hb = h[1][b];
    if (2 * b == n) {
      // The Nyquist bin stands for a cosine: half at +fs/2, half at -fs/2.
      ha = ha.real();
      hb = hb.real();
    }
    r.positive[b] = ha + i * hb;
    r.negative[b] = std::conj(ha) + i * std::conj(hb);
    // Within an ulp or two of the magnitudes; the segments' bounds leave room for that.
    r.bound[0][b] = Magnitude(ha);
    r.bound[1][b] = Magnitude(hb);
  }
  responses_.push_back(std::move(r));
  return responses_.back();
}

double AnalogPath::PeakVolts(int channel) const {
  if (nonlinear_) return nonlinear_->PeakVolts(channel, LinearPeakVolts(channel));
  return LinearPeakVolts(channel);
}

double AnalogPath::LinearPeakVolts(int channel) const {
  if (!boundValid_) {
    for (int c = 0; c < 2; ++c) {
      double sum = 0;
      for (const Mode& m : modes_[c]) {
        if (m.excess == 0.0) continue;
        if (!(m.pole.real() < 0.0)) {
          sum = HUGE_VAL;
          break;
        }
        // |re| + |im| is at least the magnitude and needs no square root.
        sum += std::fabs(m.excess.real()) + std::fabs(m.excess.imag());
      }
      transientBound_[c] = sum;
    }
    boundValid_ = true;
  }
  return active_.peak[channel] + transientBound_[channel];
}

namespace {

// The modes of both channels side by side, padded to a multiple of four with modes that add
// nothing, and the sums of g r / (j w - p) over the bins for each.
struct ModeTerms {
  size_t count = 0;
  std::vector<double> negPr, pi, rr, ri, sumRe, sumIm;
  void Clear() {
    count = 0;
    negPr.clear();
    pi.clear();
    rr.clear();
    ri.clear();
  }
  void Add(std::complex<double> pole, std::complex<double> residue) {
    negPr.push_back(0.0 - pole.real());  // the real part of j w - p
    pi.push_back(pole.imag());
    rr.push_back(residue.real());
    ri.push_back(residue.imag());
    ++count;
  }
  void Pad() {
    while (negPr.size() % 4 != 0) Add({-1.0, 0.0}, {0.0, 0.0});
    sumRe.assign(negPr.size(), 0.0);
    sumIm.assign(negPr.size(), 0.0);
  }
};

// What each bin brings to every mode: the bin's part of the input now (g) and its angular
// frequency; the Nyquist bin brings two, for +fs/2 and -fs/2.
struct BinTerms {
  std::vector<double> gr, gi, w;
};

// Every bin's contribution to every mode, in bin order: with d = j w - p, (g r) conj(d) / |d|^2.
void SumTermsPortable(ModeTerms& t, const BinTerms& bins) {
  const size_t count = bins.gr.size();
  for (size_t k = 0; k < t.negPr.size(); ++k) {
    const double dr = t.negPr[k], pk = t.pi[k], rr = t.rr[k], ri = t.ri[k];
    double sumRe = 0.0, sumIm = 0.0;
    for (size_t j = 0; j < count; ++j) {
      const double gr = bins.gr[j], gi = bins.gi[j];
      double di = bins.w[j] - pk;
      double tr = gr * rr - gi * ri, ti = gr * ri + gi * rr;
      double cdi = -di;
      double numR = tr * dr - ti * cdi, numI = tr * cdi + ti * dr;
      double norm = dr * dr + di * di;
      sumRe += numR / norm;
      sumIm += numI / norm;
    }
    t.sumRe[k] = sumRe;
    t.sumIm[k] = sumIm;
  }
}

// Four modes at a time, their sums kept in registers: the same operations lane by lane and in
// the same order, so the same bits.
__attribute__((target("avx"))) void SumTermsAvx(ModeTerms& t, const BinTerms& bins) {
  const size_t count = bins.gr.size();
  const double* gr = bins.gr.data();
  const double* gi = bins.gi.data();
  const double* w = bins.w.data();
  const __m256d sign = _mm256_set1_pd(-0.0);
  for (size_t k = 0; k < t.negPr.size(); k += 4) {
    const __m256d dr = _mm256_loadu_pd(&t.negPr[k]);
    const __m256d pk = _mm256_loadu_pd(&t.pi[k]);
    const __m256d rr = _mm256_loadu_pd(&t.rr[k]), ri = _mm256_loadu_pd(&t.ri[k]);
    const __m256d drdr = _mm256_mul_pd(dr, dr);
    __m256d sumRe = _mm256_setzero_pd(), sumIm = _mm256_setzero_pd();
    for (size_t j = 0; j < count; ++j) {
      const __m256d vgr = _mm256_broadcast_sd(gr + j), vgi = _mm256_broadcast_sd(gi + j);
      const __m256d di = _mm256_sub_pd(_mm256_broadcast_sd(w + j), pk);
      __m256d tr = _mm256_sub_pd(_mm256_mul_pd(vgr, rr), _mm256_mul_pd(vgi, ri));
      __m256d ti = _mm256_add_pd(_mm256_mul_pd(vgr, ri), _mm256_mul_pd(vgi, rr));
      __m256d cdi = _mm256_xor_pd(di, sign);
      __m256d numR = _mm256_sub_pd(_mm256_mul_pd(tr, dr), _mm256_mul_pd(ti, cdi));
      __m256d numI = _mm256_add_pd(_mm256_mul_pd(tr, cdi), _mm256_mul_pd(ti, dr));
      __m256d norm = _mm256_add_pd(drdr, _mm256_mul_pd(di, di));
      sumRe = _mm256_add_pd(sumRe, _mm256_div_pd(numR, norm));
      sumIm = _mm256_add_pd(sumIm, _mm256_div_pd(numI, norm));
    }
    _mm256_storeu_pd(&t.sumRe[k], sumRe);
    _mm256_storeu_pd(&t.sumIm[k], sumIm);
  }
}

}  // namespace

void AnalogPath::ModeSteadyAt(const Segment& segment, double atSec,
                              std::array<std::vector<Complex>, 2>& out) const {
  for (int c = 0; c < 2; ++c) out[c].assign(modes_[c].size(), 0.0);
  if (segment.signal.silent || segment.spectrum.empty()) return;
  if (modes_[0].empty() && modes_[1].empty()) return;
  size_t n = segment.signal.block.size();
  double phase = (atSec - segment.signal.startSec) * double(rate_);  // in samples, from block[0]
  phase = std::fmod(phase, double(n));
  double binRad = 2 * std::numbers::pi * double(rate_) / double(n);
  // Each mode y' = p y + r g follows the periodic input with y = sum G r / (j w - p) e^(j w t).
  // e^(j w_b t) for bin b is step^b, renewed exactly now and then to keep rounding down.
  const Complex step = std::polar(1.0, 2 * std::numbers::pi * phase / double(n));
  const Complex wrap = std::polar(1.0, -2 * std::numbers::pi * phase);
  const Complex nyquistNegative = std::polar(1.0, -std::numbers::pi * phase);
  // The loops below run for every bin and mode of both segments of a switch. Their products
  // and quotients are written out: the same multiplies and sums as the library's complex ones,
  // without the guards against infinities that cost more than the arithmetic.
  std::array<size_t, 3> first{};
  thread_local ModeTerms terms;
  terms.Clear();
  for (int c = 0; c < 2; ++c) {
    first[c] = terms.count;
    for (const Mode& m : modes_[c]) terms.Add(m.pole, m.residue);
  }
  first[2] = terms.count;
  terms.Pad();
  thread_local BinTerms bins;
  bins.gr.resize(n + 1);
  bins.gi.resize(n + 1);
  bins.w.resize(n + 1);
  // Through plain pointers: stores through the vectors' own would make the compiler reload
  // their ends after every one.
  double* const gr = bins.gr.data();
  double* const gi = bins.gi.data();
  double* const w = bins.w.data();
  const Complex* const spectrum = segment.spectrum.data();
  // A bin's terms go to the same place as its bin, one further on past the Nyquist bin, which
  // brings two.
  const bool even = n % 2 == 0;
  const double scale = 1.0 / double(n), half = 0.5 / double(n);
  auto bin = [&](size_t b, double rotR, double rotI) {
    const double sr = spectrum[b].real(), si = spectrum[b].imag();
    if (2 * b < n) {
      gr[b] = (sr * rotR - si * rotI) * scale;
      gi[b] = (sr * rotI + si * rotR) * scale;
      w[b] = binRad * double(long(b));
    } else if (2 * b > n) {
      // Bins above n/2 stand for negative frequencies: their rotation is step^b e^(-j 2 pi
      // phase).
      const size_t at = even ? b + 1 : b;
      const double xr = rotR * wrap.real() - rotI * wrap.imag();
      const double xi = rotR * wrap.imag() + rotI * wrap.real();
      gr[at] = (sr * xr - si * xi) * scale;
      gi[at] = (sr * xi + si * xr) * scale;
      w[at] = binRad * double(long(b) - long(n));
    } else {
      // The Nyquist bin stands for a cosine: half at +fs/2, half at -fs/2.
      gr[b] = (sr * rotR - si * rotI) * half;
      gi[b] = (sr * rotI + si * rotR) * half;
      w[b] = binRad * double(long(b));
      const double xr = nyquistNegative.real(), xi = nyquistNegative.imag();
      gr[b + 1] = (sr * xr - si * xi) * half;
      gi[b + 1] = (sr * xi + si * xr) * half;
      w[b + 1] = binRad * double(-long(b));
    }
  };
  // The rotation restarts exactly every 256 bins, so two such runs are independent: they go
  // side by side, each the same sequence of operations as alone.
  constexpr size_t kRun = 256;
  auto start = [&](size_t b, double& rotR, double& rotI) {
    const Complex renewed = std::polar(1.0, 2 * std::numbers::pi * double(b) * phase / double(n));
    rotR = renewed.real();
    rotI = renewed.imag();
  };
  auto advance = [&](double& rotR, double& rotI) {
    const double nextR = rotR * step.real() - rotI * step.imag();
    const double nextI = rotR * step.imag() + rotI * step.real();
    rotR = nextR;
    rotI = nextI;
  };
  for (size_t first = 0; first < n; first += 2 * kRun) {
    const size_t second = first + kRun;
    double aR, aI, bR = 0.0, bI = 0.0;
    start(first, aR, aI);
    if (second + kRun <= n) {
      start(second, bR, bI);
      for (size_t i = 0; i < kRun; ++i) {
        bin(first + i, aR, aI);
        bin(second + i, bR, bI);
        advance(aR, aI);
        advance(bR, bI);
      }
    } else {
      for (size_t b = first; b < std::min(second, n); ++b) {
        bin(b, aR, aI);
        advance(aR, aI);
      }
      if (second < n) start(second, bR, bI);
      for (size_t b = second; b < n; ++b) {
        bin(b, bR, bI);
        advance(bR, bI);
      }
    }
  }
  const size_t used = even ? n + 1 : n;
  bins.gr.resize(used);
  bins.gi.resize(used);
  bins.w.resize(used);
  if (units_.avx)
    SumTermsAvx(terms, bins);
  else
    SumTermsPortable(terms, bins);
  for (int c = 0; c < 2; ++c)
    for (size_t m = 0; m < modes_[c].size(); ++m)
      out[c][m] = Complex(terms.sumRe[first[c] + m], terms.sumIm[first[c] + m]);
}

void AnalogPath::AdvanceModes(double toSec) {
  if (toSec == modesSec_) return;
  double dt = toSec - modesSec_;
  for (auto& channel : modes_)
    for (Mode& m : channel) m.excess *= std::exp(m.pole * dt);
  modesSec_ = toSec;
  boundValid_ = false;
  ++peakVersion_;
  liveModes_ = {modes_[0].size(), modes_[1].size()};
}

void AnalogPath::Switch(Stimulus&& next, double atSec, double frameSec) {
  Segment incoming;
  incoming.signal = std::move(next);
  BuildSteady(incoming);
  // The modes carry on through the switch; only their distance from the new steady state
  // changes: excess' = excess + steady_old(t) - steady_new(t).
  bool anyModes = !modes_[0].empty() || !modes_[1].empty();
  if (anyModes) {
    AdvanceModes(atSec);
    std::array<std::vector<Complex>, 2> before, after;
    ModeSteadyAt(active_, atSec, before);
    ModeSteadyAt(incoming, atSec, after);
    for (int c = 0; c < 2; ++c)
      for (size_t m = 0; m < modes_[c].size(); ++m)
        modes_[c][m].excess += before[c][m] - after[c][m];
  }
  const bool tapped = !load_->Model(0).taps.empty() || !load_->Model(1).taps.empty();
  if (tapped) {
    past_.push_back({std::move(active_), activeSinceSec_, atSec, activeExcessSince_});
    // Nothing plays longer ago than the longest delay; one second is far beyond any bench path.
    while (!past_.empty() && past_.front().untilSec < atSec - 1.0) past_.pop_front();
  }
  active_ = std::move(incoming);
  NoteSegmentStart(atSec);
  activeIndex_ = 0;
  boundValid_ = false;
  ++peakVersion_;
  liveModes_ = {modes_[0].size(), modes_[1].size()};
  if (!active_.signal.silent) {
    // The frame of the current tick is the first one on the new signal when the switch falls
    // on it; an earlier switch time (a stop between ticks) rounds to the nearest sample.
    double samples = (frameSec - active_.signal.startSec) * double(rate_);
    long k = std::lround(samples);
    long n = long(active_.signal.block.size());
    activeIndex_ = size_t(((k % n) + n) % n);
  }
}

void AnalogPath::LoadModes(double atSec) {
  for (int c = 0; c < 2; ++c) {
    const ChannelModel& model = load_->Model(c);
    modes_[c].clear();
    for (size_t m = 0; m < model.poles.size(); ++m) {
      Mode mode;
      mode.pole = model.poles[m];
      mode.residue = model.residues[m];
      mode.excess = 0.0;
      mode.perTick = std::exp(mode.pole / double(rate_));
      modes_[c].push_back(mode);
    }
  }
  modesSec_ = atSec;
  // A network that starts from rest is all excess: it has yet to reach the steady state.
  std::array<std::vector<Complex>, 2> steady;
  ModeSteadyAt(active_, atSec, steady);
  for (int c = 0; c < 2; ++c)
    for (size_t m = 0; m < modes_[c].size(); ++m) modes_[c][m].excess = -steady[c][m];
  boundValid_ = false;
  ++peakVersion_;
  liveModes_ = {modes_[0].size(), modes_[1].size()};
  past_.clear();
  restSec_ = atSec;
  NoteSegmentStart(atSec);
}

void AnalogPath::NoteSegmentStart(double atSec) {
  activeSinceSec_ = atSec;
  for (int c = 0; c < 2; ++c) {
    activeExcessSince_[c].resize(modes_[c].size());
    for (size_t m = 0; m < modes_[c].size(); ++m) activeExcessSince_[c][m] = modes_[c][m].excess;
  }
}

double AnalogPath::OutputAt(int channel, double atSec) const {
  if (atSec < restSec_) return 0.0;
  const Segment* segment = &active_;
  double since = activeSinceSec_;
  const std::vector<Complex>* excess = &activeExcessSince_[channel];
  if (atSec < activeSinceSec_) {
    segment = nullptr;
    for (auto it = past_.rbegin(); it != past_.rend(); ++it)
      if (atSec >= it->sinceSec) {
        segment = &it->segment;
        since = it->sinceSec;
        excess = &it->excessSince[channel];
        break;
      }
    if (!segment) return 0.0;
  }
  double v = 0.0;
  const std::vector<double>& steady = segment->steady[channel];
  if (!steady.empty()) {
    long n = long(steady.size());
    long k = std::lround((atSec - segment->signal.startSec) * double(rate_));
    v = steady[size_t(((k % n) + n) % n)];
  }
  const std::vector<Mode>& modes = modes_[channel];
  for (size_t m = 0; m < modes.size() && m < excess->size(); ++m)
    if ((*excess)[m] != 0.0) v += ((*excess)[m] * std::exp(modes[m].pole * (atSec - since))).real();
  return v;
}

double AnalogPath::TappedVolts(int channel, double atSec) const {
  double v = 0.0;
  for (const ChannelTap& tap : load_->Model(channel).taps) {
    double delay = std::round(tap.delaySec * double(rate_)) / double(rate_);
    v += tap.gain * OutputAt(channel, atSec - delay);
  }
  return v;
}

}  // namespace hardware
