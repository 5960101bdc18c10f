#include "modules/mls/mls_measurement.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <string>

#include "board/board_registers.h"
#include "board/level_calibration.h"
#include "board/sine_engine.h"
#include "dsp/mls_sequence.h"
#include "modules/calibration/calibration_files.h"
#include "modules/calibration/card_calibration.h"
#include "modules/generator/generator_service.h"
#include "platform/dos.h"
#include "state/mic_calibration.h"

MlsResult LastMlsResult;
bool LastMlsValid = false;

namespace {

using Complex = std::complex<double>;
constexpr double kPi = 3.14159265358979323846;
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

// Every tap of a transformed period carries -(sum h) / 16384 and the converter's offset, which one
// period cannot tell apart; both are read as the mean of a quarter period where a settled response
// holds nothing else. h[(t + fromPlay) % n] is tap t counted from the moment the play sample
// leaves the DMA, the frame of "mls1.cal". The quarter ends a sixteenth of a period before the
// next play sample: the taps just before it hold the precursor of the impulse (the converters'
// ringing ahead of their latency), which is response, and spread over a gate would read as a floor
// under a high-pass.
double CommonOffset(const double* h, int n, int fromPlay) {
  const int last = n - n / 16;
  const int first = last - n / 4;
  double sum = 0.0;
  for (int t = first; t < last; ++t) sum += h[(t + fromPlay) % n];
  return sum / (last - first);
}

}  // namespace

int MsToTaps(float ms, uint16_t rate) {
  return static_cast<int>(std::lrint(ms * 1e-3 * rate));
}

MlsGate MlsGateFor(const MlsResult& r, float startMs, float riseMs) {
  MlsGate g;
  // One period is L taps; tap L only repeats tap L - 1, so the period wraps at L.
  g.first = std::max(-kMlsLength / 2, MsToTaps(startMs - riseMs, r.sampleRate) - 1);
  g.last = std::min(kMlsLength + g.first, MsToTaps(r.gateEndMs, r.sampleRate) + 1);
  g.weight.assign(kImpulseLength, 0.0f);
  for (int t = g.first; t < g.last; ++t)
    g.weight[t < 0 ? t + kMlsLength : t] =
        GateWeight(t, r.sampleRate, startMs, r.gateEndMs, riseMs);
  return g;
}

Complex GatedDft(const std::vector<double>& h, const MlsGate& gate, double cyclesPerSample) {
  return Dft(h.data(), gate.weight.data(), kMlsLength, gate.first, gate.last, cyclesPerSample);
}

MlsOutcome LoopbackImpulse(int channel, uint16_t sampleRate, std::vector<double>& impulse) {
  std::vector<uint8_t> bytes;
  MlsCalibration file;
  if (!dos::ReadFile("mls1.cal", bytes) ||
      DecodeMlsCalibration(bytes, file) != CalibrationFileStatus::Ok)
    return MlsOutcome::NoCalibration;
  if (file.sampleRate != sampleRate) return MlsOutcome::OtherRate;
  std::string reason;
  if (!CalibrationFitsCard("mls1.cal", bytes, reason)) return MlsOutcome::OtherCard;
  impulse.resize(file.records.size());
  for (size_t t = 0; t < file.records.size(); ++t) impulse[t] = file.records[t].response[channel];
  const double offset = CommonOffset(impulse.data(), static_cast<int>(impulse.size()), 0);
  for (double& v : impulse) v -= offset;
  return MlsOutcome::Ok;
}

Complex LoopbackDft(const std::vector<double>& cal, int preTaps, double cyclesPerSample) {
  const int n = static_cast<int>(cal.size());
  return Dft(cal.data(), nullptr, n, -preTaps, n - preTaps, cyclesPerSample);
}

namespace {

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
      line1 = "P1_14.MLS or P2_14.MLS is missing from the program directory:";
      line2 = "make them there with the command  mls-permutations .";
      return;
    case MlsOutcome::BadPermutationFiles:
      line1 = "P1_14.MLS or P2_14.MLS is damaged: make them again";
      line2 = "in the program directory with the command  mls-permutations .";
      return;
    case MlsOutcome::NoCalibration:
      line1 = "MLS calibration file is missing", line2 = "please perform calibration";
      return;
    case MlsOutcome::OtherRate:
      line1 = "mls1.cal was measured at another", line2 = "sampling rate: calibrate again.";
      return;
    case MlsOutcome::OtherCard:
      line1 = "mls1.cal was not measured on this analogue side";
      line2 = "(sound card and its settings): calibrate again.";
      return;
    case MlsOutcome::Overload:
      line1 = "Input overload on every range:", line2 = "lower the generator level.";
      return;
  }
  line1 = line2 = "";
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
  if (LoopbackImpulse(channel, sampleRate, cal) != MlsOutcome::Ok) return -1;
  int best = 0;
  for (int t = 1; t < static_cast<int>(cal.size()) / 2; ++t)
    if (std::abs(cal[t]) > std::abs(cal[best])) best = t;
  return best;
}

namespace {

// The loopback's DFT at every point of the grid, for the last calibration and offset asked for:
// a set of measurements (a polar set, the gate moved again and again) divides by the same one,
// and it is the longest sum of the response's arithmetic. Kept values are the ones computed, so
// the response is the same bit for bit.
const std::vector<Complex>& LoopbackSpectrum(const std::vector<double>& cal, int preTaps,
                                             uint16_t sampleRate) {
  static std::vector<double> keptCal;
  static int keptPre = 0;
  static uint16_t keptRate = 0;
  static std::vector<Complex> values;
  if (cal == keptCal && preTaps == keptPre && sampleRate == keptRate && !values.empty())
    return values;
  values.clear();
  for (int i = 0; i < kMlsResponsePoints; ++i) {
    const double hz = 10.0 * std::pow(2.0, i / 48.0);
    if (hz > 0.45 * sampleRate) break;
    values.push_back(LoopbackDft(cal, preTaps, hz / sampleRate));
  }
  keptCal = cal, keptPre = preTaps, keptRate = sampleRate;
  return values;
}

}  // namespace

MlsOutcome ComputeMlsResponse(MlsResult& r) {
  std::vector<double> cal;
  const MlsOutcome why = LoopbackImpulse(r.channel, r.sampleRate, cal);
  if (why != MlsOutcome::Ok) return why;
  const int latency = LoopbackLatency(r.channel, r.sampleRate);
  std::vector<double> h(r.impulse.begin(), r.impulse.end());
  const MlsGate gate = MlsGateFor(r, r.gateStartMs);
  const int pre = std::max(0, -gate.first);
  r.frequency.clear();
  r.response.clear();
  r.micCorrected = r.micCorrected && MicCalCount > 0;
  // Without the microphone's table there is no telling that a microphone is on the input.
  r.spl = r.micCorrected;
  const std::vector<Complex>& loopback = LoopbackSpectrum(cal, pre - latency, r.sampleRate);
  for (int i = 0; i < int(loopback.size()); ++i) {
    const double hz = 10.0 * std::pow(2.0, i / 48.0);
    const double c = hz / r.sampleRate;
    const Complex measured = GatedDft(h, gate, c);
    const Complex loop = loopback[size_t(i)];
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
  {
    // Refuse before playing anything when the correction cannot be made.
    std::vector<double> cal;
    const MlsOutcome why = LoopbackImpulse(settings.channel, GetSampleRate(), cal);
    if (why != MlsOutcome::Ok) return why;
  }
  const MlsOutcome outcome = MeasureMlsImpulse(settings, result);
  return outcome == MlsOutcome::Ok ? ComputeMlsResponse(result) : outcome;
}

MlsOutcome MeasureMlsImpulse(const MlsSettings& settings, MlsResult& result) {
  if (NoBoard) return MlsOutcome::NoBoard;
  if (!PermutationFilesPresent()) return MlsOutcome::NoPermutationFiles;
  const uint16_t rate = GetSampleRate();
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
  const int fromPlay = kMlsLength - kSineLeadFrames;
  const int shift = (latency + fromPlay) % kMlsLength;
  const double offset = CommonOffset(h.data(), kMlsLength, fromPlay);
  result.impulse.assign(kImpulseLength, 0.0f);
  for (int t = 0; t < kMlsLength; ++t)
    result.impulse[t] = static_cast<float>(h[(t + shift) % kMlsLength] - offset);
  result.impulse[kMlsLength] = result.impulse[kMlsLength - 1];
  return MlsOutcome::Ok;
}
