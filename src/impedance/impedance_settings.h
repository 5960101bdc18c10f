#pragma once
// The impedance module's settings record, the frequency grid of its graph, the sweep step
// ratios, and the state the module keeps for the whole run (so that leaving and re-entering it
// shows the same display).
#include <cstddef>
#include <cstdint>

#include "board/curve_point.h"
#include "board/sine_engine.h"
#include "dsp/complex.h"

#pragma pack(push, 1)

// Edited by the settings and mode dialogs, stored whole in the impedance data files.
struct ImpedanceSettings {
  float AmplitudeMax;         // top of the magnitude axis, ohms
  float AmplitudeMin;         // bottom of the magnitude axis, ohms
  uint8_t LogAmplitude;       // 0 linear magnitude axis, 1 logarithmic
  uint8_t AutoScale;          // rescale the magnitude axis after every measurement
  uint8_t FrequencyScale;     // 0..4, the displayed range (kFrequencyScales)
  uint8_t Resolution;         // 0..4: 1/3, 1/6, 1/12, 1/24, 1/48 octave
  float StartFrequency;       // sweep start, Hz
  float StopFrequency;        // sweep stop, Hz
  uint8_t Speed;              // 0 Fast, 1 Mid, 2 Slow: the settling count of the sweep
  uint8_t ImpedanceMode;      // 0 Internal, 1 Constant I, 2 Constant V
  float ReferenceResistance;  // external reference resistor, ohms (modes 1 and 2)
};

#pragma pack(pop)

static_assert(sizeof(ImpedanceSettings) == 26);
static_assert(offsetof(ImpedanceSettings, LogAmplitude) == 8);
static_assert(offsetof(ImpedanceSettings, Resolution) == 11);
static_assert(offsetof(ImpedanceSettings, StartFrequency) == 12);
static_assert(offsetof(ImpedanceSettings, StopFrequency) == 16);
static_assert(offsetof(ImpedanceSettings, Speed) == 20);
static_assert(offsetof(ImpedanceSettings, ImpedanceMode) == 21);
static_assert(offsetof(ImpedanceSettings, ReferenceResistance) == 22);

constexpr ImpedanceSettings kDefaultImpedanceSettings = {100.0f, 0.0f,     0, 0, 0,      2,
                                                         10.0f,  20000.0f, 2, 0, 1000.0f};

// The settling check of the impedance sweeps and the parameter window's, beside the Speed
// setting. The setup and the impedance data files keep their bytes, so it has a file of its own.
#pragma pack(push, 1)
struct SettleSettings {
  uint8_t On;            // 1: a point waits until two readings agree (SineSettleCheck)
  uint8_t Reserved;      // 0
  uint16_t PeriodLimit;  // periods of the tone the check plays at most
  float Tolerance;       // relative difference of two readings that counts as agreement
};
#pragma pack(pop)
static_assert(sizeof(SettleSettings) == 8);
static_assert(offsetof(SettleSettings, PeriodLimit) == 2);
static_assert(offsetof(SettleSettings, Tolerance) == 4);

constexpr const char* kSettleFileName = "settle.stp";
// A new setup checks; a setup from before the check (no settle file beside it) does not.
constexpr SettleSettings kNewSetupSettle = {1, 0, 400, 0.0005f};
constexpr SettleSettings kSettleOff = {0, 0, 400, 0.0005f};
extern SettleSettings ImpSettle;  // kSettleOff until the setup is read
SineSettleCheck SettleCheckOf(const SettleSettings& settings);

// The live record, and the copy taken before every edit (Cancel and change detection compare
// against it). Both start at the defaults.
extern ImpedanceSettings ImpSettings;
extern ImpedanceSettings SavedImpSettings;

// Vertical grid lines and both ends of the frequency axis, Hz.
constexpr int kFrequencyGridCount = 32;
extern const uint16_t FrequencyGrid[kFrequencyGridCount];

// FrequencyScale: the displayed range as a pair of FrequencyGrid indexes.
struct FrequencyScaleEntry {
  const char* label;
  uint8_t lowIndex;
  uint8_t highIndex;
};
constexpr int kFrequencyScaleCount = 5;
extern const FrequencyScaleEntry kFrequencyScales[kFrequencyScaleCount];
constexpr int kResolutionCount = 5;
extern const char* const kResolutionLabels[kResolutionCount];

// Derived from the settings by ApplyImpedanceSettings.
extern uint8_t LowIndex;
extern uint8_t HighIndex;

// The sweep step ratios 10^0.00625, 10^0.0125, 10^0.025, 10^0.05, 10^0.1, 10^0.15 and 10^0.3,
// computed when the program starts, and the one in use (10^0.05 until the impedance module
// applies its resolution).
constexpr int kFrequencyStepCount = 7;
extern float FrequencyStepRatios[kFrequencyStepCount];
extern float StepRatio;

// LowIndex, HighIndex and StepRatio from FrequencyScale and Resolution. A value beyond its
// table (only a foreign file could hold one) is taken as the table's last entry.
void ApplyImpedanceSettings();

// Module state.
extern CurvePoint* CurvePtr;  // the current curve (536 points), set when the module is entered
extern bool CurveValid;       // a curve has been measured or loaded
extern bool PhaseDisplay;     // plot the phase instead of the magnitude
extern bool OverlayOn;        // keep earlier curves on screen
constexpr int kCurveNameLength = 8;
constexpr int kCurveCommentLength = 50;
extern char CurveName[kCurveNameLength + 1];        // "NONAME" at start and after a measurement
extern char CurveComment[kCurveCommentLength + 1];  // 48 blanks at start, edited zero-terminated
extern const ComplexValue InternalResistance;       // 100.1 ohm, the board's source resistance
extern const ComplexValue ComplexOne;

// How the current curve was measured, kept with it in the impedance data files: the settings
// may change after the measurement, these do not.
struct MeasurementConditions {
  uint8_t Mode;         // ImpedanceMode of the sweep
  float ReferenceOhms;  // ReferenceResistance of the sweep
  float LevelDb;        // generator level, dB
  uint16_t SampleRate;  // Hz
  uint16_t Year;        // 0 when the date is not known
  uint8_t Month, Day, Hour, Minute, Second;
};
extern MeasurementConditions CurveConditions;
// The points of the current curve the settling check gave up on: set by the sweep that measured
// it, cleared when a curve is loaded (a file keeps no marks).
extern bool CurveUnsettled[kCurvePoints];
int CurveUnsettledCount();
// The stamp of a new measurement: the current settings' mode and reference, the generator level
// and sample rate the sweep ran at, and the date and time.
void StampCurveConditions(float levelDb, uint16_t sampleRate);

// "NONAME", the start-up comment, the default settings, no valid curve, no overlays: the state
// of a fresh program run.
void ResetImpedanceState();
