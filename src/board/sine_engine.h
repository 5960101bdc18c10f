#pragma once
// Stepped-sine acquisition: one sine frequency played as whole periods from the DMA buffer,
// captured in step with it, auto-ranged, and a logarithmic sweep of such points.
#include <cstdint>

#include "board/curve_point.h"
#include "dsp/complex.h"

extern float SweepFrequency;       // Hz
extern uint16_t SineSampleRate;    // Hz; the board is already at this rate
extern int32_t SineSampleCount;    // N, samples in one pass of the play buffer
extern int16_t SinePeriodCount;    // k, generator periods in those N samples
extern int16_t* SineWaveTable;     // filled by the sine services
extern int16_t* SinePeriodBuffer;  // receives the N captured samples
extern ComplexValue SineResult;    // complex amplitude, from SineStepAnalyse
// How the last MeasureSinePoint captured: its channel mode, and whether its range stands on the
// padded ladder. The analysis picks the calibration of that channel and input setting by them.
extern uint8_t SineCaptureMode;
extern bool SinePaddedLadder;

constexpr int16_t kMinimumPeriodLength = 500;
// Frames the engine captures ahead of the N it keeps: the converters and the analogue path
// settle on them.
constexpr int32_t kSineLeadFrames = 50;
// The largest N for which N + 51 frames fit the record buffer and 2 N bytes the play buffer.
constexpr int32_t kMaxSineSampleCount = 65535 / 2 - (kSineLeadFrames + 1);
// A point gives up re-ranging after this many range changes and keeps the last capture.
constexpr int kMaxRangeChanges = 16;

struct PeriodLayout {
  int32_t samples;  // N
  int16_t periods;  // k
};
// Smallest whole number of periods that makes a pass longer than 500 samples.
PeriodLayout SinePeriodLayout(uint16_t sampleRate, float frequency);

// What the generator really plays for a frequency: k periods in N whole samples, k x rate / N,
// up to 0.1 % off the asked frequency.
float PlayedFrequency(uint16_t sampleRate, float frequency);

void MeasureSinePoint(uint8_t autoRange, uint8_t padded, uint8_t settlePeriods, uint8_t mode);

// Linear gain of the current input range on the chosen ladder.
float SweepRangeGain(int16_t range, bool padded);

// points: 536 CurvePoints, each stored at the frequency played (PlayedFrequency) while the grid
// steps on from the asked one. At most 535 are measured, so a terminating zero frequency always
// follows the data.
void SweepSine(float startHz, float stopHz, float ratio, CurvePoint* points, uint8_t mode,
               uint8_t autoRange, uint8_t padded, uint8_t settlePeriods);

// The module file's sine services the engine calls (its sine table, the phase-to-table mapping
// and the reduction of a capture to SineResult). The module file fills them in; start-up and the
// tools install them before the first measurement. A measurement without them is a fault.
struct SineServiceHooks {
  void (*sweepPrepare)() = nullptr;  // once per sweep: the table and the capture block exist
  void (*stepPrepare)() = nullptr;   // once per step
  int32_t (*tableIndex)(int32_t phase) = nullptr;  // table position of a phase count
  void (*stepAnalyse)() = nullptr;  // SinePeriodBuffer (N samples, k periods) to SineResult
  void (*f1Service)() = nullptr;    // stops a running generator
};
extern SineServiceHooks SineServices;

// Told of each point of a sweep: before it is measured (SweepFrequency set, measured false) and
// after it was stored in points[index] (measured true). The screens show a sweep advancing by it.
extern void (*SweepStepHook)(const CurvePoint* points, int index, bool measured);

// Where the overload indication goes; start-up points it at the common indicator. With none
// installed (the batch tools have no screen) an overload shows nowhere.
extern void (*ShowOverloadHook)();

// The sweep factor of each resolution setting: 1/3, 1/6, 1/12, 1/24, 1/48 octave.
float ResolutionStepRatio(uint8_t resolution);
