#pragma once
// The sinusoidal frequency response: the stepped-sine engine on input A against the generator
// on input B, their ratio per point corrected by "sin.cal" (in the engine's analysis) and by
// "mic.cal" when the acquisition record asks for it; magnitude and phase, ".frd" export, files.
#include <cstdint>
#include <string>

#include "board/curve_point.h"
#include "modules/response/response_math.h"
#include "toolkit/records.h"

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

// ".frd": '*' header lines, then "frequency dB degrees".
std::string FrdText(const CurvePoint* curve, const ResponseSettings& settings, const char* comment);
bool WriteFrdFile(const char* dosName, const CurvePoint* curve, const ResponseSettings& settings,
                  const char* comment);
// "VARO FRQ" files: magic, version, settings, comment and the curve.
bool SaveResponseFile(const char* dosName, const CurvePoint* curve,
                      const ResponseSettings& settings, const char* comment);
bool LoadResponseFile(const char* dosName, CurvePoint* curve, ResponseSettings& settings,
                      std::string& comment, std::string& why);

// The settings dialog's rules at Ok, on numbers already read from its edit fields (a text that
// is no number reads as 0): start and stop within 10 .. 20000 Hz with stop not below start,
// else 10 and 20000; the level within -63 .. +12 dB, else 0 dB. Each rule that fails puts its
// defaults in place; the result counts the failed rules, one error beep each.
int ApplyResponseEntries(ResponseSettings& s, float start, float stop, float level);
// "FREQUENCY RESPONSE SETTINGS": sweep range, resolution, speed and level, edited in place
// with the impedance settings' conventions: Ok reads and checks the fields, Cancel puts back
// what was there at opening, Esc and the close icon end keeping the choices made so far.
void ResponseSettingsDialog(ResponseSettings& s);
// The dialog's window and its edit buffers, for tests.
extern toolkit::WindowRecord ResponseSettingsWindow;
extern char ResponseStartText[16], ResponseStopText[16], ResponseLevelText[16];

// The module window (command 70).
void FrequencyResponseWindow();
