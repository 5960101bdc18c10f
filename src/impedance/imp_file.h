#pragma once
// The impedance data file (.IMP): a 342-byte header, then the curve at byte 342.
//   0  "VIMP"             4  layout version (16 bits)   6  header size, 342 (16 bits)
//   8  CurveName, a length byte and 8 characters
//  17  CurveComment, 51 bytes as kept in memory (zero-terminated)
//  68  ImpedanceSettings, 26 bytes
//  94  conditions: mode (8 bits), reference ohms, level dB (reals), sample rate, year (16 bits),
//      month, day, hour, minute, second (8 bits each)
// 112  points before the terminator (16 bits)    114  zero up to 337
// 338  CRC-32 of bytes 0..337 and of the curve
// 342  the curve, 536 points of Re, Im, Frequency (6432 bytes)
// Little-endian; a damaged or foreign file is refused instead of shown.
#include <cstdint>
#include <vector>

#include "board/curve_point.h"
#include "impedance/impedance_settings.h"
#include "modules/files/file_kit.h"

constexpr uint32_t kImpedanceHeaderSize = 342;
constexpr uint32_t kImpedanceFileSize = kImpedanceHeaderSize + sizeof(ImpedanceCurve);
constexpr uint16_t kImpedanceLayoutVersion = 1;

struct ImpedanceFileData {
  char name[kCurveNameLength + 1] = "NONAME";
  char comment[kCurveCommentLength + 1] = {};
  ImpedanceSettings settings = kDefaultImpedanceSettings;
  MeasurementConditions conditions = {};
  ImpedanceCurve curve = {};
};

std::vector<uint8_t> EncodeImpedanceFile(const ImpedanceFileData& data);
FileCheck DecodeImpedanceFile(const std::vector<uint8_t>& bytes, ImpedanceFileData& data);
bool WriteImpedanceFile(const char* name, const ImpedanceFileData& data);
// data is untouched when the file is refused.
FileCheck ReadImpedanceFile(const char* name, ImpedanceFileData& data);

// The module's current curve, name, comment, settings and conditions to and from a file; a load
// that succeeds also makes the curve valid. The caller derives the axes (ApplyImpedanceSettings).
bool SaveImpedanceState(const char* name);
FileCheck LoadImpedanceState(const char* name);
