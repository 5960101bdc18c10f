#pragma once
// The sine services the stepped-sine engine calls: the sine table the play buffer is built from,
// the phase-to-table mapping, and the reduction of a captured block to its complex amplitude.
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
// SineResult = the same amplitude. With a sine calibration in use for this rate, channel A or B
// is scaled by the loopback response of its channel and input setting instead of the nominal
// figures, so that after the sweep's division by the range gain it is the true voltage ratio.
void SineStepAnalyse();

// Play-buffer sample leaving the DMA at the instant SinePeriodBuffer[0] is taken; the codec's
// latency comes on top.
int32_t SineCaptureOffset();

void SweepPrepare();     // once per sweep: the table and the capture block exist
void SineStepPrepare();  // once per step
void ModuleF1Service();  // stops a running generator

// Hands the services above to the stepped-sine engine (board/sine_engine.h SineServices).
void InstallSineServices();
