#pragma once
// Discrete Fourier transform of any length, for the board's analogue model: a play buffer of
// N samples is one period of the generator signal, and N is whatever the program chose.
//
// An AnalogDft keeps the plans of the lengths it was last asked for (their twiddles, chirps and
// layouts) and the buffers its transforms work in; its owner decides which vector units run.
#include <complex>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "hardware/analog/vector_units.h"

namespace hardware {

class AnalogDft {
 public:
  using Complex = std::complex<double>;

  AnalogDft();
  ~AnalogDft();
  AnalogDft(AnalogDft&&) noexcept;
  AnalogDft& operator=(AnalogDft&&) noexcept;

  // In place, X[k] = sum_n x[n] e^(-2 pi i k n / N) (forward) or with +i (inverse, unscaled).
  // Powers of two run radix-2; even lengths from 512 on are split in halves; the rest go
  // through Bluestein's chirp-z on 2^a, 3 2^a or 5 2^a points.
  void Transform(std::vector<Complex>& data, bool inverse, VectorUnits units);

  // The forward transform of n real samples, all n bins (the upper half the conjugates of the
  // lower). An even length goes through one complex transform of n / 2 points.
  void RealTransform(const double* samples, size_t n, std::vector<Complex>& spectrum,
                     VectorUnits units);

 private:
  struct Radix2Plan;
  struct PaddedPlan;
  struct BluesteinPlan;

  // Even lengths of chirp-z size are split at most this deep.
  static constexpr size_t kMaxSplits = 40;

  const Radix2Plan& Radix2For(size_t n);
  const std::vector<Complex>& RootsOfUnity(size_t N);
  const PaddedPlan& PaddedFor(size_t r, size_t M);
  // The kernel's transform runs on `units`: any choice gives the same plan.
  const BluesteinPlan& BluesteinFor(size_t n, VectorUnits units);
  void PaddedTransform(const PaddedPlan& pad, double* a, bool inverse, size_t firstHalf,
                       VectorUnits units);
  void Radix2(const double* in, size_t stride, Complex* out, size_t n, bool inverse,
              VectorUnits units);
  void Bluestein(const double* in, size_t stride, Complex* out, size_t n, bool inverse,
                 VectorUnits units);
  // The transform of n complex values read at in[2 j stride], in[2 j stride + 1], written to
  // out; `depth` halvings above it.
  void TransformStrided(const double* in, size_t stride, Complex* out, size_t n, bool inverse,
                        size_t depth, VectorUnits units);

  // Plans by length; each map is emptied when it reaches its bound.
  std::map<size_t, std::unique_ptr<Radix2Plan>> radix2_;
  std::map<size_t, std::vector<Complex>> roots_;
  std::map<size_t, std::unique_ptr<PaddedPlan>> padded_;
  std::map<size_t, std::unique_ptr<BluesteinPlan>> bluestein_;
  // Working buffers, kept between calls: the chirp-z convolution's two, the halves of each
  // split depth, the packed real samples. They only grow.
  std::vector<Complex> first_, second_;
  std::vector<Complex> halves_[kMaxSplits];
  std::vector<Complex> packed_;
};

}  // namespace hardware
