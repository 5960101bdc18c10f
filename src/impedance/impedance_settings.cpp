/*
 * Keeps the impedance module's settings, tables and curve state as globals, with the functions
 * that hold them consistent. ApplyImpedanceSettings turns the live settings into grid indexes and
 * a step ratio, so it has to run after FrequencyScale or Resolution changes. StampCurveConditions
 * copies mode and reference out of the same settings, so a later edit leaves the record of a
 * finished sweep alone.
 */
#include "impedance/impedance_settings.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>

ImpedanceSettings ImpSettings = kDefaultImpedanceSettings;
ImpedanceSettings SavedImpSettings = kDefaultImpedanceSettings;
SettleSettings ImpSettle = kSettleOff;
bool CurveUnsettled[kCurvePoints] = {};

int CurveUnsettledCount() {
  int n = 0;
  for (bool unsettled : CurveUnsettled) n += unsettled ? 1 : 0;
  return n;
}

SineSettleCheck SettleCheckOf(const SettleSettings& settings) {
  SineSettleCheck check;
  check.on = settings.On != 0;
  check.tolerance = settings.Tolerance;
  check.periodLimit = settings.PeriodLimit;
  return check;
}

// kFrequencyScales addresses this table by position, so an inserted or removed frequency shifts
// the scales: entry 9 is 100 Hz, 19 is 1000 Hz, 21 is 2000 Hz.
const uint16_t FrequencyGrid[kFrequencyGridCount] = {
    10,  20,  30,  40,   50,   60,   70,   80,   90,   100,  150,  200,  300,  400,   500,   600,
    700, 800, 900, 1000, 1500, 2000, 3000, 4000, 5000, 6000, 7000, 8000, 9000, 10000, 15000, 20000};

const FrequencyScaleEntry kFrequencyScales[kFrequencyScaleCount] = {
    {"10-20000 [Hz]", 0, 31}, {"100-20000 [Hz]", 9, 31}, {"1000-20000 [Hz]", 19, 31},
    {"10-2000 [Hz]", 0, 21},  {"10-200 [Hz]", 0, 11},
};

const char* const kResolutionLabels[kResolutionCount] = {"1/3 Octave", "1/6 Octave", "1/12 Octave",
                                                         "1/24 Octave", "1/48 Octave"};

uint8_t LowIndex = 0;
uint8_t HighIndex = 31;

namespace {

constexpr long double kStepExponents[kFrequencyStepCount] = {0.00625L, 0.0125L, 0.025L, 0.05L,
                                                             0.1L,     0.15L,   0.3L};
// Resolution 0 (1/3 octave) is the ratio 10^0.1; the finer ones follow it down the table.
constexpr int kCoarsestResolutionRatio = 4;
constexpr int kStartupRatio = 3;  // 10^0.05

struct StepRatioTable {
  float ratios[kFrequencyStepCount];
  StepRatioTable() {
    for (int i = 0; i < kFrequencyStepCount; ++i)
      ratios[i] = static_cast<float>(std::pow(10.0L, kStepExponents[i]));
  }
};
// Must stay above FrequencyStepRatios and StepRatio: run-time initialisation within one source
// file follows the order of definition, and both copy from this table.
const StepRatioTable kStepRatios;

ImpedanceCurve CurrentCurveStore = {};

}  // namespace

float FrequencyStepRatios[kFrequencyStepCount] = {
    kStepRatios.ratios[0], kStepRatios.ratios[1], kStepRatios.ratios[2], kStepRatios.ratios[3],
    kStepRatios.ratios[4], kStepRatios.ratios[5], kStepRatios.ratios[6]};
float StepRatio = kStepRatios.ratios[kStartupRatio];

CurvePoint* CurvePtr = CurrentCurveStore;
bool CurveValid = false;
bool PhaseDisplay = false;
bool OverlayOn = false;
char CurveName[kCurveNameLength + 1] = "NONAME";
char CurveComment[kCurveCommentLength + 1] = "                                                ";
const ComplexValue InternalResistance = {100.1f, 0.0f};
const ComplexValue ComplexOne = {1.0f, 0.0f};
MeasurementConditions CurveConditions = {};

void ApplyImpedanceSettings() {
  // The field is an unsigned byte, so the upper end alone needs a limit: 9 becomes 4, the 10-200
  // Hz range.
  const int scale = std::min<int>(ImpSettings.FrequencyScale, kFrequencyScaleCount - 1);
  LowIndex = kFrequencyScales[scale].lowIndex;
  HighIndex = kFrequencyScales[scale].highIndex;
  const int resolution = std::min<int>(ImpSettings.Resolution, kResolutionCount - 1);
  // Finer resolutions lie lower in the table, so the index counts down: 0 gives entry 4 (10^0.1),
  // 2 gives entry 2 (10^0.025), 4 gives entry 0.
  StepRatio = FrequencyStepRatios[kCoarsestResolutionRatio - resolution];
}

void ResetImpedanceState() {
  ImpSettings = SavedImpSettings = kDefaultImpedanceSettings;
  std::memcpy(FrequencyStepRatios, kStepRatios.ratios, sizeof FrequencyStepRatios);
  // Not the ratio of the default Resolution 2: the next ApplyImpedanceSettings moves it from
  // 10^0.05 to 10^0.025.
  StepRatio = kStepRatios.ratios[kStartupRatio];
  LowIndex = 0;
  HighIndex = 31;
  std::memset(CurrentCurveStore, 0, sizeof CurrentCurveStore);
  CurvePtr = CurrentCurveStore;
  CurveValid = PhaseDisplay = OverlayOn = false;
  std::strcpy(CurveName, "NONAME");
  std::memset(CurveComment, ' ', 48);
  CurveComment[48] = '\0';
  CurveConditions = {};
  std::memset(CurveUnsettled, 0, sizeof CurveUnsettled);
}

void StampCurveConditions(float levelDb, uint16_t sampleRate) {
  // Cleared first, so the early return below leaves Year at 0 while mode, reference, level and
  // rate are still recorded.
  CurveConditions = {};
  CurveConditions.Mode = ImpSettings.ImpedanceMode;
  CurveConditions.ReferenceOhms = ImpSettings.ReferenceResistance;
  CurveConditions.LevelDb = levelDb;
  CurveConditions.SampleRate = sampleRate;
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&now, &local) == nullptr) return;
  CurveConditions.Year = static_cast<uint16_t>(local.tm_year + 1900);
  CurveConditions.Month = static_cast<uint8_t>(local.tm_mon + 1);
  CurveConditions.Day = static_cast<uint8_t>(local.tm_mday);
  CurveConditions.Hour = static_cast<uint8_t>(local.tm_hour);
  CurveConditions.Minute = static_cast<uint8_t>(local.tm_min);
  // tm_sec may reach 60 in a leap second; the stamp stays within 0..59.
  CurveConditions.Second = static_cast<uint8_t>(std::min(local.tm_sec, 59));
}
