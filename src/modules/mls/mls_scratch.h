#pragma once
// What the MLS windows keep across visits and restarts, as the impedance module keeps its curve
// and its display: the last measurement with its name and comment, the view (impulse or
// response, phase, overlays and their responses), the gate and level, and the waterfall's
// settings. One file in the program directory, written when the MLS window is left and read on
// the first visit of a run; a file that is not whole and sound is ignored.
#include <cstdint>
#include <string>
#include <vector>

#include "modules/mls/mls_measurement.h"

constexpr const char* kMlsScratchName = "DumMls.Mls";

// "VMSC", version, the fields below, a CRC-32 of everything before it; little-endian.
constexpr uint16_t kMlsScratchVersion = 1;

struct MlsScratch {
  bool valid = false;  // a measurement is kept (result, name and comment mean something)
  MlsResult result;
  std::string name;     // up to 8 characters
  std::string comment;  // up to 48
  bool impulse = false, phase = false, over = false;
  float levelDb = -6.0f, gateStartMs = 0.0f, gateEndMs = 20.0f;
  WaterfallSettings waterfall;
  std::vector<MlsResult> overlays;  // frequency and response only
};

std::vector<uint8_t> EncodeMlsScratch(const MlsScratch& scratch);
// False, with the reason, for anything but a whole file of this version with sane values.
bool DecodeMlsScratch(const std::vector<uint8_t>& bytes, MlsScratch& scratch, std::string& why);
