#pragma once
// The synchronised exponential sweep and its deconvolution. A sweep x(t) = sin(2 pi f1 L (e^(t/L)
// - 1)) with f1 L whole: its k-th harmonic is the sweep itself advanced by L ln k, with the phase
// of the fundamental's k-th multiple, so that deconvolving the response by the sweep leaves the
// harmonics' impulses before the fundamental's, each at its known advance. Played round and
// round, the advances wrap to the end of the period.
#include <cstddef>
#include <vector>

struct LogSweep {
  double f1, f2;             // Hz, the sweep's ends (f2 follows from f1, L and its length)
  double L;                  // s, the time the frequency takes to grow by e
  double rate;               // samples per second
  std::vector<double> wave;  // one period: the sweep, faded in and out, then silence
  size_t sweepSamples;       // how much of it sweeps
};

// A sweep up to f2 in sweepFraction of n samples (n a power of two up to 16384), from f1 or a
// little below it, where f1 L is whole.
LogSweep MakeLogSweep(double f1, double f2, size_t n, double rate, double sweepFraction);

// 0 below lo, 1 above hi, a raised cosine between.
double SweepRise(double x, double lo, double hi);

// Where the deconvolution can be trusted: the sweep's band less an octave at the bottom and a
// tenth at the top.
bool LogSweepInBand(const LogSweep& s, double f);

// The advance of harmonic k before the fundamental's impulse, in samples.
double LogSweepAdvance(const LogSweep& s, int k);

// The impulse response of the captured period (volts) per generator volt when the sweep played
// at peakVolts, one period, by circular deconvolution.
std::vector<double> DeconvolveLogSweep(const LogSweep& s, const std::vector<double>& captured,
                                       double peakVolts);
