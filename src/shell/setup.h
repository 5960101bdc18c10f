#pragma once
// Reading and writing the setup file, and the start-up values every module begins from.
#include "impedance/impedance_settings.h"  // FrequencyStepRatios, StepRatio
#include "state/setup_record.h"

// Reads "varo.stp" from the current directory, or puts the defaults in place without one (or
// with one too short for the whole record). A launch job name, when given, replaces the stored
// one.
void LoadSetup();
// The impedance sweeps' settling check from "settle.stp"; without that file a setup read from
// disk keeps the check off and a new one has it on.
void LoadSettleSettings(bool setupFound);
// False when the disk refused "varo.stp" or "settle.stp"; an old file stays as it was.
bool SaveSetup();
// Release text, module names, step ratios, "lev.cal", the setup and the module copies of its
// acquisition settings, in start-up order.
void InitStartupDefaults();
