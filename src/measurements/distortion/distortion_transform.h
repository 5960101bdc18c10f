#pragma once
// The transforms of the distortion analysis, in double: a radix-2 transform and, for a capture of
// any length, the DFT by Bluestein's chirp on it.
#include <complex>
#include <vector>

// In place, n = 2^m points; inverse without the 1/n.
void TransformInPlace(std::vector<std::complex<double>>& x, bool inverse);

// X[k] = sum x[j] e^(-2 pi i j k / n) for every k < n, for any n >= 1.
std::vector<std::complex<double>> Dft(const std::vector<double>& x);

// Sum of x[j] e^(-2 pi i (start + f j)) for j < n, f and start in cycles (Goertzel's
// recurrence).
std::complex<double> Rotated(const double* x, size_t n, double cyclesPerSample, double startPhase);
// The same sums at count frequencies, the start of each `offset` samples from its origin
// (start = cycles x offset), eight at a time.
void RotatedMany(const double* x, size_t n, const double* cycles, size_t count, double offset,
                 std::complex<double>* out);
