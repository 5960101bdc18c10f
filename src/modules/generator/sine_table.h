#pragma once
// The generator's sine: the table every sine the program plays is built from, the mapping of a
// phase count onto it, and the reading of a captured block against it in the nominal scale.
#include <cstdint>

#include "dsp/complex.h"

// One cycle of 16384 phase units, one table entry per unit.
constexpr int32_t kSineTableLength = 16384;
constexpr int16_t kSineTableAmplitude = 32767;

// Points SineWaveTable at the filled table and SinePeriodBuffer at the capture block.
void FillSineWaveTable();
// Table position of a phase count (1/16384 cycle); any count, negative ones included.
int32_t SineTableIndex(int32_t phase);

// The complex amplitude of the N samples of SinePeriodBuffer (k whole periods) in the nominal
// scale: as a ratio to the generator's open-circuit voltage at 0 dB on a board of exactly the
// nominal gains, its phase relative to the generator's sine at the same instant.
ComplexValue SineNominalAmplitude();

// Play-buffer sample leaving the DMA at the instant SinePeriodBuffer[0] is taken; the codec's
// latency comes on top.
int32_t SineCaptureOffset();

void SweepPrepare();     // once per sweep: the table and the capture block exist
void SineStepPrepare();  // once per step
