#pragma once
// The MLS measurement without its window: the order-14 sequence played round and round, one
// period captured in step with it, MlsTransform to the impulse response, the gate, and the
// frequency response of the gated impulse divided by the loopback's own ("mls1.cal") and, when
// the settings ask for it, by the microphone's ("mic.cal"). The gated DFT's pieces are public,
// for the waterfall's arithmetic (measurements/waterfall); the windows' files are theirs.
#include <complex>
#include <cstdint>
#include <string>
#include <vector>

#include "dsp/complex.h"
#include "dsp/mls.h"
#include "modules/response/response_math.h"

constexpr int kImpulseLength = kMlsLength + 1;  // 16384 taps, the last repeating the one before
constexpr int kMlsResponsePoints = 529;         // 1/48 octave from 10 Hz to 20480 Hz

enum class MlsOutcome {
  Ok,
  NoBoard,
  NoPermutationFiles,   // P1_14.MLS or P2_14.MLS missing from the program directory
  BadPermutationFiles,  // short, or entries outside the sequence
  NoCalibration,        // "mls1.cal" missing or refused
  OtherRate,            // "mls1.cal" measured at another sampling rate
  OtherCard,            // "mls1.cal" measured on another analogue side (its card record says)
  Overload,             // the input clipped on the least sensitive range
};
// Two lines for the operator's notice.
void MlsOutcomeText(MlsOutcome outcome, const char*& line1, const char*& line2);

struct MlsSettings {
  float levelDb = -6.0f;     // generator level, dB re 1 V open output
  uint8_t channel = 0;       // 0 A, 1 B
  float gateStartMs = 0.0f;  // from the moment the sound leaves the generator
  float gateEndMs = 20.0f;
  bool micCorrection = false;  // divide by the microphone response of "mic.cal"
  // The microphone's sensitivity on the measured input, dB SPL that gives 1 V (as the input
  // settings keep it); used when the microphone correction is on.
  float sensitivityDb = 100.0f;
};

// One measurement: the impulse response (ratio of input voltage to open generator voltage per
// sample) with time 0 where the generator's sample leaves the output (the loopback's latency
// taken off), and the corrected frequency response on the 1/48-octave grid.
struct MlsResult {
  uint16_t sampleRate = 0;
  int16_t inputRange = 0;
  float levelDb = 0.0f;
  uint8_t channel = 0;
  float gateStartMs = 0.0f;
  float gateEndMs = 0.0f;
  bool micCorrected = false;
  // A microphone on the input (the correction on and "mic.cal" loaded): the response reads in
  // dB SPL per volt of open generator, re 20 uPa, through sensitivityDb; otherwise dB re 1 V/V.
  bool spl = false;
  float sensitivityDb = 0.0f;
  std::vector<float> impulse;    // kImpulseLength taps
  std::vector<float> frequency;  // Hz, kMlsResponsePoints or fewer (up to 0.45 of the rate)
  std::vector<ComplexValue> response;
};

// Measures with the board as it is set (rate); leaves output level and range as they were.
MlsOutcome MeasureMls(const MlsSettings& settings, MlsResult& result);
// The same capture without the response: result.impulse (and its rate, range and settings)
// only. It needs no "mls1.cal"; with one of this rate the loopback's latency comes off the
// impulse, without one tap 0 is where the play sample leaves the DMA.
MlsOutcome MeasureMlsImpulse(const MlsSettings& settings, MlsResult& result);
// Gate and response again from result.impulse with new gate times or mic choice: needs the
// "mls1.cal" of the result's rate.
MlsOutcome ComputeMlsResponse(MlsResult& result);
// The latency of channel's loopback in samples (where the loopback impulse peaks), or -1.
int LoopbackLatency(int channel, uint16_t sampleRate);

// The level the window and the exports show: ResponseDb, plus the sensitivity in dB SPL.
inline float MlsLevelDb(const MlsResult& result, const ComplexValue& v) {
  return ResponseLevelDb(v, result.spl, result.sensitivityDb);
}

// Milliseconds as taps at rate, rounded to the nearest.
int MsToTaps(float ms, uint16_t rate);

// The gate applied to the impulse: 1 from its start to its end, a half-cosine rise over riseMs
// before the start and a half-cosine fall of 0.5 ms (at most a quarter of the gate) before the
// end, 0 outside. Tap t at sampleRate; t may be negative (the end of the period).
constexpr float kGateRiseMs = 0.5f;
float GateWeight(int t, uint16_t sampleRate, float startMs, float endMs,
                 float riseMs = kGateRiseMs);

// The gate over the taps of a result's impulse: first (maybe negative: the end of the period)
// to last, and the weights by tap index (GateWeight at the result's rate and gate end).
struct MlsGate {
  int first, last;
  std::vector<float> weight;
};
MlsGate MlsGateFor(const MlsResult& r, float startMs, float riseMs = kGateRiseMs);
// sum h[t] w[t] e^{-j 2 pi c t} over the gate's taps, h one period of kMlsLength taps.
std::complex<double> GatedDft(const std::vector<double>& h, const MlsGate& gate,
                              double cyclesPerSample);

// "mls1.cal" for one channel: its impulse with the transform's common offset taken off; Ok, or
// why there is none for this rate.
MlsOutcome LoopbackImpulse(int channel, uint16_t sampleRate, std::vector<double>& impulse);
// The loopback over one period, from preTaps before its own time 0, so that the precursor of its
// (fractionally delayed) impulse is counted where the measured one's is.
std::complex<double> LoopbackDft(const std::vector<double>& cal, int preTaps,
                                 double cyclesPerSample);

// The cumulative spectral decay's settings (measurements/waterfall), kept with the MLS
// window's in its scratch file: slice k starts k x stepMs after the sound's arrival in the gate
// (or the gate's start), rises over riseMs after it, runs to the gate's end and its taper; each
// slice's magnitude in dB on a 1/12-octave grid from lowHz to highHz.
struct WaterfallSettings {
  float stepMs = 0.2f;
  int sliceCount = 30;
  float lowHz = 100.0f;
  float highHz = 20000.0f;
  float riseMs = 0.25f;  // each slice's half-cosine rise after its start
};

// The result of the last measurement or load, which the waterfall works from.
extern MlsResult LastMlsResult;
extern bool LastMlsValid;
