#pragma once
// The MLS analysis window and the cumulative spectral decay window the main menu enters
// (MlsModule, WaterfallModule in module_entries.h), with the settings they keep for the run.
#include "modules/mls/mls_measurement.h"

extern MlsSettings ModuleMlsSettings;
extern WaterfallSettings ModuleWaterfallSettings;

// The scratch file (mls_scratch.h): read on the first visit of either window in a run, so that
// the last measurement, its view and the settings come back after a restart; written when
// either window is left.
void LoadMlsScratchOnce();
void SaveMlsScratch();
