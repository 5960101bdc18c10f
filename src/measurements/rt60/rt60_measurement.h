#pragma once
// The reverberation-time measurement: the impulse response of input A by the order-14 MLS at a
// rate of its own (the MLS measurement's capture), or read from a WAV file, then the analysis.
// The rate sets how long a decay one MLS period holds: 16383 samples are 1.28 s at 12800 Hz,
// enough for a T60 of about 1 s; 25600 Hz holds 0.64 s, 51200 Hz 0.32 s.
#include <cstdint>
#include <string>
#include <vector>

#include "measurements/rt60/rt60_analysis.h"
#include "measurements/rt60/rt60_wav.h"
#include "modules/mls/mls_measurement.h"

struct Rt60Settings {
  float levelDb = -6.0f;  // the MLS's generator level
  uint16_t sampleRate = 12800;
  Rt60Bands bands = Rt60Bands::Octave;
};

// The board's rates an MLS for reverberation may run at.
bool Rt60RateAllowed(uint16_t rate);

// Measures the impulse response (volts at input A per volt of open generator) at the settings'
// rate and puts the board's rate back.
MlsOutcome MeasureRt60Impulse(const Rt60Settings& settings, WavImpulse& impulse);

// The analysis of an impulse response in the settings' bands.
Rt60Result AnalyseRt60Impulse(const WavImpulse& impulse, Rt60Bands bands);

// What a band's warning says when its decay range is too short: "" when T30 can be had.
const char* Rt60RangeWarning(const Rt60Band& band);
