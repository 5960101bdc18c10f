#include "modules/mls/mls_measurement.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>

#include "board/board_registers.h"
#include "board/dma.h"
#include "board/level_calibration.h"
#include "board/sample_buffers.h"
#include "board/sample_transfer.h"
#include "board/sine_engine.h"
#include "dsp/mls_sequence.h"
#include "machine/memory.h"
#include "modules/calibration/calibration_files.h"
#include "platform/dos.h"
#include "state/mic_calibration.h"

MlsResult LastMlsResult;
bool LastMlsValid = false;

namespace {

using Complex = std::complex<double>;
constexpr double kPi = 3.14159265358979323846;
constexpr float kTaperMs = kGateRiseMs;
constexpr int16_t kFullScale = 32767;

int ReadThroughDos(void*, const char* name, void* buffer, size_t bytes) {
  const int handle = dos::Open(name, dos::OpenMode::Read);
  if (handle < 0) return -1;
  const int count = dos::Read(handle, buffer, static_cast<uint32_t>(bytes));
  dos::Close(handle);
  return count;
}

bool PermutationFilesPresent() {
  char first[11], second[11];
  MlsPermutationName(1, kMlsOrder, first);
  MlsPermutationName(2, kMlsOrder, second);
  return dos::FileExists(first) && dos::FileExists(second);
}

// "mls1.cal" for one channel: its impulse with the transform's common offset taken off.
bool LoopbackImpulse(int channel, uint16_t sampleRate, std::vector<double>& impulse,
                     MlsOutcome& why) {
  std::vector<uint8_t> bytes;
  MlsCalibration file;
  if (!dos::ReadFile("mls1.cal", bytes) ||
      DecodeMlsCalibration(bytes, file) != CalibrationFileStatus::Ok) {
    why = MlsOutcome::NoCalibration;
    return false;
  }
  if (file.sampleRate != sampleRate) {
    why = MlsOutcome::OtherRate;
    return false;
  }
  impulse.resize(file.records.size());
  for (size_t t = 0; t < file.records.size(); ++t) impulse[t] = file.records[t].response[channel];
  // Every tap carries -(sum h) / 16384 and the converter's offset; the last quarter holds
  // nothing else once the loopback has settled.
  const size_t from = impulse.size() * 3 / 4;
  double mean = 0.0;
  for (size_t t = from; t < impulse.size(); ++t) mean += impulse[t];
  mean /= static_cast<double>(impulse.size() - from);
  for (double& v : impulse) v -= mean;
  return true;
}

// sum x[t] e^{-j w t} over [first, last), with the weights; x is one period of n taps, so a
// t outside 0 .. n - 1 is taken modulo n. By a rotating phasor.
Complex Dft(const double* x, const float* weight, int n, int first, int last,
            double cyclesPerSample) {
  const double w = 2.0 * kPi * cyclesPerSample;
  const Complex step = std::polar(1.0, -w);
  Complex phasor = std::polar(1.0, -w * first);
  Complex sum = 0.0;
  for (int t = first; t < last; ++t) {
    const int i = ((t % n) + n) % n;
    const double v = weight ? x[i] * weight[i] : x[i];
    sum += v * phasor;
    phasor *= step;
    if (((t - first) & 1023) == 1023) phasor /= std::abs(phasor);  // keep it on the circle
  }
  return sum;
}

// The loopback over one period, from a little before its own time 0 so that the precursor of
// its (fractionally delayed) impulse is counted where the measured one's is.
Complex LoopbackDft(const std::vector<double>& cal, int preTaps, double cyclesPerSample) {
  const int n = static_cast<int>(cal.size());
  return Dft(cal.data(), nullptr, n, -preTaps, n - preTaps, cyclesPerSample);
}

// The microphone's response at hz from "mic.cal" (Hz, dB, degrees), interpolated in log
// frequency and held at the ends; 1 without a table.
Complex MicResponse(double hz) {
  int rows = 0;
  while (rows < MicCalCount && MicCalTable[rows + 1][0] > 0.0f) ++rows;
  if (rows == 0) return 1.0;
  auto at = [](int row) {
    return std::polar(std::pow(10.0, MicCalTable[row][1] / 20.0),
                      MicCalTable[row][2] * kPi / 180.0);
  };
  if (hz <= MicCalTable[1][0]) return at(1);
  if (hz >= MicCalTable[rows][0]) return at(rows);
  int r = 1;
  while (r < rows && MicCalTable[r + 1][0] < hz) ++r;
  const double f0 = MicCalTable[r][0], f1 = MicCalTable[r + 1][0];
  const double u = std::log(hz / f0) / std::log(f1 / f0);
  const double db = MicCalTable[r][1] + u * (MicCalTable[r + 1][1] - MicCalTable[r][1]);
  const double deg = MicCalTable[r][2] + u * (MicCalTable[r + 1][2] - MicCalTable[r][2]);
  return std::polar(std::pow(10.0, db / 20.0), deg * kPi / 180.0);
}

}  // namespace

int MsToTaps(float ms, uint16_t rate) {
  return static_cast<int>(std::lrint(ms * 1e-3 * rate));
}

namespace {

// The taps the gate opens on, first (maybe negative: the end of the period) to last, and their
// weights by tap index.
struct Gate {
  int first, last;
  std::vector<float> weight;
};
Gate GateFor(const MlsResult& r, float startMs, float riseMs = kTaperMs) {
  Gate g;
  // One period is L taps; tap L only repeats tap L - 1, so the period wraps at L.
  g.first = std::max(-kMlsLength / 2, MsToTaps(startMs - riseMs, r.sampleRate) - 1);
  g.last = std::min(kMlsLength + g.first, MsToTaps(r.gateEndMs, r.sampleRate) + 1);
  g.weight.assign(kImpulseLength, 0.0f);
  for (int t = g.first; t < g.last; ++t)
    g.weight[t < 0 ? t + kMlsLength : t] =
        GateWeight(t, r.sampleRate, startMs, r.gateEndMs, riseMs);
  return g;
}

int PeakOf(const std::vector<int16_t>& period) {
  int peak = 0;
  for (int16_t v : period) peak = std::max(peak, std::abs(static_cast<int>(v)));
  return peak;
}

}  // namespace

void MlsOutcomeText(MlsOutcome outcome, const char*& line1, const char*& line2) {
  switch (outcome) {
    case MlsOutcome::Ok:
      line1 = "Measurement done.", line2 = "";
      return;
    case MlsOutcome::NoBoard:
      line1 = "Hardware is not present!", line2 = "The MLS cannot be measured.";
      return;
    case MlsOutcome::NoPermutationFiles:
      line1 = "P1_14.MLS or P2_14.MLS is missing", line2 = "from the program directory.";
      return;
    case MlsOutcome::BadPermutationFiles:
      line1 = "P1_14.MLS or P2_14.MLS is damaged:", line2 = "make them again.";
      return;
    case MlsOutcome::NoCalibration:
      line1 = "MLS calibration file is missing", line2 = "please perform calibration";
      return;
    case MlsOutcome::OtherRate:
      line1 = "mls1.cal was measured at another", line2 = "sampling rate: calibrate again.";
      return;
    case MlsOutcome::Overload:
      line1 = "Input overload on every range:", line2 = "lower the generator level.";
      return;
  }
  line1 = line2 = "";
}

void CaptureMlsPeriod(const std::vector<uint8_t>& bits, int16_t amplitude, uint8_t channel,
                      std::vector<int16_t>& period) {
  uint8_t* play = machine::TheMemory().At(PlayBuffer);
  for (int i = 0; i < kMlsLength; ++i) {
    const int16_t s = bits[i] ? static_cast<int16_t>(-amplitude) : amplitude;
    std::memcpy(play + 2 * i, &s, 2);
  }
  const uint16_t lastByte = static_cast<uint16_t>(2 * kMlsLength - 1);
  DmaSetMode(3, 0x58);
  DmaSetPage(3, PlayPage);
  DmaSetAddress(3, 0, 0);
  DmaSetCount(3, static_cast<uint8_t>(lastByte & 0xFF), static_cast<uint8_t>(lastByte >> 8));
  SetPlaybackCount(static_cast<uint16_t>(kMlsLength - 1));
  DmaUnmask(3);
  for (int pass = 0; pass < 3; ++pass) WaitPlaybackPeriod();
  ReadSamples(static_cast<uint16_t>(kMlsLength + kSineLeadFrames), RecordPage, 0, 0, 1, channel);
  DmaMask(3);
  DmaSetMode(3, 0);
  const uint8_t* record = machine::TheMemory().At(RecordBuffer);
  period.resize(kMlsLength);
  for (int i = 0; i < kMlsLength; ++i)
    std::memcpy(&period[i], record + 2 * (i + kSineLeadFrames), 2);
}

float GateWeight(int t, uint16_t sampleRate, float startMs, float endMs, float riseMs) {
  const double ms = 1e3 * t / sampleRate;
  const double taper = riseMs;
  if (ms < startMs - taper || ms > endMs) return 0.0f;
  if (ms < startMs)
    return static_cast<float>(0.5 - 0.5 * std::cos(kPi * (ms - (startMs - taper)) / taper));
  const double fall = std::min<double>(taper, 0.25 * (endMs - startMs));
  if (fall > 0.0 && ms > endMs - fall)
    return static_cast<float>(0.5 + 0.5 * std::cos(kPi * (ms - (endMs - fall)) / fall));
  return 1.0f;
}

int LoopbackLatency(int channel, uint16_t sampleRate) {
  std::vector<double> cal;
  MlsOutcome why;
  if (!LoopbackImpulse(channel, sampleRate, cal, why)) return -1;
  int best = 0;
  for (int t = 1; t < static_cast<int>(cal.size()) / 2; ++t)
    if (std::abs(cal[t]) > std::abs(cal[best])) best = t;
  return best;
}

float ResponseDb(const ComplexValue& v) {
  return static_cast<float>(10.0 * std::log10(double(v.re) * v.re + double(v.im) * v.im + 1e-16));
}

float MlsLevelDb(const MlsResult& result, const ComplexValue& v) {
  return ResponseDb(v) + (result.spl ? result.sensitivityDb : 0.0f);
}

float ResponseDegrees(const ComplexValue& v) {
  if (v.re == 0.0f && v.im == 0.0f) return 0.0f;
  double d = std::atan2(double(v.im), double(v.re)) * 180.0 / kPi;
  if (d >= 180.0) d -= 360.0;
  return static_cast<float>(d);
}

MlsOutcome ComputeMlsResponse(MlsResult& r) {
  std::vector<double> cal;
  MlsOutcome why;
  if (!LoopbackImpulse(r.channel, r.sampleRate, cal, why)) return why;
  const int latency = LoopbackLatency(r.channel, r.sampleRate);
  std::vector<double> h(r.impulse.begin(), r.impulse.end());
  const Gate gate = GateFor(r, r.gateStartMs);
  const int pre = std::max(0, -gate.first);
  r.frequency.clear();
  r.response.clear();
  r.micCorrected = r.micCorrected && MicCalCount > 0;
  // Without the microphone's table there is no telling that a microphone is on the input.
  r.spl = r.micCorrected;
  for (int i = 0; i < kMlsResponsePoints; ++i) {
    const double hz = 10.0 * std::pow(2.0, i / 48.0);
    if (hz > 0.45 * r.sampleRate) break;
    const double c = hz / r.sampleRate;
    const Complex measured =
        Dft(h.data(), gate.weight.data(), kMlsLength, gate.first, gate.last, c);
    const Complex loop = LoopbackDft(cal, pre - latency, c);
    // The impulse starts where the loopback peaks, so the loopback's delay comes off its own
    // response too.
    Complex v = measured * std::polar(1.0, -2.0 * kPi * c * latency) / loop;
    if (r.micCorrected) v /= MicResponse(hz);
    r.frequency.push_back(static_cast<float>(hz));
    r.response.push_back({static_cast<float>(v.real()), static_cast<float>(v.imag())});
  }
  return MlsOutcome::Ok;
}

MlsOutcome MeasureMls(const MlsSettings& settings, MlsResult& result) {
  if (NoBoard) return MlsOutcome::NoBoard;
  if (!PermutationFilesPresent()) return MlsOutcome::NoPermutationFiles;
  const uint16_t rate = GetSampleRate();
  {
    // Refuse before playing anything when the correction cannot be made.
    std::vector<double> cal;
    MlsOutcome why;
    if (!LoopbackImpulse(settings.channel, rate, cal, why)) return why;
  }
  std::vector<uint8_t> bits(kMlsLength);
  if (!MlsSequence(bits.data())) return MlsOutcome::BadPermutationFiles;

  const float keptLevel = OutputLevelDb;
  const int16_t keptRange = InputRange;
  SetOutputLevel(settings.levelDb);
  OutputLevelDb = settings.levelDb;
  const int16_t amplitude = static_cast<int16_t>(std::lrint(kFullScale * OutputFineFactor));
  // The least sensitive range that reads the response at more than a tenth of full scale,
  // found from the most sensitive upward: the first capture that does not clip is kept.
  std::vector<int16_t> period;
  int peak = 0;
  int16_t range = keptRange;
  bool clipped = false;
  bool wentUp = false;
  // A clipped capture goes one range less sensitive; a faint one more sensitive, unless the
  // one above clipped already.
  for (int tries = 0; tries < 2 * kInputRangeCount; ++tries) {
    SetInputRange(range);
    InputRange = range;
    InputOverloaded();  // reading the status clears what an earlier capture left
    CaptureMlsPeriod(bits, amplitude, settings.channel, period);
    peak = PeakOf(period);
    clipped = InputOverloaded() || peak > 30000;
    if (clipped) {
      if (range >= 3) break;
      ++range;
      wentUp = true;
      continue;
    }
    if (peak < 3000 && range > -4 && !wentUp) {
      --range;
      continue;
    }
    break;
  }
  CalibrateBoard();
  const int16_t usedRange = InputRange;
  InputRange = keptRange;
  SetInputRange(keptRange);
  OutputLevelDb = keptLevel;
  SetOutputLevel(keptLevel);
  GeneratorRunning = false;
  if (clipped) return MlsOutcome::Overload;

  std::vector<int32_t> workspace(kMlsLength + 1);
  std::vector<uint8_t> data(kMlsDataBytes);
  std::memcpy(data.data(), period.data(), 2 * kMlsLength);
  const MlsStatus status =
      MlsTransform(kMlsOrder, data.data(), workspace.data(), ReadThroughDos, nullptr);
  if (status == MlsStatus::kMissingFile) return MlsOutcome::NoPermutationFiles;
  if (status != MlsStatus::kOk) return MlsOutcome::BadPermutationFiles;

  result.sampleRate = rate;
  result.inputRange = usedRange;
  result.levelDb = settings.levelDb;
  result.channel = settings.channel;
  result.gateStartMs = settings.gateStartMs;
  result.gateEndMs = settings.gateEndMs;
  result.micCorrected = settings.micCorrection;
  result.sensitivityDb = settings.sensitivityDb;
  // Input volts over open generator volts, as "mls1.cal" holds them: codes in over codes out,
  // the converters' scales (16384 per volt in at gain 1, 32768 per volt out at step 8), the range.
  const int latency = std::max(0, LoopbackLatency(settings.channel, rate));
  // The open generator gives a = step gain x fine factor volts for a full-scale sample.
  const double generatorVolts =
      std::min<double>(std::pow(10.0, settings.levelDb / 20.0), OutputStepGains[0]);
  const double scale =
      2.0 / (static_cast<double>(kFullScale) * generatorVolts * InputRangeGains[usedRange + 4]);
  std::vector<double> h(kMlsLength);
  for (int t = 0; t < kMlsLength; ++t) {
    float v;
    std::memcpy(&v, data.data() + 4 * t, 4);
    h[t] = v * scale;
  }
  // Captured sample i sounded with play sample i + lead, as in "mls1.cal"; the loopback's
  // latency comes off as well, so tap 0 is the moment the sound leaves the generator's terminals.
  const int shift = (latency - kSineLeadFrames + kMlsLength) % kMlsLength;
  double mean = 0.0;
  for (int t = kMlsLength * 3 / 4; t < kMlsLength; ++t) mean += h[(t + shift) % kMlsLength];
  mean /= kMlsLength - kMlsLength * 3 / 4;
  result.impulse.assign(kImpulseLength, 0.0f);
  for (int t = 0; t < kMlsLength; ++t)
    result.impulse[t] = static_cast<float>(h[(t + shift) % kMlsLength] - mean);
  result.impulse[kMlsLength] = result.impulse[kMlsLength - 1];
  return ComputeMlsResponse(result);
}

void ComputeWaterfall(const MlsResult& mls, const WaterfallSettings& s, WaterfallResult& out) {
  out.frequency.clear();
  out.sliceDb.clear();
  out.stepMs = s.stepMs;
  out.spl = mls.spl;
  const double offsetDb = mls.spl ? mls.sensitivityDb : 0.0;
  std::vector<double> cal;
  MlsOutcome why;
  const bool haveCal = LoopbackImpulse(mls.channel, mls.sampleRate, cal, why);
  for (double hz = s.lowHz; hz <= s.highHz * 1.0001 && hz < 0.45 * mls.sampleRate;
       hz *= std::pow(2.0, 1.0 / 12.0))
    out.frequency.push_back(static_cast<float>(hz));
  std::vector<double> loop(out.frequency.size(), 1.0);
  if (haveCal)
    for (size_t i = 0; i < out.frequency.size(); ++i)
      loop[i] = std::abs(LoopbackDft(cal, 0, out.frequency[i] / mls.sampleRate));
  std::vector<double> h(mls.impulse.begin(), mls.impulse.end());
  // The decay counts from the sound's arrival: the first tap inside the gate that reaches a tenth
  // of the gate's peak, less 0.1 ms; silence before it would only repeat the first slice.
  const int gateFirst = std::max(0, MsToTaps(mls.gateStartMs, mls.sampleRate));
  const int gateLast = std::min(kMlsLength, MsToTaps(mls.gateEndMs, mls.sampleRate) + 1);
  double peak = 0.0;
  for (int t = gateFirst; t < gateLast; ++t) peak = std::max(peak, std::abs(h[t]));
  float firstMs = mls.gateStartMs;
  for (int t = gateFirst; t < gateLast; ++t)
    if (std::abs(h[t]) >= 0.1 * peak) {
      firstMs = std::max(mls.gateStartMs, static_cast<float>(1e3 * t / mls.sampleRate - 0.1));
      break;
    }
  out.firstMs = firstMs;
  for (int k = 0; k < s.sliceCount; ++k) {
    const float startMs = firstMs + k * s.stepMs;
    if (startMs >= mls.gateEndMs) break;
    // A slice rises after its start, never before it (that would bring back what has gone), and
    // not at once: a hard start is a step whose own spectrum would hide the decay.
    // The first slice is the gated response itself.
    const float rise = std::min(s.riseMs, 0.25f * (mls.gateEndMs - startMs));
    const Gate gate = k == 0 ? GateFor(mls, startMs) : GateFor(mls, startMs + rise, rise);
    std::vector<float> row;
    for (size_t i = 0; i < out.frequency.size(); ++i) {
      const double hz = out.frequency[i];
      double m = std::abs(Dft(h.data(), gate.weight.data(), kMlsLength, gate.first, gate.last,
                              hz / mls.sampleRate)) /
                 loop[i];
      if (mls.micCorrected) m /= std::abs(MicResponse(hz));
      row.push_back(static_cast<float>(20.0 * std::log10(m + 1e-9) + offsetDb));
    }
    out.sliceDb.push_back(std::move(row));
  }
}
