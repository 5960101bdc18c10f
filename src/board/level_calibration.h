#pragma once
// The board's level tables and "lev.cal", the file that replaces their defaults.
#include <cstdint>

constexpr int kInputRangeCount = 8;   // ranges -4..3, index = range + 4
constexpr int kOutputStepCount = 64;  // attenuator steps 0..63
constexpr int kGainStepCount = 16;    // 1.5 dB gain codes 0..15

extern float InputRangeGains[kInputRangeCount];
extern float OutputStepGains[kOutputStepCount];  // relative to step 8
extern float GainSteps[kGainStepCount];

// "lev.cal": the three tables back to back, little-endian singles, no header.
struct LevelCalibrationFile {
  float inputRangeGains[kInputRangeCount];
  float outputStepGains[kOutputStepCount];
  float gainSteps[kGainStepCount];
};
static_assert(sizeof(LevelCalibrationFile) == 352);

// Reads "lev.cal" from the current directory, or computes the step tables when it is missing.
// A short file fills only its leading bytes.
void LoadLevelCalibration();

// The computed defaults of all three tables (for start-up code and tests).
void ResetLevelTables();
// Only the two computed tables, as start-up does without "lev.cal".
void ComputeOutputAndGainSteps();
