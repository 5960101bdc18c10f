#include "measurements/rt60/rt60_measurement.h"

#include <cmath>

#include "board/board_registers.h"
#include "modules/generator/generator_service.h"
#include "modules/log_sweep/log_sweep_capture.h"

namespace {

// A period of 2^14 samples, as long as the MLS's, three quarters of it sweeping from 20 Hz to half
// the rate: the deconvolution fades in over the octave above f1 and out over the tenth below f2,
// both outside the bands analysed (44 Hz up to 0.45 of the rate).
constexpr size_t kSweepPeriod = 16384;
constexpr double kSweepShare = 0.75;
constexpr double kSweepStartHz = 20.0;

MlsOutcome MeasureByMls(const Rt60Settings& settings, WavImpulse& impulse) {
  MlsSettings mls;
  mls.levelDb = settings.levelDb;
  MlsResult result;
  const MlsOutcome outcome = MeasureMlsImpulse(mls, result);
  if (outcome != MlsOutcome::Ok) return outcome;
  impulse.sampleRate = result.sampleRate;
  // One period: the last tap of the result only repeats the one before it.
  impulse.samples.assign(result.impulse.begin(), result.impulse.begin() + kMlsLength);
  return MlsOutcome::Ok;
}

// The sweep at the settings' level, the board's level and range put back after.
MlsOutcome MeasureBySweep(const Rt60Settings& settings, WavImpulse& impulse) {
  if (NoBoard) return MlsOutcome::NoBoard;
  const uint16_t rate = GetSampleRate();
  const LogSweep sweep = MakeLogSweep(kSweepStartHz, 0.5 * rate, kSweepPeriod, rate, kSweepShare);
  const float keptLevel = OutputLevelDb;
  const int16_t keptRange = InputRange;
  OutputLevelDb = settings.levelDb;
  SetOutputLevel(settings.levelDb);
  const std::vector<double> volts = CaptureLogSweepVolts(sweep);
  const double peakVolts = GeneratorPeakVolts();
  InputRange = keptRange;
  SetInputRange(keptRange);
  OutputLevelDb = keptLevel;
  SetOutputLevel(keptLevel);
  impulse.sampleRate = rate;
  impulse.samples = LinearSweepResponse(sweep, DeconvolveLogSweep(sweep, volts, peakVolts));
  return MlsOutcome::Ok;
}

}  // namespace

bool Rt60RateAllowed(uint16_t rate) {
  return rate == 6400 || rate == 12800 || rate == 25600 || rate == 51200;
}

std::vector<double> LinearSweepResponse(const LogSweep& sweep, const std::vector<double>& h) {
  // The second harmonic's impulse stands its advance before the period's end; its window reaches
  // back halfway to the third's.
  const double before = (LogSweepAdvance(sweep, 2) + LogSweepAdvance(sweep, 3)) / 2;
  const size_t end = h.size() - size_t(std::ceil(before));
  return std::vector<double>(h.begin(), h.begin() + long(end));
}

const char* Rt60MethodName(Rt60Method method) {
  return method == Rt60Method::Sweep ? "sweep" : "MLS";
}

MlsOutcome MeasureRt60Impulse(const Rt60Settings& settings, WavImpulse& impulse) {
  const uint16_t keptRate = GetSampleRate();
  SetSampleRate(settings.sampleRate);
  const MlsOutcome outcome = settings.method == Rt60Method::Sweep
                                 ? MeasureBySweep(settings, impulse)
                                 : MeasureByMls(settings, impulse);
  SetSampleRate(keptRate);
  return outcome;
}

Rt60Result AnalyseRt60Impulse(const WavImpulse& impulse, Rt60Bands bands) {
  return AnalyseRt60(impulse.samples, double(impulse.sampleRate), bands);
}

const char* Rt60RangeWarning(const Rt60Band& band) {
  if (band.TooShortForT20()) return "decay range under 35 dB: no T20, no T30";
  if (band.TooShortForT30()) return "decay range under 45 dB: no T30";
  return "";
}
