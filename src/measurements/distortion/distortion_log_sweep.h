#pragma once
// The exponential-sweep method's arithmetic. A synchronised sweep x(t) = sin(2 pi f1 L (e^(t/L)
// - 1)) with f1 L whole: its k-th harmonic is the sweep itself advanced by L ln k, with the phase
// of the fundamental's k-th multiple, so that deconvolving the response by the sweep leaves the
// harmonics' impulses before the fundamental's, each at its known advance. Played round and
// round, the advances wrap to the end of the period.
#include <complex>
#include <vector>

#include "measurements/distortion/distortion_analysis.h"

struct LogSweep {
  double f1, f2;             // Hz, the sweep's ends (f2 follows from f1, L and its length)
  double L;                  // s, the time the frequency takes to grow by e
  double rate;               // samples per second
  std::vector<double> wave;  // one period: the sweep, faded in and out, then silence
  size_t sweepSamples;       // how much of it sweeps
};

// A sweep up to f2 in sweepFraction of n samples (n a power of two), from f1 or a little below
// it, where f1 L is whole.
LogSweep MakeLogSweep(double f1, double f2, size_t n, double rate, double sweepFraction);

// The response of one period of input A (volts) to a sweep played at peakVolts: the points at
// the given frequencies (count of them) with the fundamental's rms at input A and H2..H9 re the
// fundamental, read from each harmonic's windowed impulse at k times the point's frequency
// (kNotMeasured outside the sweep's band); THD over H2..H`harmonics`, THD+N -1.
void AnalyseLogSweep(const LogSweep& sweep, const std::vector<double>& captured, double peakVolts,
                     const float* frequencies, int count, int harmonics, DistortionPoint* points);
