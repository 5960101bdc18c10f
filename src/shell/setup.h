#pragma once
// Reading and writing the setup file, and the start-up values every module begins from.
#include "impedance/impedance_settings.h"  // FrequencyStepRatios, StepRatio
#include "state/setup_record.h"

// Reads "varo.stp" from the current directory, or puts the defaults in place without one (or
// with one too short for the whole record). A launch job name, when given, replaces the stored
// one.
void LoadSetup();
// False when the disk refused "varo.stp"; the old file stays as it was.
bool SaveSetup();
// Release text, module names, step ratios, "lev.cal", the setup and the module copies of its
// acquisition settings, in start-up order.
void InitStartupDefaults();
