#pragma once
// Discrete Fourier transform of any length, for the board's analogue model: a play buffer of
// N samples is one period of the generator signal, and N is whatever the program chose.
#include <complex>
#include <vector>

namespace hardware {

// In place, X[k] = sum_n x[n] e^(-2 pi i k n / N) (forward) or with +i (inverse, unscaled).
// Powers of two run radix-2; even lengths from 512 on are split in halves; the rest go through
// Bluestein's chirp-z on 2^a, 3 2^a or 5 2^a points.
void Dft(std::vector<std::complex<double>>& data, bool inverse);

// The forward transform of n real samples, all n bins (the upper half the conjugates of the
// lower). An even length goes through one complex transform of n / 2 points.
void RealDft(const double* samples, size_t n, std::vector<std::complex<double>>& spectrum);

// Lets tests run the portable loops of the analogue model on a machine with AVX; on by default.
// Both ways give the same bits.
void SetAnalogVectorUnit(bool enabled);
bool AnalogVectorUnit();

}  // namespace hardware
