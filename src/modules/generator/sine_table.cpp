#include "modules/generator/sine_table.h"

#include <cmath>
#include <numbers>
#include <vector>

#include "board/analog_contract.h"
#include "board/sine_engine.h"

namespace {

std::vector<int16_t>& Table() {
  static std::vector<int16_t> table;
  return table;
}

std::vector<int16_t>& CaptureBlock() {
  static std::vector<int16_t> block;
  return block;
}

// The capture starts at the playback-period interrupt, which comes with the last sample of a
// pass; the frame taken at that instant is the stale one the capture drops, so the first stored
// frame sounds with play sample 0 and the kept block starts after the lead frames.
constexpr int32_t kFramesBeforeKept = kSineLeadFrames;

}  // namespace

void FillSineWaveTable() {
  std::vector<int16_t>& table = Table();
  if (table.empty()) {
    table.resize(kSineTableLength);
    for (int32_t i = 0; i < kSineTableLength; ++i) {
      const double phase = 2.0 * std::numbers::pi * i / kSineTableLength;
      table[i] = static_cast<int16_t>(std::lrint(kSineTableAmplitude * std::sin(phase)));
    }
  }
  SineWaveTable = table.data();
  std::vector<int16_t>& block = CaptureBlock();
  if (block.empty()) block.resize(kMaxSineSampleCount);
  SinePeriodBuffer = block.data();
}

int32_t SineTableIndex(int32_t phase) {
  return phase & (kSineTableLength - 1);
}

int32_t SineCaptureOffset() {
  return kFramesBeforeKept;
}

ComplexValue SineNominalAmplitude() {
  const int32_t n = SineSampleCount;
  const int32_t k = SinePeriodCount;
  if (n <= 0 || k <= 0 || SinePeriodBuffer == nullptr) return {0.0f, 0.0f};
  // Sample i was taken while play sample (i + offset - latency) sounded; reference the phase to
  // the generator's sine at that sample, whole periods being invisible.
  const int64_t shift = ((SineCaptureOffset() - kCodecLatencySamples) % n + n) % n;
  // k whole periods in n samples: the reference advances by one fixed step per sample, and
  // wrapping at the end of the buffer is a whole number of turns.
  const double step = 2.0 * std::numbers::pi * k / n;
  const double stepCos = std::cos(step), stepSin = std::sin(step);
  double refCos = std::cos(step * static_cast<double>(shift));
  double refSin = std::sin(step * static_cast<double>(shift));
  double sinSum = 0.0, cosSum = 0.0;
  for (int32_t i = 0; i < n; ++i) {
    const double y = SinePeriodBuffer[i];
    sinSum += y * refSin;
    cosSum += y * refCos;
    const double nextCos = refCos * stepCos - refSin * stepSin;
    refSin = refSin * stepCos + refCos * stepSin;
    refCos = nextCos;
  }
  // A sine of amplitude a at phase theta + phi correlates to (a cos phi, a sin phi) x n / 2.
  const double fullScale = kSineTableAmplitude * (kDacFullScaleVolts / kAdcFullScaleVolts) *
                           static_cast<double>(n) / 2.0;
  return {static_cast<float>(sinSum / fullScale), static_cast<float>(cosSum / fullScale)};
}

void SweepPrepare() {
  FillSineWaveTable();
}

void SineStepPrepare() {
  if (SineWaveTable == nullptr || SinePeriodBuffer == nullptr) FillSineWaveTable();
}
