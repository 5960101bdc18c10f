#pragma once
// The file services of the curve measurements: loading and saving through the "LOAD FILE" and
// "SAVE FILE" dialogs on the job folder (modules/files/file_dialogs.h, which the other measurement
// screens use too), and the scratch curves a module keeps between visits. Which file kind a
// dialog works on follows CurrentKind: each curve measurement has an entry in a table of formats
// (its extension and how its state goes to and from a file).
//
// A file name is one plain DOS name of at most 8 characters; the service adds the job folder
// and the extension. Every failure is told to the operator as a notice, and a file is written
// whole or not at all (dos::WriteFile).
#include <cstdint>
#include <string>
#include <vector>

#include "board/curve_point.h"
#include "modules/files/file_dialogs.h"
#include "modules/files/file_kit.h"

// What LoadCurveFile leaves for its caller besides the module state: the DOS path of the file
// read, as a length byte and up to 43 characters.
constexpr int kFileHeaderSize = 44;

struct CurveFileFormat {
  uint8_t kind;           // MeasurementKind
  const char* extension;  // "IMP", without the dot
  // The module's state from and to a file (a DOS path); a load that succeeds makes the curve
  // valid and sets its name.
  FileCheck (*load)(const char* dosPath);
  bool (*save)(const char* dosPath);
  bool (*curveValid)();
  // Optional (null): text curves, ".zma" written, ".zma" and ".txt" read, beside the module's
  // own files. baseName is the name the curve takes.
  FileCheck (*importText)(const char* dosPath, const char* baseName);
  bool (*exportText)(const char* dosPath);
  // The name the module shows, 8 characters and the zero.
  char* curveName;
};
// The format of a measurement kind, or null when it has no curve files.
const CurveFileFormat* CurveFileFormatFor(uint8_t kind);

// name: empty (or blank) opens "LOAD FILE" on the job folder's files of the current kind;
// otherwise the named file of the job folder is read (an extension may be given; without one
// the kind's own is taken). False when nothing was loaded (cancelled, or refused with a notice).
bool LoadCurveFile(char* name, uint8_t* fileHeader);
// name: empty opens "SAVE FILE"; mode 1 is the interactive save, which asks before replacing a
// file. Other modes (the unattended saves) replace the file without asking.
bool SaveCurveFile(char* name, uint8_t mode);

// The curve alone of a file the impedance screen's load takes, chosen by its extension as the
// load chooses: an impedance data file through its header, CRC and counted points, a .zma or
// .txt through the text reader. curve is untouched when the file is refused, and the check says
// why.
FileCheck ReadImpedanceCurveFile(const std::string& dosPath, CurvePoint* curve);

// The curve a module left when it was last left. `curve` is pointed at the service's own
// 536-point curve for `name` when it is null; a missing or damaged file leaves that curve as it
// is (empty the first time).
void LoadScratchCurve(const char* name, CurvePoint*& curve);
void SaveScratchCurve(const char* name, CurvePoint*& curve);

// The export name prompt of the text exports is ExportNamePrompt (modules/files/file_dialogs.h).

// The list the load dialog shows: the job folder's files of the kind (and its text curves),
// sorted, each "NAME.EXT".
std::vector<std::string> ListCurveFiles(const CurveFileFormat& format);
// A typed name: trimmed of blanks, upper case; empty when it is no plain DOS name of at most
// 8 characters. An extension is allowed only where `allowExtension` says so, and must be one the
// format reads.
std::string PlainFileName(const char* typed, const CurveFileFormat& format, bool allowExtension);
