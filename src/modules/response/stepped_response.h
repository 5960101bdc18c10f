#pragma once
// The sinusoidal frequency response: the stepped-sine engine on input A against the generator
// on input B, their ratio per point corrected by "sin.cal" (in the engine's analysis) and by
// "mic.cal" when the settings ask for it. The frequency response window and the polar
// measurement both measure with it.
#include <cstdint>

#include "board/curve_point.h"
#include "modules/response/response_math.h"

struct ResponseSettings {
  float startHz = 20.0f, stopHz = 20000.0f;
  uint8_t resolution = 2;  // 1/3 .. 1/48 octave, as the impedance module's
  uint8_t speed = 2;       // 0 "Fast", 1 "Mid", 2 "Slow": the settling count of the sweep
  float levelDb = 0.0f;    // generator level of the sweep, -63 .. +12 dB
  bool micCorrection = false;
  bool splUnits = false;        // dB SPL per volt of generator through the sensitivity
  float sensitivityDb = 94.0f;  // dB SPL that gives 1 V on channel A
};

// One sweep of A and one of B; curve (536 points) gets H = A / B, up to a zero frequency. A
// sweep that stopped early (SweepStopReport) ends the curve at the first point it did not take.
void SweepFrequencyResponse(CurvePoint* curve, const ResponseSettings& settings);
// Divides each point by the microphone's response in "mic.cal" (MicResponse); nothing without a
// table.
void ApplyMicCorrection(CurvePoint* curve);
// Magnitude in dB (re 1, or dB SPL per volt) and phase in degrees of a point, by the response
// arithmetic every window shares.
inline float ResponseDb(const CurvePoint& p, const ResponseSettings& settings) {
  return ResponseLevelDb({p.Re, p.Im}, settings.splUnits, settings.sensitivityDb);
}
inline float ResponseDegrees(const CurvePoint& p) {
  return ResponseDegrees(ComplexValue{p.Re, p.Im});
}
