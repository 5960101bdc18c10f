#pragma once
// The transforms' kernels for processors with AVX2 and FMA. Each computes exactly what the
// portable loops in fft.cpp compute, bit for bit; fft.cpp decides which one runs.
#include <cstdint>

namespace fft_avx2 {

bool Present();  // the processor has AVX2 and FMA

// The bit-reversal permutation of 2^stages values, stages >= 6.
void ReverseByTilesVector(int stages, float* data);
void ReverseByTilesVector(int stages, int16_t* data);

// The float transform with every stage and the bit reversal, n a power of two from 256 on.
void FloatFftWhole(int n, int stages, float* re, float* im, const float* sines,
                   const float* cosines);
// The fixed-point transform with every stage and the bit reversal, n a power of two from 256
// on. Returns false, touching nothing, when the sines hold -32768.
bool FixedFftWhole(int n, int stages, int& scaleCount, int16_t* re, int16_t* im,
                   const int16_t* sines, const int16_t* cosines);
// All stages of the float transform (no bit reversal), n >= 8.
void FloatStagesVector(int n, int stages, float* re, float* im, const float* sines,
                       const float* cosines);

// One fixed-point stage of the given span, n >= 32, with the pending halving applied first;
// cosines, sines: span / 2 contiguous entries without -32768. Returns whether a stored value
// went beyond +-8192.
bool FixedStageVector(int n, int span, bool halve, int16_t* re, int16_t* im, const int16_t* cosines,
                      const int16_t* sines);

// Whether a table holds -32768, which has no 16-bit negative for the vector rotation.
bool HoldsMinimum(const int16_t* table, int count);
void HalveAll(int n, int16_t* re, int16_t* im);  // every entry halved, halves away from 0

}  // namespace fft_avx2
