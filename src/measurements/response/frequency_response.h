#pragma once
// The sinusoidal frequency response's window: the stepped-sine response (modules/response), its
// ".frd" export, files and settings.
#include <cstdint>
#include <string>

#include "board/curve_point.h"
#include "modules/response/response_math.h"
#include "modules/response/stepped_response.h"
#include "toolkit/records.h"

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
