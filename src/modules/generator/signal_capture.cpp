#include "modules/generator/signal_capture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "board/board_registers.h"
#include "board/dma.h"
#include "board/level_calibration.h"
#include "board/sample_buffers.h"
#include "board/sample_transfer.h"
#include "board/sine_engine.h"
#include "machine/memory.h"
#include "modules/sine_services.h"

namespace {

constexpr uint8_t kGeneratorDma = 3;
// The converters settle on the first frames of a capture; they are captured and dropped.
constexpr int32_t kLeadFrames = 50;
// The codec's nominal scales: 16384 codes per volt at an input gain of 1, and 32768 codes per
// volt of open generator on attenuator step 8.
constexpr float kCodesPerVoltIn = 16384.0f;
constexpr float kCodesPerVoltOut = 32768.0f;

bool playing = false;
int32_t playingSamples = 0;

}  // namespace

float StartGeneratorSine(float hz) {
  if (NoBoard) return hz;
  if (playing) StopGeneratorSine();
  FillSineWaveTable();
  const PeriodLayout layout = SinePeriodLayout(SineSampleRate, hz);
  uint8_t* play = machine::TheMemory().At(PlayBuffer);
  const double unitsPerSample = double(kSineTableLength) * layout.periods / layout.samples;
  for (int32_t j = 0; j < layout.samples; ++j) {
    const int32_t phase = static_cast<int32_t>(std::lrint(double(j) * unitsPerSample));
    int16_t s = SineWaveTable[SineTableIndex(phase)];
    if (OutputFineFactor < 1.0f) s = static_cast<int16_t>(std::lrint(s * OutputFineFactor));
    std::memcpy(play + 2 * j, &s, 2);
  }
  const uint16_t lastByte = static_cast<uint16_t>(2 * layout.samples - 1);
  DmaSetMode(kGeneratorDma, 0x58);
  DmaSetPage(kGeneratorDma, PlayPage);
  DmaSetAddress(kGeneratorDma, 0, 0);
  DmaSetCount(kGeneratorDma, static_cast<uint8_t>(lastByte & 0xFF),
              static_cast<uint8_t>(lastByte >> 8));
  SetPlaybackCount(static_cast<uint16_t>(layout.samples - 1));
  DmaUnmask(kGeneratorDma);
  playing = true;
  playingSamples = layout.samples;
  // The network on the output settles on a few passes before anything is read.
  for (int pass = 0; pass < 4; ++pass) WaitPlaybackPeriod();
  return static_cast<float>(double(SineSampleRate) * layout.periods / layout.samples);
}

void StopGeneratorSine() {
  if (!playing) return;
  // Silence in the buffer first, so the output ends on zeros rather than a cut.
  std::memset(machine::TheMemory().At(PlayBuffer), 0, static_cast<size_t>(2 * playingSamples));
  WaitPlaybackPeriod();
  DmaMask(kGeneratorDma);
  DmaSetMode(kGeneratorDma, 0);
  playing = false;
}

bool GeneratorSinePlaying() {
  return playing;
}

void CaptureChannel(int32_t count, uint8_t mode, bool sync, std::vector<int16_t>& out) {
  out.assign(static_cast<size_t>(count), 0);
  if (NoBoard) return;
  ReadSamples(static_cast<uint16_t>(count + kLeadFrames - 1), RecordPage, 0, 0, sync ? 1 : 0, mode);
  if (!playing) CalibrateBoard();
  const uint8_t* record = machine::TheMemory().At(RecordBuffer);
  for (int32_t i = 0; i < count; ++i) std::memcpy(&out[i], record + 2 * (i + kLeadFrames), 2);
}

void CaptureBoth(int32_t count, bool sync, std::vector<int16_t>& a, std::vector<int16_t>& b) {
  a.assign(static_cast<size_t>(count), 0);
  b.assign(static_cast<size_t>(count), 0);
  if (NoBoard) return;
  ReadSamples(static_cast<uint16_t>(count + kLeadFrames - 1), RecordPage, 0, 0, sync ? 1 : 0,
              kTransferBoth);
  const uint8_t* record = machine::TheMemory().At(RecordBuffer);
  for (int32_t i = 0; i < count; ++i) {
    std::memcpy(&a[i], record + 4 * (i + kLeadFrames), 2);
    std::memcpy(&b[i], record + 4 * (i + kLeadFrames) + 2, 2);
  }
}

float VoltsPerCode() {
  return 1.0f / (kCodesPerVoltIn * SweepRangeGain(InputRange, false));
}

float GeneratorPeakVolts() {
  // The level as the output setting reaches it: the loudest step bounds it.
  const float a = std::min(std::pow(10.0f, OutputLevelDb / 20.0f), OutputStepGains[0]);
  return kSineTableAmplitude / kCodesPerVoltOut * a;
}
