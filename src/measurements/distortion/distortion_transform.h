#pragma once
// The transforms of the distortion analysis, in double: a radix-2 transform and, for a capture of
// any length, the DFT by Bluestein's chirp on it.
#include <complex>
#include <vector>

// In place, n = 2^m points; inverse without the 1/n.
void TransformInPlace(std::vector<std::complex<double>>& x, bool inverse);

// X[k] = sum x[j] e^(-2 pi i j k / n) for every k < n, for any n >= 1.
std::vector<std::complex<double>> Dft(const std::vector<double>& x);

// Sum of x[j] e^(-2 pi i (start + f j)) for j < n, f and start in cycles; the rotation is
// stepped sample by sample and renewed every 64 so that its phase does not drift.
std::complex<double> Rotated(const double* x, size_t n, double cyclesPerSample, double startPhase);
