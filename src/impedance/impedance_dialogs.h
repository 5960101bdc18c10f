#pragma once
// The two settings dialogs of the impedance screen: "IMPEDANCE SETTINGS" (axes, sweep range,
// resolution, speed) and "IMPEDANCE MODE SETTINGS" (measurement mode and reference resistor).
// Both edit ImpSettings and leave redrawing the graph to the caller.
#include <cstdint>

#include "dialogs/dialog_fields.h"
#include "impedance/impedance_settings.h"
#include "toolkit/records.h"

void ImpedanceSettingsDialog();
void ImpedanceModeDialog();

// The bottom a logarithmic magnitude axis takes for a Min of 0.
constexpr float kLogAxisFloor = 0.01f;

// The rules at Ok, on numbers already read from the edit fields (a text that is no number reads
// as 0). Each rule that fails puts its defaults in place; the result counts the failed rules,
// one error beep each.
int ApplySettingsEntries(ImpedanceSettings& s, float max, float min, float start, float stop);
int ApplyReferenceEntry(ImpedanceSettings& s, float ohms);

// The windows and their fields, for tests.
extern toolkit::WindowRecord ImpedanceSettingsWindow;
extern toolkit::WindowRecord ImpedanceModeWindow;
extern char AmplitudeMaxText[16], AmplitudeMinText[16], StartText[16], StopText[16];
extern char ReferenceText[16];
