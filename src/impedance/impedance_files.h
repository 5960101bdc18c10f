#pragma once
// The files of the impedance and loudspeaker-parameter modules: impedance data (.IMP) and
// parameter data (.SML), the scratch curves kept between visits, the graph's display state,
// and the two text exports. Every binary layout is little-endian; our own layouts carry a magic,
// a layout version and a CRC-32, so a damaged or foreign file is refused instead of shown.
#include <cstdint>
#include <string>
#include <vector>

#include "board/curve_point.h"
#include "impedance/impedance_settings.h"
#include "impedance/speaker_record.h"

// What reading one of our files came to: ok, or the reason it was refused.
struct FileCheck {
  bool ok = false;
  std::string reason;
  explicit operator bool() const { return ok; }
};

// Points before the terminating zero frequency, or -1 with the reason when the curve is not one
// the program could have made: a frequency that is not finite and positive or does not rise, a
// non-finite value, or a point with a frequency after the end.
int CheckCurve(const CurvePoint* curve, std::string& reason);

// Impedance data file (.IMP): a 342-byte header, then the curve at byte 342.
//   0  "VIMP"             4  layout version (16 bits)   6  header size, 342 (16 bits)
//   8  CurveName, a length byte and 8 characters
//  17  CurveComment, 51 bytes as kept in memory (zero-terminated)
//  68  ImpedanceSettings, 26 bytes
//  94  conditions: mode (8 bits), reference ohms, level dB (reals), sample rate, year (16 bits),
//      month, day, hour, minute, second (8 bits each)
// 112  points before the terminator (16 bits)    114  zero up to 337
// 338  CRC-32 of bytes 0..337 and of the curve
// 342  the curve, 536 points of Re, Im, Frequency (6432 bytes)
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

// The curve of an impedance data file, read from byte 342 without looking at the header (the
// parameter import and the quality-control reference read files this way). False, with curve
// untouched, when the file is missing or shorter than 342 + 6432 bytes.
bool ReadCurveAt342(const char* name, CurvePoint* curve);

// Parameter data file (.SML):
//   0  "VSML"   4  layout version (16 bits)   6  zero (16 bits)
//   8  the curve (6432 bytes)
// 6440 SpeakerRecord, its 214 bytes as they lie in memory
// 6654 name, a length byte and 8 characters   6663 comment, 51 bytes (zero-terminated)
// 6714 CRC-32 of bytes 0..6713                6718 end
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

// Scratch curves, kept in the program directory between visits of a module:
//   0 "VFRS"   4 layout version (16 bits)   6 points before the terminator (16 bits)
//   8 the curve (6432 bytes)                6440 CRC-32 of bytes 0..6439   6444 end
// dos::WriteFile replaces the file whole, so a crash leaves the old or the new one; a damaged
// one is refused and the caller keeps its curve.
constexpr const char* kImpedanceScratchName = "DumImp.Frs";
constexpr const char* kParameterScratchName = "DumParam.Frs";
constexpr uint32_t kScratchFileSize = 6444;
constexpr uint16_t kScratchLayoutVersion = 1;
bool WriteScratchCurve(const char* name, const CurvePoint* curve);
FileCheck ReadScratchCurve(const char* name, CurvePoint* curve);

// The graph's display state: the ten curve slots, then the two limit slots, 25764 bytes with no
// header, each slot 536 (x, y) pairs, the last index and a spare byte. A file of another size, or
// with a last index outside -1..535, is refused and the slots stay as they are.
constexpr const char* kDisplayStateName = "dumgraf.Imp";
constexpr uint32_t kDisplayStateSize = 25764;
bool WriteDisplayState();
FileCheck ReadDisplayState();

// The text exports, lines ended by CR LF, and where they go: "data\" + job + "\" + name + ".txt",
// the name used exactly as the name prompt left it.
std::string ImpedanceExportText(const CurvePoint* curve);
std::string ParameterExportText(const CurvePoint* curve, const SpeakerRecord& speaker);
std::string ExportTextPath(const std::string& jobName, const char* name);
// Hourglass pointer while the file is written. No error is reported to the operator; the result
// says whether the file was written.
bool WriteImpedanceExport(const std::string& jobName, const char* name, const CurvePoint* curve);
bool WriteParameterExport(const std::string& jobName, const char* name, const CurvePoint* curve,
                          const SpeakerRecord& speaker);

// The stamp of a new measurement: the current settings' mode and reference, the generator level
// and sample rate the sweep ran at, and the date and time.
void StampCurveConditions(float levelDb, uint16_t sampleRate);
