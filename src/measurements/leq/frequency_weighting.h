#pragma once
// The frequency weightings of a sound level meter: A and C from their analogue poles (20.6 Hz
// twice, 107.7 Hz, 737.9 Hz, 12194 Hz twice, each derived from the corner frequencies of the
// weightings' definition), and Z, flat. The digital filter is the analogue response itself,
// sampled at every bin of a 16384-point grid and turned into a causal FIR, run by fast
// convolution: unlike a bilinear design it keeps the analogue curve up to 20 kHz at 48 kHz. It
// delays the signal by 256 samples and hands its output on in blocks of 8192.
#include <complex>
#include <cstdint>
#include <functional>
#include <vector>

#include "dsp/complex_fft.h"

enum class FrequencyWeighting : uint8_t { A, C, Z };

// The weighting's analogue response in dB at a frequency, 0 dB at 1 kHz.
double WeightingDb(FrequencyWeighting weighting, double hz);
// The same as a complex gain (its phase that of the analogue network).
std::complex<double> WeightingResponse(FrequencyWeighting weighting, double hz);

class WeightingFilter {
 public:
  // correction: a gain to divide by at each frequency (the microphone's response), or none.
  WeightingFilter(FrequencyWeighting weighting, double sampleRate,
                  const std::function<std::complex<double>(double hz)>& correction = nullptr);
  // Takes count samples, carrying on from the previous call, and appends to `out` the filtered
  // samples that are ready: they come in blocks of 8192, so they lag the input by up to a block.
  void Push(const double* samples, size_t count, std::vector<double>& out);
  // Appends the filtered samples of every input taken so far (the filter may go on after it).
  void Flush(std::vector<double>& out);
  // The digital filter's gain at a frequency (from its taps), for tests.
  std::complex<double> ResponseAt(double hz) const;
  // A delay-free pass-through for Z without a correction.
  bool Flat() const { return flat_; }

 private:
  void Block(std::vector<double>& out);

  static constexpr size_t kGrid = 16384;  // the transform length
  static constexpr size_t kTaps = kGrid / 2;
  static constexpr size_t kStep = kGrid - kTaps;  // fresh inputs per block
  double rate_;
  bool flat_ = false;
  ComplexFft fft_{kGrid};
  std::vector<double> taps_;                    // kTaps
  std::vector<std::complex<double>> spectrum_;  // of the taps, kGrid bins
  // The last kTaps inputs of the previous blocks, then the fresh ones.
  std::vector<double> window_;
  std::vector<std::complex<double>> work_;
  size_t fresh_ = 0;    // inputs in the window since the last full block
  size_t emitted_ = 0;  // of them, already handed out by Flush
};
