#pragma once
// The sinusoidal frequency response: the stepped-sine engine on input A against the generator
// on input B, their ratio per point corrected by "sin.cal" (in the engine's analysis) and by
// "mic.cal" when the acquisition record asks for it; magnitude and phase, ".frd" export, files.
#include <cstdint>
#include <string>

#include "board/curve_point.h"

struct ResponseSettings {
  float startHz = 20.0f, stopHz = 20000.0f;
  uint8_t resolution = 2;  // 1/3 .. 1/48 octave, as the impedance module's
  uint8_t speed = 2;       // settling periods
  bool micCorrection = false;
  bool splUnits = false;        // dB SPL per volt of generator through the sensitivity
  float sensitivityDb = 94.0f;  // dB SPL that gives 1 V on channel A
};

// One sweep of A and one of B; curve (536 points) gets H = A / B, up to a zero frequency.
void SweepFrequencyResponse(CurvePoint* curve, const ResponseSettings& settings);
// Divides each point by the microphone's response in "mic.cal" (dB and degrees per row,
// interpolated in log frequency); nothing without a table.
void ApplyMicCorrection(CurvePoint* curve);
// Magnitude in dB (re 1, or dB SPL per volt) and phase in degrees of a point.
float ResponseDb(const CurvePoint& p, const ResponseSettings& settings);
float ResponseDegrees(const CurvePoint& p);

// ".frd": '*' header lines, then "frequency dB degrees".
std::string FrdText(const CurvePoint* curve, const ResponseSettings& settings, const char* comment);
bool WriteFrdFile(const char* dosName, const CurvePoint* curve, const ResponseSettings& settings,
                  const char* comment);
// "VARO FRQ" files: magic, version, settings, comment and the curve.
bool SaveResponseFile(const char* dosName, const CurvePoint* curve,
                      const ResponseSettings& settings, const char* comment);
bool LoadResponseFile(const char* dosName, CurvePoint* curve, ResponseSettings& settings,
                      std::string& comment, std::string& why);

// The module window (command 70).
void FrequencyResponseWindow();
