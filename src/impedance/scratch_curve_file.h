#pragma once
// The scratch curves, kept in the program directory between visits of a module, little-endian:
//   0 "VFRS"   4 layout version (16 bits)   6 points before the terminator (16 bits)
//   8 the curve (6432 bytes)                6440 CRC-32 of bytes 0..6439   6444 end
// dos::WriteFile replaces the file whole, so a crash leaves the old or the new one; a damaged
// one is refused and the caller keeps its curve.
#include <cstdint>

#include "board/curve_point.h"
#include "modules/files/file_kit.h"

constexpr const char* kImpedanceScratchName = "DumImp.Frs";
constexpr const char* kParameterScratchName = "DumParam.Frs";
constexpr uint32_t kScratchFileSize = 6444;
constexpr uint16_t kScratchLayoutVersion = 1;

bool WriteScratchCurve(const char* name, const CurvePoint* curve);
FileCheck ReadScratchCurve(const char* name, CurvePoint* curve);
