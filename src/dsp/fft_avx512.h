#pragma once
// Whole transforms for processors with AVX-512 (F, DQ, BW, VL). Each computes exactly what the
// portable loops in fft.cpp compute, bit for bit; fft.cpp decides which one runs.
#include <cstdint>

namespace fft_avx512 {

bool Present();  // the processor has AVX-512 F, DQ, BW and VL, and FMA

// The float transform with every stage and the bit reversal, n a power of two from 256 on.
void FloatFftWhole(int n, int stages, float* re, float* im, const float* sines,
                   const float* cosines);

// The fixed-point transform with every stage and the bit reversal, n a power of two from 256
// on. Returns false, touching nothing, when the sines hold -32768 (see fft_avx2.h).
bool FixedFftWhole(int n, int stages, int& scaleCount, int16_t* re, int16_t* im,
                   const int16_t* sines, const int16_t* cosines);

}  // namespace fft_avx512
