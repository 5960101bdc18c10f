/*
 * Plays a loop out of the play buffer and reads captured frames back out of the record buffer.
 * StartGeneratorSine chooses a loop of whole periods, writes it, starts playback and notes the
 * request, which GeneratorPlaysSine compares later. Captures run through ReadSamples and then
 * CopyFrames, which skips the lead frames. Sines and captured blocks share one play buffer, so
 * starting one overwrites the other's samples. The last two functions turn codes and the output
 * level into volts.
 */
#include "modules/generator/generator_service.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "board/board_registers.h"
#include "board/level_calibration.h"
#include "board/playback.h"
#include "board/sample_buffers.h"
#include "board/sample_transfer.h"
#include "board/sine_engine.h"
#include "dsp/mls.h"
#include "machine/memory.h"
#include "modules/generator/sine_table.h"

float GeneratorPlayedHz = 0.0f;

namespace {

// A sample takes two bytes, so the longest loop is half the buffer's size in bytes.
constexpr int32_t kMaxLoopSamples = static_cast<int32_t>(kSampleBufferBytes / 2);
// The converters settle on the first frames of a capture; they are captured and dropped.
constexpr int32_t kLeadFrames = kSineLeadFrames;
constexpr int kSettlePasses = 4;
constexpr int kMlsSettlePeriods = 3;
// The codec's nominal scales: 16384 codes per volt at an input gain of 1, and 32768 codes per
// volt of open generator on attenuator step 8.
constexpr float kCodesPerVoltIn = 16384.0f;
constexpr float kCodesPerVoltOut = 32768.0f;

// The sine StartGeneratorSine started last, as it was asked for.
struct AskedSine {
  uint16_t rate = 0;
  float frequency = 0.0f;
};
AskedSine& Asked() {
  static AskedSine asked;
  return asked;
}

SineLoop FitLoop(uint16_t sampleRate, float frequency, SineFit fit) {
  if (fit == SineFit::Closest) return GeneratorLoop(sampleRate, frequency);
  const PeriodLayout layout = SinePeriodLayout(sampleRate, frequency);
  return {layout.samples, layout.periods};
}

// The loop from the sine table at the present fine factor, into the play buffer.
void BuildSineLoop(const SineLoop& loop) {
  uint8_t* play = machine::TheMemory().At(PlayBuffer);
  // Table units to advance per sample: 4 periods in 512 samples give 128. The phase is computed
  // afresh from j for each sample, so rounding errors do not add up over the loop, and
  // SineTableIndex wraps it after each period.
  const double unitsPerSample = double(kSineTableLength) * loop.periods / loop.samples;
  const float fine = OutputFineFactor;
  for (int32_t j = 0; j < loop.samples; ++j) {
    const auto phase = static_cast<int32_t>(std::lrint(double(j) * unitsPerSample));
    int16_t s = SineWaveTable[SineTableIndex(phase)];
    // Only factors below 1 are applied, so a scaled sample cannot leave the 16-bit range.
    if (fine < 1.0f) s = static_cast<int16_t>(std::lrint(s * fine));
    std::memcpy(play + 2 * j, &s, 2);
  }
}

// stride is the bytes per frame and offset picks the input within it. out must already hold count
// elements, as they are written by index.
void CopyFrames(int32_t count, int stride, int offset, std::vector<int16_t>& out) {
  const uint8_t* record = machine::TheMemory().At(RecordBuffer);
  for (int32_t i = 0; i < count; ++i)
    std::memcpy(&out[i], record + stride * (i + kLeadFrames) + offset, 2);
}

}  // namespace

// Tries each number of periods k with the nearest whole number of samples n and keeps the pair
// with the smallest error. At 44100 and 1000 Hz, k = 1 gives 44 samples and 1002.3 Hz, while k =
// 10 gives 441 samples and exactly 1000 Hz.
SineLoop GeneratorLoop(uint16_t sampleRate, float frequency) {
  const double rate = sampleRate;
  const double f = frequency;
  // One period over the whole buffer is the lowest frequency a loop can have. It remains the
  // answer when the asked frequency is lower still, or 0: maxPeriods is then 0 and the division by
  // f is never reached.
  SineLoop best{kMaxLoopSamples, 1};
  double bestError = std::abs(rate / kMaxLoopSamples - f);
  const auto maxPeriods = static_cast<int32_t>(kMaxLoopSamples * f / rate);
  for (int32_t k = 1; k <= maxPeriods; ++k) {
    const auto n = static_cast<int32_t>(std::lrint(k * rate / f));
    if (n < 2 || n > kMaxLoopSamples) continue;
    const double error = std::abs(k * rate / n - f);
    // Strictly smaller, so among equal errors the shortest loop wins.
    if (error < bestError) {
      best = {n, k};
      bestError = error;
    }
  }
  return best;
}

float StartGeneratorSine(uint16_t sampleRate, float frequency, SineFit fit) {
  if (NoBoard) return 0.0f;
  // Playback stops before the rate and the buffer change under it.
  if (GeneratorRunning) StopPlayback();
  SetSampleRate(sampleRate);
  // BuildSineLoop reads SineWaveTable, so the table has to be in place first.
  FillSineWaveTable();
  const SineLoop loop = FitLoop(sampleRate, frequency, fit);
  BuildSineLoop(loop);
  StartPlayback(loop.samples);
  Asked() = {sampleRate, frequency};
  GeneratorPlayedHz =
      static_cast<float>(static_cast<double>(loop.periods) * sampleRate / loop.samples);
  return GeneratorPlayedHz;
}

bool GeneratorPlaysSine(uint16_t sampleRate, float frequency) {
  // Comparing floats for equality works because Asked() keeps the frequency as it was passed in,
  // not the one played, which can differ slightly.
  return GeneratorRunning && Asked().rate == sampleRate && Asked().frequency == frequency;
}

void SettleGenerator() {
  for (int pass = 0; pass < kSettlePasses; ++pass) WaitPlaybackPeriod();
}

void StopGeneratorSine() {
  if (!GeneratorRunning) return;
  // Silence in the buffer first, so the output ends on zeros at the end of the pass rather than
  // on a cut of the DMA.
  std::memset(machine::TheMemory().At(PlayBuffer), 0, 2 * size_t(GeneratorSampleCount));
  WaitPlaybackPeriod();
  StopPlayback();
}

void ModuleF1Service() {
  StopPlayback();
}

void CaptureMlsPeriod(const std::vector<uint8_t>& bits, int16_t amplitude, uint8_t channel,
                      std::vector<int16_t>& period) {
  std::vector<int16_t> block(kMlsLength);
  for (int i = 0; i < kMlsLength; ++i)
    block[size_t(i)] = bits[size_t(i)] ? static_cast<int16_t>(-amplitude) : amplitude;
  CapturePlayedPeriod(block, channel, kMlsSettlePeriods, period);
}

void CapturePlayedPeriod(const std::vector<int16_t>& block, uint8_t channel, int settlePeriods,
                         std::vector<int16_t>& period) {
  const int32_t n = static_cast<int32_t>(block.size());
  std::memcpy(machine::TheMemory().At(PlayBuffer), block.data(), 2 * block.size());
  StartPlayback(n);
  for (int pass = 0; pass < settlePeriods; ++pass) WaitPlaybackPeriod();
  ReadSamples(static_cast<uint16_t>(n + kLeadFrames), RecordPage, 0, 0, 1, channel);
  StopPlayback();
  period.resize(block.size());
  CopyFrames(n, 2, 0, period);
}

void CaptureChannel(int32_t count, uint8_t mode, bool sync, std::vector<int16_t>& out) {
  // Sizes out for CopyFrames and leaves a block of zeros when there is no board.
  out.assign(static_cast<size_t>(count), 0);
  if (NoBoard) return;
  ReadSamples(static_cast<uint16_t>(count + kLeadFrames - 1), RecordPage, 0, 0, sync ? 1 : 0, mode);
  if (!GeneratorRunning) CalibrateBoard();
  CopyFrames(count, 2, 0, out);
}

void CaptureBoth(int32_t count, bool sync, std::vector<int16_t>& a, std::vector<int16_t>& b) {
  a.assign(static_cast<size_t>(count), 0);
  b.assign(static_cast<size_t>(count), 0);
  if (NoBoard) return;
  ReadSamples(static_cast<uint16_t>(count + kLeadFrames - 1), RecordPage, 0, 0, sync ? 1 : 0,
              kTransferBoth);
  // With both inputs a frame is four bytes: A in the first two, B in the next two.
  CopyFrames(count, 4, 0, a);
  CopyFrames(count, 4, 2, b);
}

float VoltsPerCode() {
  // A gain of 1 makes a code about 61 microvolts; a gain of 2 halves that.
  return 1.0f / (kCodesPerVoltIn * SweepRangeGain(InputRange, false));
}

float GeneratorPeakVolts() {
  // The level as the output setting reaches it: the loudest step bounds it.
  const float a = std::min(std::pow(10.0f, OutputLevelDb / 20.0f), OutputStepGains[0]);
  return kSineTableAmplitude / kCodesPerVoltOut * a;
}
