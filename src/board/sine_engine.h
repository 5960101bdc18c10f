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
// A capture carries no signal when the ranging ended on the most sensitive range with its peak at
// most this many codes: the board's own noise alone peaks several times higher there, and an
// input that nothing drives (a sound card's port without a connection) reads exact zeros.
constexpr int32_t kSilentPeak = 2;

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
// Whether the last MeasureSinePoint's capture carried no signal; judged only when it ranged.
extern bool SineCaptureSilent;

// Linear gain of the current input range on the chosen ladder.
float SweepRangeGain(int16_t range, bool padded);

// points: 536 CurvePoints, each stored at the frequency played (PlayedFrequency) while the grid
// steps on from the asked one. At most 535 are measured, so a terminating zero frequency always
// follows the data.
void SweepSine(float startHz, float stopHz, float ratio, CurvePoint* points, uint8_t mode,
               uint8_t autoRange, uint8_t padded, uint8_t settlePeriods);
// The sweep's grid: its first frequency (the grid point of 10 Hz x ratio^n at or below start),
// whether the next one is still measured after `measured` points, and how many points a sweep
// from start to stop measures.
float SweepGridStart(float startHz, float ratio);
bool SweepGridGoesOn(float nextHz, float stopHz, float ratio, int measured);
int SweepGridPoints(float startHz, float stopHz, float ratio);

// The module file's sine services the engine calls (its sine table, the phase-to-table mapping
// and the reduction of a capture to SineResult). The module file fills them in; start-up and the
// tools install them before the first measurement. A measurement without them is a fault.
struct SineServiceHooks {
  void (*sweepPrepare)() = nullptr;  // once per sweep: the table and the capture block exist
  void (*stepPrepare)() = nullptr;   // once per step
  int32_t (*tableIndex)(int32_t phase) = nullptr;  // table position of a phase count
  void (*stepAnalyse)() = nullptr;  // SinePeriodBuffer (N samples, k periods) to SineResult
  void (*f1Service)() = nullptr;    // stops a running generator
  // When set, writes the N samples of a pass (k periods) in place of the table: a measurement
  // that needs a purer tone than the table's phase steps give.
  void (*fillPass)(int16_t* play, int32_t n, int16_t k) = nullptr;
};
extern SineServiceHooks SineServices;

// Told of each point of a sweep: before it is measured (SweepFrequency set, measured false) and
// after it was stored in points[index] (measured true). The screens show a sweep advancing by it.
extern void (*SweepStepHook)(const CurvePoint* points, int index, bool measured);

// Set while a measurement runs whose swept input must carry signal (every impedance wiring): its
// sweep stops at the first point without any, and that point is not stored.
extern bool SweepNeedsSignal;
// Needs signal for as long as it lives, then gives back what was set.
class SweepSignalNeeded {
 public:
  SweepSignalNeeded() : kept_(SweepNeedsSignal) { SweepNeedsSignal = true; }
  ~SweepSignalNeeded() { SweepNeedsSignal = kept_; }
  SweepSignalNeeded(const SweepSignalNeeded&) = delete;
  SweepSignalNeeded& operator=(const SweepSignalNeeded&) = delete;

 private:
  bool kept_;
};

// What is wrong with the analogue side, in the operator's words (a sound card whose server went
// away or whose ports lost their connections), or nullptr while it delivers. The start-up code
// points it at a sound card; the emulated board has none. A sweep stops at the first point taken
// while it reports a fault, whatever the measurement.
extern const char* (*AnalogFaultHook)();

// How the last sweep of each input (0 A, 1 B) went: the points it measured without signal, and
// where it stopped early for want of signal or for the analogue side's fault. A sweep of input A
// begins a measurement and clears both.
struct SweepSignalReport {
  int silentPoints = 0;
  float firstSilentHz = 0.0f;
  bool stopped = false;
  int stopIndex = 0;    // the point not stored: the curve ends before it
  float stopHz = 0.0f;  // the frequency asked there
  char cause[96] = {};  // "no signal on input A", or the analogue side's words
};
extern SweepSignalReport SweepSignal[2];
// The report of the sweep that stopped early, or nullptr when none did.
const SweepSignalReport* SweepStopReport();
// A measurement that cannot start says why as a stop before its first point.
void RefuseSweep(const char* cause);
// Ends the curve where the earliest sweep stopped: a two-channel point needs both inputs.
void CutCurveAtSweepStop(CurvePoint* curve);

// Where the overload indication goes; start-up points it at the common indicator. With none
// installed (the batch tools have no screen) an overload shows nowhere.
extern void (*ShowOverloadHook)();

// The sweep factor of each resolution setting: 1/3, 1/6, 1/12, 1/24, 1/48 octave.
float ResolutionStepRatio(uint8_t resolution);
