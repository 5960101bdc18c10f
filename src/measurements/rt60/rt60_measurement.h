#pragma once
// The reverberation-time measurement: the impulse response of input A by the order-14 MLS at a
// rate of its own (the MLS measurement's capture) or by a synchronised log sweep of 2^14 samples
// at that rate, or read from a WAV file, then the analysis. The rate sets how long a decay one
// period holds: 16383 samples are 1.28 s at 12800 Hz, enough for a T60 of about 1 s; 25600 Hz
// holds 0.64 s, 51200 Hz 0.32 s. The sweep's linear response ends before its second harmonic's
// impulse, which wraps to the period's end: 1.13 s at 12800 Hz.
#include <cstdint>
#include <string>
#include <vector>

#include "measurements/rt60/rt60_analysis.h"
#include "measurements/rt60/rt60_wav.h"
#include "modules/log_sweep/log_sweep.h"
#include "modules/mls/mls_measurement.h"

enum class Rt60Method : uint8_t { Mls, Sweep };

struct Rt60Settings {
  float levelDb = -6.0f;  // the generator's level
  uint16_t sampleRate = 12800;
  Rt60Bands bands = Rt60Bands::Octave;
  Rt60Method method = Rt60Method::Mls;
};

// The board's rates the stimulus for reverberation may run at.
bool Rt60RateAllowed(uint16_t rate);

// Measures the impulse response (volts at input A per volt of open generator) by the settings'
// method at their rate and puts the board's rate back.
MlsOutcome MeasureRt60Impulse(const Rt60Settings& settings, WavImpulse& impulse);

// The linear impulse response in one period deconvolved from the sweep: from its start to the
// window of the second harmonic's impulse (reaching back halfway to the third's), which wraps
// to the period's end.
std::vector<double> LinearSweepResponse(const LogSweep& sweep, const std::vector<double>& h);

// "MLS" or "sweep".
const char* Rt60MethodName(Rt60Method method);

// The analysis of an impulse response in the settings' bands.
Rt60Result AnalyseRt60Impulse(const WavImpulse& impulse, Rt60Bands bands);

// What a band's warning says when its decay range is too short: "" when T30 can be had.
const char* Rt60RangeWarning(const Rt60Band& band);
