#pragma once
// The MLS analysis window and the cumulative spectral decay window the main menu enters
// (MlsModule, WaterfallModule in module_entries.h), with the settings they keep for the run.
#include "modules/mls_analysis.h"

extern MlsSettings ModuleMlsSettings;
extern WaterfallSettings ModuleWaterfallSettings;
