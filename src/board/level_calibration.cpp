/*
 * Holds the gain tables and computes their defaults: output steps and gain codes from a 1.5 dB
 * spacing, input ranges from fixed values.
 */
#include "board/level_calibration.h"

#include <cstring>

#include "dsp/numeric.h"

float InputRangeGains[kInputRangeCount] = {133.352f, 33.4965f, 10.0f,   3.496f,
                                           1.0f,     0.316f,   0.1059f, 0.0316f};
float OutputStepGains[kOutputStepCount];
float GainSteps[kGainStepCount];

namespace {

void ComputeStepTables() {
  // Step 0 is +12 dB (3.98), step 8 is 0 dB (1.0) and step 63 is -82.5 dB.
  for (int p = 0; p < kOutputStepCount; ++p)
    OutputStepGains[p] = Power(10.0f, (8 - p) * 1.5f / 20.0f);
  for (int c = 0; c < kGainStepCount; ++c) GainSteps[c] = Power(10.0f, c * 1.5f / 20.0f);
}

// Before start-up reads the file the tables already hold usable values.
const bool kStepTablesReady = (ComputeStepTables(), true);

}  // namespace

void ComputeOutputAndGainSteps() {
  (void)kStepTablesReady;
  ComputeStepTables();
}

void ResetLevelTables() {
  // A separate copy, because loading lev.cal overwrites InputRangeGains.
  static const float kRangeDefaults[kInputRangeCount] = {133.352f, 33.4965f, 10.0f,   3.496f,
                                                         1.0f,     0.316f,   0.1059f, 0.0316f};
  std::memcpy(InputRangeGains, kRangeDefaults, sizeof InputRangeGains);
  ComputeStepTables();
}
