/*
 * Captures both inputs as one sweep cut at its trigger, measures that sweep, and stores it as a
 * binary file or as text. CaptureScope scales the samples to volts and lets FindTrigger choose
 * where the sweep begins; TracePeriod and TraceAmplitude then work on the trace it returns. A
 * trace carries its own sample rate, so sample i lies i / sampleRate seconds after its start.
 * SaveScopeFile and LoadScopeFile have to keep the same order and width of fields, as the format
 * has no field names.
 */
#include "measurements/scope/oscilloscope.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "board/board_registers.h"
#include "board/sine_engine.h"
#include "modules/files/file_kit.h"
#include "modules/generator/generator_service.h"
#include "platform/dos.h"

const float kScopeTimeSteps[] = {0.00005f, 0.0001f, 0.0002f, 0.0005f, 0.001f,
                                 0.002f,   0.005f,  0.01f,   0.02f,   0.05f};
const int kScopeTimeStepCount = sizeof kScopeTimeSteps / sizeof kScopeTimeSteps[0];
const float kScopeVoltSteps[] = {0.001f, 0.002f, 0.005f, 0.01f, 0.02f, 0.05f,
                                 0.1f,   0.2f,   0.5f,   1.0f,  2.0f,  5.0f};
const int kScopeVoltStepCount = sizeof kScopeVoltSteps / sizeof kScopeVoltSteps[0];

namespace {
// Bounds the samples per channel both in a capture and in a loaded file.
constexpr int32_t kMaxFrames = 16000;
}

// One side of the test is strict and the other is not, so a sample exactly on the level counts
// once: for a rising level 0, the samples -0.2, 0, 0.3 trigger at index 1 only. A signal resting
// on the level does not trigger. The search starts at 1 at the earliest because it looks at the
// sample before.
int32_t FindTrigger(const std::vector<float>& v, float level, bool rising, int32_t from) {
  for (int32_t i = std::max<int32_t>(1, from); i < static_cast<int32_t>(v.size()); ++i) {
    const bool crossed =
        rising ? (v[i - 1] < level && v[i] >= level) : (v[i - 1] > level && v[i] <= level);
    if (crossed) return i;
  }
  return -1;
}

ScopeTrace CaptureScope(const ScopeSettings& settings) {
  ScopeTrace t;
  t.sampleRate = SineSampleRate;
  // Sample intervals across the ten divisions. At a rate of 50000 Hz, 0.0002 s per division would
  // make 100, and 202 samples would be captured.
  const int32_t screen = static_cast<int32_t>(
      std::lround(settings.secondsPerDivision * kScopeDivisionsX * double(SineSampleRate)));
  // Room for a whole screen after a trigger that may come as late as one screen in.
  const int32_t frames = std::min(kMaxFrames, 2 * screen + 2);
  const bool generator = settings.generatorHz > 0;
  // Started only when this tone is not already playing; otherwise each sweep of a live run would
  // restart the generator and wait for it to settle.
  if (generator && !GeneratorPlaysSine(SineSampleRate, settings.generatorHz)) {
    StartGeneratorSine(SineSampleRate, settings.generatorHz, SineFit::ShortPass);
    SettleGenerator();
  }
  std::vector<int16_t> a, b;
  CaptureBoth(frames, false, a, b);
  const float scale = VoltsPerCode();
  for (int c = 0; c < 2; ++c) t.volts[c].resize(static_cast<size_t>(frames));
  for (int32_t i = 0; i < frames; ++i) {
    t.volts[0][i] = a[i] * scale;
    t.volts[1][i] = b[i] * scale;
  }
  // The mask keeps the index at 0 or 1, since a loaded file can put any byte in triggerChannel.
  const int32_t at = FindTrigger(t.volts[settings.triggerChannel & 1], settings.triggerVolts,
                                 settings.risingSlope);
  t.triggered = at >= 0;
  const int32_t start = t.triggered ? at : 0;
  for (int c = 0; c < 2; ++c) {
    // Both channels lose the same number of samples, so they stay aligned in time.
    t.volts[c].erase(t.volts[c].begin(), t.volts[c].begin() + start);
    // One sample more than the intervals, so the trace reaches the right edge: 100 intervals need
    // 101 samples.
    if (static_cast<int32_t>(t.volts[c].size()) > screen + 1) t.volts[c].resize(screen + 1);
  }
  return t;
}

// Collects the crossings as fractional sample positions. Going from -0.1 at sample 4 to 0.3 at
// sample 5, level 0 is crossed at 4.25. The strict test on one side means the two samples differ,
// so the division is never by zero.
float TracePeriod(const ScopeTrace& t, const ScopeSettings& settings) {
  const std::vector<float>& v = t.volts[settings.triggerChannel & 1];
  std::vector<double> crossings;
  for (int32_t i = 1; i < static_cast<int32_t>(v.size()); ++i) {
    const bool crossed = settings.risingSlope
                             ? (v[i - 1] < settings.triggerVolts && v[i] >= settings.triggerVolts)
                             : (v[i - 1] > settings.triggerVolts && v[i] <= settings.triggerVolts);
    // Where between the two samples the level lies, for a period finer than a sample.
    if (crossed)
      crossings.push_back(i - 1 + (settings.triggerVolts - v[i - 1]) / (v[i] - v[i - 1]));
  }
  if (crossings.size() < 2 || t.sampleRate == 0) return 0.0f;
  // n crossings span n - 1 periods: 4.25, 54.25 and 104.25 at 50000 Hz give 100 / 2 / 50000 =
  // 0.001 s.
  return static_cast<float>((crossings.back() - crossings.front()) / (crossings.size() - 1) /
                            t.sampleRate);
}

// Half the distance between the extremes, so a DC offset does not count; the settings are not
// used.
float TraceAmplitude(const ScopeTrace& t, int channel, const ScopeSettings&) {
  const std::vector<float>& v = t.volts[channel & 1];
  if (v.empty()) return 0.0f;
  const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
  return (*hi - *lo) / 2.0f;
}

namespace {
constexpr char kScopeMagic[8] = {'V', 'A', 'R', 'O', 'S', 'C', 'P', 0x1A};
constexpr uint16_t kScopeVersion = 1;
}  // namespace

bool SaveScopeFile(const char* dosName, const ScopeSettings& s, const ScopeTrace& t) {
  ByteWriter out = StartModuleFile(kScopeMagic, kScopeVersion);
  out.F32(s.voltsPerDivision[0]);
  out.F32(s.voltsPerDivision[1]);
  out.F32(s.secondsPerDivision);
  out.U8(s.triggerChannel);
  out.U8(s.risingSlope ? 1 : 0);
  out.F32(s.triggerVolts);
  out.U8(s.singleShot ? 1 : 0);
  out.F32(s.generatorHz);
  out.U16(t.sampleRate);
  out.U8(t.triggered ? 1 : 0);
  out.F32(t.cursorSec[0]);
  out.F32(t.cursorSec[1]);
  // Channel A's length is the count for both channels; the loop below cuts B to it or fills it up
  // with zeros, as the reader expects two blocks of equal length.
  out.I32(static_cast<int32_t>(t.volts[0].size()));
  for (int c = 0; c < 2; ++c)
    for (size_t i = 0; i < t.volts[0].size(); ++i)
      out.F32(i < t.volts[c].size() ? t.volts[c][i] : 0.0f);
  return WriteModuleFile(dosName, out);
}

bool LoadScopeFile(const char* dosName, ScopeSettings& s, ScopeTrace& t, std::string& why) {
  std::vector<uint8_t> bytes;
  size_t at = 0;
  if (!OpenModuleFile(dosName, kScopeMagic, kScopeVersion, "an oscilloscope file", bytes, at, why))
    return false;
  ByteReader in(bytes, at);
  // Everything is read into local copies and handed over at the end, so a damaged or short file
  // leaves the caller's settings and trace as they were.
  ScopeSettings ss;
  ScopeTrace tt;
  uint8_t rising = 0, single = 0, triggered = 0;
  int32_t count = 0;
  // The reads run in file order and stop at the first that fails. The count is checked here,
  // before it sizes the vectors.
  if (!(in.F32(ss.voltsPerDivision[0]) && in.F32(ss.voltsPerDivision[1]) &&
        in.F32(ss.secondsPerDivision) && in.U8(ss.triggerChannel) && in.U8(rising) &&
        in.F32(ss.triggerVolts) && in.U8(single) && in.F32(ss.generatorHz) &&
        in.U16(tt.sampleRate) && in.U8(triggered) && in.F32(tt.cursorSec[0]) &&
        in.F32(tt.cursorSec[1]) && in.I32(count)) ||
      count < 0 || count > kMaxFrames) {
    why = "is damaged";
    return false;
  }
  for (int c = 0; c < 2; ++c) {
    tt.volts[c].resize(static_cast<size_t>(count));
    for (float& v : tt.volts[c])
      if (!in.F32(v)) {
        why = "is short";
        return false;
      }
  }
  ss.risingSlope = rising != 0;
  ss.singleShot = single != 0;
  tt.triggered = triggered != 0;
  s = ss;
  t = std::move(tt);
  return true;
}

std::string ScopeText(const ScopeSettings& s, const ScopeTrace& t) {
  std::string text;
  char line[96];
  std::snprintf(
      line, sizeof line, "* VARO oscilloscope, %u Hz, %g s/div, A %g V/div, B %g V/div\r\n",
      unsigned(t.sampleRate), s.secondsPerDivision, s.voltsPerDivision[0], s.voltsPerDivision[1]);
  text += line;
  text += "* s A(V) B(V)\r\n";
  for (size_t i = 0; i < t.volts[0].size(); ++i) {
    // Without a sample rate the time column is 0 instead of a division by zero, and a B value that
    // is not there is written as 0.
    std::snprintf(line, sizeof line, "%.7f %.6f %.6f\r\n",
                  t.sampleRate ? double(i) / t.sampleRate : 0.0, t.volts[0][i],
                  i < t.volts[1].size() ? t.volts[1][i] : 0.0f);
    text += line;
  }
  return text;
}
