#include "measurements/rt60/rt60_measurement.h"

#include "board/board_registers.h"

bool Rt60RateAllowed(uint16_t rate) {
  return rate == 6400 || rate == 12800 || rate == 25600 || rate == 51200;
}

MlsOutcome MeasureRt60Impulse(const Rt60Settings& settings, WavImpulse& impulse) {
  const uint16_t keptRate = GetSampleRate();
  SetSampleRate(settings.sampleRate);
  MlsSettings mls;
  mls.levelDb = settings.levelDb;
  MlsResult result;
  const MlsOutcome outcome = MeasureMlsImpulse(mls, result);
  SetSampleRate(keptRate);
  if (outcome != MlsOutcome::Ok) return outcome;
  impulse.sampleRate = result.sampleRate;
  // One period: the last tap of the result only repeats the one before it.
  impulse.samples.assign(result.impulse.begin(), result.impulse.begin() + kMlsLength);
  return MlsOutcome::Ok;
}

Rt60Result AnalyseRt60Impulse(const WavImpulse& impulse, Rt60Bands bands) {
  return AnalyseRt60(impulse.samples, double(impulse.sampleRate), bands);
}

const char* Rt60RangeWarning(const Rt60Band& band) {
  if (band.TooShortForT20()) return "decay range under 35 dB: no T20, no T30";
  if (band.TooShortForT30()) return "decay range under 45 dB: no T30";
  return "";
}
