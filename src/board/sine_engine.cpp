#include "board/sine_engine.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "board/board_registers.h"
#include "board/level_calibration.h"
#include "board/playback.h"
#include "board/sample_buffers.h"
#include "board/sample_transfer.h"
#include "dsp/numeric.h"
#include "machine/clock.h"
#include "machine/memory.h"
#include "platform/bios.h"
#include "platform/interrupts.h"
#include "platform/key_words.h"

float SweepFrequency = 1000.0f;
uint16_t SineSampleRate = 51200;
int32_t SineSampleCount = 0;
int16_t SinePeriodCount = 0;
int16_t* SineWaveTable = nullptr;
int16_t* SinePeriodBuffer = nullptr;
ComplexValue SineResult = {0.0f, 0.0f};
uint8_t SineCaptureMode = 0;
bool SinePaddedLadder = false;
void (*ShowOverloadHook)() = nullptr;
void (*SweepStepHook)(const CurvePoint* points, int index, bool measured) = nullptr;
SineServiceHooks SineServices;
bool SineCaptureSilent = false;
bool SweepNeedsSignal = false;
const char* (*AnalogFaultHook)() = nullptr;
SweepSignalReport SweepSignal[2];

namespace {

constexpr int32_t kOverloadPeak = 32760;
constexpr int32_t kLowPeak = 8000;
constexpr float kPhaseUnitsPerCycle = 16384.0f;

// The engine cannot play or analyse without the module file; reaching here without it is a fault
// of the start-up code, reported through the program's fault path.
const SineServiceHooks& Services() {
  const SineServiceHooks& s = SineServices;
  if (!s.sweepPrepare || !s.stepPrepare || !s.tableIndex || !s.stepAnalyse || !s.f1Service)
    throw std::logic_error("the sine services of the module file are not installed");
  return s;
}

int16_t RoundToSample(float value) {
  long r = std::lrint(value);
  if (r > 32767) r = 32767;
  if (r < -32768) r = -32768;
  return static_cast<int16_t>(r);
}

void BuildPlayBuffer(int32_t n, int16_t k) {
  uint8_t* play = machine::TheMemory().At(PlayBuffer);
  if (Services().fillPass) {
    std::vector<int16_t> pass(static_cast<size_t>(n));
    Services().fillPass(pass.data(), n, k);
    std::memcpy(play, pass.data(), 2 * pass.size());
    return;
  }
  const float p = kPhaseUnitsPerCycle * k / n;
  const bool scale = OutputFineFactor < 1.0f;
  int32_t (*const tableIndex)(int32_t) = Services().tableIndex;
  for (int32_t j = 0; j < n; ++j) {
    int32_t r = static_cast<int32_t>(std::lrint(static_cast<float>(j) * p));
    int16_t sample = SineWaveTable[tableIndex(r)];
    if (scale) sample = RoundToSample(sample * OutputFineFactor);
    std::memcpy(play + 2 * j, &sample, 2);
  }
}

int32_t CopyCaptureAndPeak(int32_t n) {
  const uint8_t* record = machine::TheMemory().At(RecordBuffer);
  int32_t peak = 0;
  for (int32_t i = 0; i < n; ++i) {
    int16_t s;
    std::memcpy(&s, record + 2 * (i + kSineLeadFrames), 2);
    SinePeriodBuffer[i] = s;
    int32_t magnitude = s < 0 ? -static_cast<int32_t>(s) : s;
    if (magnitude > peak) peak = magnitude;
  }
  return peak;
}

void ApplyRange(bool padded) {
  if (padded)
    SetInputRangePadded(InputRange);
  else
    SetInputRange(InputRange);
  machine::TheClock().DelayMs(200);
}

void StopReport(SweepSignalReport& report, int index, float hz, const char* cause) {
  report.stopped = true;
  report.stopIndex = index;
  report.stopHz = hz;
  std::snprintf(report.cause, sizeof report.cause, "%s", cause);
}

// Why the point just measured cannot be stored, or nullptr when it can.
const char* PointFault(uint8_t mode) {
  if (const char* fault = AnalogFaultHook ? AnalogFaultHook() : nullptr) return fault;
  if (!SineCaptureSilent || !SweepNeedsSignal) return nullptr;
  return mode == kTransferChannelB ? "no signal on input B" : "no signal on input A";
}

}  // namespace

PeriodLayout SinePeriodLayout(uint16_t sampleRate, float frequency) {
  const float q = static_cast<float>(sampleRate) / frequency;
  PeriodLayout layout{};
  // A period that does not fit the buffers (or no frequency at all) is played as the longest
  // one that does.
  if (!std::isfinite(q) || !(q > 0.0f) || q > kMaxSineSampleCount) return {kMaxSineSampleCount, 1};
  if (q > kMinimumPeriodLength) {
    layout.periods = 1;
    layout.samples = static_cast<int32_t>(std::lrint(q));
  } else {
    float x = q;
    const float p = q;
    int16_t k = 1;
    do {
      x = x + p;
      ++k;
    } while (!(x > kMinimumPeriodLength));
    layout.periods = k;
    layout.samples = static_cast<int32_t>(std::lrint(x));
  }
  return layout;
}

void MeasureSinePoint(uint8_t autoRange, uint8_t padded, uint8_t settlePeriods, uint8_t mode) {
  const SineServiceHooks& services = Services();
  if (SineWaveTable == nullptr || SinePeriodBuffer == nullptr) services.sweepPrepare();
  SineCaptureMode = mode;
  SinePaddedLadder = padded != 0;
  int rangeChanges = 0;
  int32_t peak = 0;
  SineCaptureSilent = false;
  for (;;) {
    const PeriodLayout layout = SinePeriodLayout(SineSampleRate, SweepFrequency);
    const int32_t n = layout.samples;
    SineSampleCount = n;
    SinePeriodCount = layout.periods;

    BuildPlayBuffer(n, layout.periods);
    StartPlayback(n);
    for (int pass = 0; pass < 2 * settlePeriods + 1; ++pass) {
      machine::TheClock().DelayMs(10);
      WaitPlaybackPeriod();
    }
    for (int pass = 0; pass < 3; ++pass) WaitPlaybackPeriod();
    ReadSamples(static_cast<uint16_t>(n + kSineLeadFrames), RecordPage, 0, 0, 1, mode);
    StopPlaybackAfterPass();
    CalibrateBoard();
    peak = CopyCaptureAndPeak(n);

    SineCaptureSilent = autoRange && InputRange == -4 && peak <= kSilentPeak;
    if (!autoRange || rangeChanges >= kMaxRangeChanges) break;
    if (peak > kOverloadPeak && InputRange < 3) {
      ++InputRange;
      ApplyRange(padded);
      ++rangeChanges;
      continue;
    }
    if (peak < kLowPeak && InputRange > -4) {
      // A silent capture has no defined headroom: take it as the most there can be.
      const int32_t safePeak = peak > 0 ? peak : 1;
      int steps = static_cast<int>(2.0f * Log10(32767.0f / static_cast<float>(safePeak)));
      if (steps < 1) steps = 1;
      InputRange = static_cast<int16_t>(InputRange - steps < -4 ? -4 : InputRange - steps);
      ApplyRange(padded);
      ++rangeChanges;
      continue;
    }
    break;
  }
  if (peak > kOverloadPeak && ShowOverloadHook) ShowOverloadHook();
}

float SweepRangeGain(int16_t range, bool padded) {
  if (range < -4) range = -4;
  if (range > 3) range = 3;
  if (!padded || range >= 1) return InputRangeGains[range + 4];
  // With the attenuator always in, the pad's loss rides on the gain of the unpadded setting.
  if (range == 0) return InputRangeGains[1] * InputRangeGains[7];
  return InputRangeGains[0] * InputRangeGains[7];
}

float PlayedFrequency(uint16_t sampleRate, float frequency) {
  const PeriodLayout layout = SinePeriodLayout(sampleRate, frequency);
  return static_cast<float>(static_cast<double>(sampleRate) * layout.periods / layout.samples);
}

float SweepGridStart(float startHz, float ratio) {
  float f = 10.0f;
  do {
    f = f * ratio;
  } while (!(f > startHz) && std::isfinite(f));
  return f / ratio;
}

bool SweepGridGoesOn(float nextHz, float stopHz, float ratio, int measured) {
  return nextHz - stopHz * ratio < 0.0f && nextHz <= 20000.0f && measured < kCurvePoints - 1;
}

int SweepGridPoints(float startHz, float stopHz, float ratio) {
  if (!(ratio > 1.0f)) return 0;
  int n = 0;
  float f = SweepGridStart(startHz, ratio);
  do {
    ++n;
    f = f * ratio;
  } while (SweepGridGoesOn(f, stopHz, ratio, n));
  return n;
}

void SweepSine(float startHz, float stopHz, float ratio, CurvePoint* points, uint8_t mode,
               uint8_t autoRange, uint8_t padded, uint8_t settlePeriods) {
  const SineServiceHooks& services = Services();
  services.f1Service();
  std::memset(points, 0, sizeof(ImpedanceCurve));
  services.sweepPrepare();
  // Every point divides by the gain of the ladder asked for, so the board must stand on it from
  // the first point: a range left on the other ladder (by a padded sweep of channel B, or set for
  // another channel) would read that ladder's gain until auto-ranging moved.
  if (!InputRangeApplied(InputRange, padded != 0)) ApplyRange(padded != 0);
  if (mode == kTransferChannelA) SweepSignal[1] = {};
  SweepSignalReport& report = SweepSignal[mode == kTransferChannelB ? 1 : 0];
  report = {};

  // A ratio of 1 or less would never leave the first frequency.
  if (!(ratio > 1.0f)) return;
  float f = SweepGridStart(startHz, ratio);

  uint16_t key = 0;
  int i = 0;
  do {
    SweepFrequency = f;
    if (SweepStepHook) SweepStepHook(points, i, false);
    services.stepPrepare();
    MeasureSinePoint(autoRange, padded, settlePeriods, mode);
    // The point takes the frequency that was played: a reactance read at the grid frequency
    // would be off by as much as 0.1 %. The analysis keeps the grid frequency, under which the
    // calibration recorded what it measured at that same played frequency.
    const float played = PlayedFrequency(SineSampleRate, f);
    if (SineCaptureSilent && report.silentPoints++ == 0) report.firstSilentHz = f;
    if (const char* fault = PointFault(mode)) {
      StopReport(report, i, f, fault);
      break;
    }
    services.stepAnalyse();
    float g = SweepRangeGain(InputRange, padded != 0);
    if (!(g > 0.0f)) g = 1.0f;  // a damaged lev.cal must not put infinities into the curve
    points[i].Re = SineResult.re / g;
    points[i].Im = SineResult.im / g;
    points[i].Frequency = played;
    if (SweepStepHook) SweepStepHook(points, i, true);
    ++i;
    f = f * ratio;
    key = 0;
    if (platform::BiosKeyAvailable(&key)) key = platform::BiosReadKey();
  } while (key != platform::kKeyEsc && SweepGridGoesOn(f, stopHz, ratio, i));
  for (; i < kCurvePoints; ++i) points[i].Frequency = 0.0f;
}

const SweepSignalReport* SweepStopReport() {
  for (const SweepSignalReport& r : SweepSignal)
    if (r.stopped) return &r;
  return nullptr;
}

void RefuseSweep(const char* cause) {
  SweepSignal[0] = {};
  SweepSignal[1] = {};
  StopReport(SweepSignal[0], 0, 0.0f, cause);
}

void CutCurveAtSweepStop(CurvePoint* curve) {
  int end = kCurvePoints;
  for (const SweepSignalReport& r : SweepSignal)
    if (r.stopped && r.stopIndex < end) end = r.stopIndex;
  for (int i = end; i < kCurvePoints; ++i) curve[i] = {};
}

float ResolutionStepRatio(uint8_t resolution) {
  static const float kExponents[] = {0.1f, 0.05f, 0.025f, 0.0125f, 0.00625f};
  if (resolution > 4) resolution = 4;
  return Power(10.0f, kExponents[resolution]);
}
