#pragma once
// The parameter data file (.SML), little-endian:
//   0  "VSML"   4  layout version (16 bits)   6  zero (16 bits)
//   8  the curve (6432 bytes)
// 6440 SpeakerRecord, its 214 bytes as they lie in memory
// 6654 name, a length byte and 8 characters   6663 comment, 51 bytes (zero-terminated)
// 6714 CRC-32 of bytes 0..6713                6718 end
// A damaged or foreign file is refused instead of shown.
#include <cstdint>
#include <vector>

#include "board/curve_point.h"
#include "impedance/impedance_settings.h"
#include "impedance/speaker_record.h"
#include "modules/files/file_kit.h"

constexpr uint32_t kParameterFileSize = 6718;
constexpr uint16_t kParameterLayoutVersion = 1;

struct ParameterFileData {
  ImpedanceCurve curve = {};
  SpeakerRecord speaker = {};
  char name[kCurveNameLength + 1] = "NONAME";
  char comment[kCurveCommentLength + 1] = {};
};

std::vector<uint8_t> EncodeParameterFile(const ParameterFileData& data);
FileCheck DecodeParameterFile(const std::vector<uint8_t>& bytes, ParameterFileData& data);
bool WriteParameterFile(const char* name, const ParameterFileData& data);
FileCheck ReadParameterFile(const char* name, ParameterFileData& data);

// The parameter window's state (its curve, the speaker record, ParamName and ParamComment) to and
// from a .SML file, for the file services. A load that succeeds makes the evaluation valid and
// fits its curve again, since the file keeps the report but not the extra fit.
FileCheck LoadParameterState(const char* dosPath);
bool SaveParameterState(const char* dosPath);
bool ParameterCurveValid();
