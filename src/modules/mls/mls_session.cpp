/*
 * Holds the settings and the view that the MLS windows share during a run, and carries them to and
 * from the scratch file. Loading spreads a decoded record over these globals and the last
 * measurement; saving gathers the same values into a record, encodes it and writes it. A field
 * added to one direction is lost across restarts unless the other has it too.
 */
#include "modules/mls/mls_session.h"

#include <cstdint>
#include <cstdio>
#include <utility>

#include "modules/mls/mls_scratch.h"
#include "platform/dos.h"

MlsSettings ModuleMlsSettings;
WaterfallSettings ModuleWaterfallSettings;
MlsView MlsWindowView;

namespace {

bool ScratchTried = false;

}  // namespace

void LoadMlsScratchOnce() {
  if (ScratchTried) return;
  // Set before the reading, so that a missing or refused file is not tried again and later visits
  // keep the values in memory.
  ScratchTried = true;
  std::vector<uint8_t> bytes;
  MlsScratch s;
  std::string why;
  // Missing or unsound, it is passed over in silence, as the impedance module's scratch curve.
  if (!dos::ReadFile(kMlsScratchName, bytes) || !DecodeMlsScratch(bytes, s, why)) return;
  MlsView& v = MlsWindowView;
  v.impulse = s.impulse, v.phase = s.phase, v.over = s.over;
  v.overlays = std::move(s.overlays);
  v.name = s.name;
  std::snprintf(v.comment, sizeof v.comment, "%s", s.comment.c_str());
  ModuleMlsSettings.levelDb = s.levelDb;
  ModuleMlsSettings.gateStartMs = s.gateStartMs;
  ModuleMlsSettings.gateEndMs = s.gateEndMs;
  ModuleWaterfallSettings = s.waterfall;
  // Settings and view are restored even when the file keeps no measurement; LastMlsResult is then
  // left alone.
  if (s.valid) {
    LastMlsResult = std::move(s.result);
    LastMlsValid = true;
  }
}

void SaveMlsScratch() {
  const MlsView& v = MlsWindowView;
  MlsScratch s;
  s.valid = LastMlsValid;
  if (s.valid) s.result = LastMlsResult;
  s.name = v.name;
  s.comment = v.comment;
  s.impulse = v.impulse, s.phase = v.phase, s.over = v.over;
  s.levelDb = ModuleMlsSettings.levelDb;
  s.gateStartMs = ModuleMlsSettings.gateStartMs;
  s.gateEndMs = ModuleMlsSettings.gateEndMs;
  s.waterfall = ModuleWaterfallSettings;
  s.overlays = v.overlays;
  const std::vector<uint8_t> bytes = EncodeMlsScratch(s);
  // The program's own keeping: a refused scratch file only means the next start goes without.
  static_cast<void>(
      dos::WriteFile(kMlsScratchName, bytes.data(), static_cast<uint32_t>(bytes.size())));
}
