#pragma once
// The input channel and sampling dialog: one window that edits an AcquisitionSettings record,
// the setup's own from the main menu ("GLOBAL SETTINGS") or a measurement's ("LOCAL SETTINGS").
// Its layout follows the kind of measurement being run (CurrentKind). Sensitivities are kept in
// dB SPL per volt and shown in the unit the record names.
#include <cstdint>

#include "board/acquisition_settings.h"
#include "toolkit/records.h"

// What EditAcquisitionSettings reports.
constexpr uint8_t kSettingsKept = 0;       // Ok, nothing changed
constexpr uint8_t kSettingsChanged = 1;    // Ok, something changed (the board has the rate)
constexpr uint8_t kSettingsCancelled = 2;  // Cancel, Esc or the close icon: the record is back

// Edits `settings` in place; changes act at once and only Ok keeps them.
void EditAcquisitionSettings(AcquisitionSettings& settings, uint8_t& result);

// Sensitivity units, as SensitivityUnit holds them.
constexpr uint8_t kUnitMilliVoltPerPascal = 0;
constexpr uint8_t kUnitDbVoltPerPascal = 1;
constexpr uint8_t kUnitDbSplPerVolt = 2;

// The value shown in `unit` for a stored sensitivity (dB SPL/V), and back.
float ShownSensitivity(float stored, uint8_t unit);
float StoredSensitivity(float shown, uint8_t unit);
// A shown value taken straight from one unit to another.
float ConvertSensitivity(float shown, uint8_t from, uint8_t to);
bool SensitivityInRange(float shown, uint8_t unit);
// Seven characters, two decimals, none above 999; `text` holds 8 bytes.
void FormatSensitivity(float shown, char* text);
// The edit field's text as a number: false when it is none.
bool ReadSensitivityText(const char* text, float& value);

// The window and its table, for tests and screenshots.
extern toolkit::WindowRecord InputSettingsWindow;
extern toolkit::ControlRecord InputSettingsControls[20];
extern char SensitivityTextA[8];
extern char SensitivityTextB[8];
