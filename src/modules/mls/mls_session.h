#pragma once
// What the MLS analysis window and the cumulative spectral decay window share for the run: the
// MLS and waterfall settings, and the view of the MLS window (with the last measurement,
// LastMlsResult, in mls_measurement.h). The scratch file (mls_scratch.h) keeps them across
// restarts: read on the first visit of either window in a run, written when either is left.
#include <string>
#include <vector>

#include "modules/mls/mls_measurement.h"

// The MLS windows' own acquisition settings among the setup's module copies.
constexpr int kMlsModuleSettings = 2;

extern MlsSettings ModuleMlsSettings;
extern WaterfallSettings ModuleWaterfallSettings;

struct MlsView {
  bool impulse = false;
  bool phase = false;
  bool over = false;
  std::vector<MlsResult> overlays;  // earlier responses, oldest first
  char comment[49] = "";
  std::string name;
};
extern MlsView MlsWindowView;

void LoadMlsScratchOnce();
void SaveMlsScratch();
