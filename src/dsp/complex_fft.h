#pragma once
// A radix-2 transform in double for the analyses that want more than float: filter design by
// frequency sampling, fractional-octave banding, fast convolution. One plan per length, its
// twiddles and permutation made once; no allocation when it runs.
#include <complex>
#include <cstddef>
#include <vector>

class ComplexFft {
 public:
  // n: a power of two, 2 or more.
  explicit ComplexFft(size_t n);
  size_t Size() const { return n_; }
  // x: n values, in place, natural order in and out, unscaled; Forward has e^(-j 2 pi k i / n).
  void Forward(std::complex<double>* x) const { Run(x, false); }
  void Inverse(std::complex<double>* x) const { Run(x, true); }

 private:
  void Run(std::complex<double>* x, bool inverse) const;

  size_t n_;
  std::vector<std::complex<double>> twiddles_;  // n/2 values e^(-j 2 pi i / n)
  std::vector<size_t> swaps_;                   // pairs (i, j), i < j, of the permutation
};
