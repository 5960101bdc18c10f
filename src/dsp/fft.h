#pragma once
// Radix-2 decimation-in-frequency FFTs in float and in 16-bit fixed point (Q14 twiddles, block
// scaling), each followed by the bit-reversal permutation, and the step that turns the M-point
// FFT of a real signal packed two samples per value into its 2M-point spectrum.
//
// Data are two parallel arrays re and im; n is a power of two from 2 to 16384 and stages is
// log2 n. Twiddle tables are passed sines first, then cosines. A length that is not such a power
// of two leaves the data untouched; a stage count above log2 n is taken as log2 n.
#include <cstdint>

#include "dsp/fft_rounding.h"  // Qround, HalveRounded

// sines, cosines: n/2 entries, sin and cos of 2 pi i / n.
void MakeFftTwiddles(int n, float* sines, float* cosines);
// sines, cosines: n entries, sin and cos of i * (pi / n), with pi / n and each angle as floats.
void MakeSplitTwiddles(int n, float* sines, float* cosines);

// p holds count pairs (a0, b0, a1, b1, ...); afterwards p[i] = a_i, q[i] = b_i for i < count.
// p needs 2 count entries; entries of p from count on are left as they were.
void SplitPairs16(int count, int16_t* p, int16_t* q);
void SplitPairs32(int count, int32_t* p, int32_t* q);
void SplitPairs32(int count, float* p, float* q);

// re, im: n entries each, transformed in place into natural order, unscaled.
// Each rotation is formed in double, where the product of two floats is exact, and rounded
// to float when stored; the vector unit is used when present with identical result bits.
void FloatFft(int n, int stages, float* re, float* im, const float* sines, const float* cosines);
// re, im: n entries; sines, cosines: n/2 Q14 entries. On return the data are the DFT divided by
// 2^scaleCount. Sums and differences are 16-bit and wrap; the block scaling keeps them in
// range while every input value has |re + i im| <= 23170 (16384 per part is enough). Beyond
// that, e.g. full-scale samples packed two to a value, the first stages can wrap.
void FixedFft(int n, int stages, int& scaleCount, int16_t* re, int16_t* im, const int16_t* sines,
              const int16_t* cosines);

// m-point FFT of z[k] = x[2k] + i x[2k+1] into bins 0 .. 2m-1 of the DFT of x, times 2; bins 0
// and m are set to 0. re, im: room for 2m entries; sines, cosines: m entries of pi k / m.
void RealSpectrumFloat(int m, const float* sines, const float* cosines, float* re, float* im);
// The same in Q14 fixed point, on the scale of the FFT output (times 1).
void RealSpectrumFixed(int m, const int16_t* sines, const int16_t* cosines, int16_t* re,
                       int16_t* im);

// The permutation both FFTs end with (in-place swaps, re and im together).
void BitReverse(int n, float* re, float* im);
void BitReverse(int n, int16_t* re, int16_t* im);

// The widest vector unit the transforms may use, so tests can run every path on one machine;
// by default the widest the processor has.
enum class FftUnits { kNone, kAvx2, kAvx512 };
void SetFftVectorUnits(FftUnits widest);
// The unit the transforms run on now: the widest allowed that the processor has.
FftUnits FftVectorUnitsInUse();
