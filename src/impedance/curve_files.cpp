/*
 * Loads and saves the curve measurements' files and keeps scratch curves between visits.
 * CurrentKind picks a row of kFormats, and loading and saving then work through that row's
 * function pointers, so neither names a particular measurement. Loading goes from a typed or
 * chosen name to a job-folder path, then by extension to the text import or the kind's own loader.
 * Saving builds the path the same way, but puts the new curve name in the shared state before the
 * writer runs. ReadImpedanceCurveFile stands apart: it fills a curve the caller supplies.
 */
#include "impedance/curve_files.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "dialogs/notices.h"
#include "impedance/imp_file.h"
#include "impedance/impedance_settings.h"
#include "impedance/parameter_state.h"
#include "impedance/scratch_curve_file.h"
#include "impedance/sml_file.h"
#include "impedance/zma.h"
#include "modules/files/file_dialogs.h"
#include "modules/job_directory.h"
#include "platform/dos.h"
#include "state/run_state.h"
#include "toolkit/toolkit.h"

using namespace toolkit;

namespace {

// ---- the formats ----

bool ImpedanceCurveValid() {
  return CurveValid;
}

// Reads the text straight into the module's curve; the valid flag, name, conditions and comment
// change only once the reader has accepted the file.
FileCheck ImportImpedanceText(const char* dosPath, const char* baseName) {
  FileCheck check = ImportZmaFile(dosPath, CurvePtr);
  if (!check) return check;
  CurveValid = true;
  std::memset(CurveName, 0, sizeof CurveName);
  // strncpy adds no zero after a name of full length, so the clearing above is what ends an
  // 8-character name.
  std::strncpy(CurveName, baseName, kCurveNameLength);
  // A text curve carries no stamp or comment of ours: the last curve's must not print on it.
  CurveConditions = {};
  std::memset(CurveComment, ' ', 48);  // the comment editor's 48 blanks
  CurveComment[48] = '\0';
  return check;
}

bool ExportImpedanceZma(const char* dosPath) {
  return WriteZmaFile(dosPath, CurvePtr, CurveName, CurveComment, CurveConditions);
}

// A null importText or exportText switches text curves off for that kind: the load then goes to
// the kind's own loader and the save dialog offers no text choice.
const CurveFileFormat kFormats[] = {
    {KindImpedance, "IMP", LoadImpedanceState, SaveImpedanceState, ImpedanceCurveValid,
     ImportImpedanceText, ExportImpedanceZma, CurveName},
    {KindParameters, "SML", LoadParameterState, SaveParameterState, ParameterCurveValid, nullptr,
     nullptr, ParamName},
};

bool IsTextExtension(const std::string& ext) {
  return ext == "ZMA" || ext == "TXT";
}

std::string Extension(const std::string& fileName) {
  const size_t dot = fileName.rfind('.');
  return dot == std::string::npos ? std::string() : fileName.substr(dot + 1);
}

// The folder part is cut off first so that a dot in a folder name is not taken for the extension:
// "C:\JOB.1\CURVE" gives an empty string, not "1\CURVE".
std::string UpperExtension(const std::string& path) {
  const size_t slash = path.find_last_of("\\/");
  return dos::UpCase(Extension(slash == std::string::npos ? path : path.substr(slash + 1)));
}

// Cuts at the first dot; without a dot, find returns npos and substr keeps the whole name.
std::string BaseName(const std::string& fileName) {
  return fileName.substr(0, fileName.find('.'));
}

// The reason is shown whole: the box grows to the longest line the screen holds.
void NoticeFor(const char* what, const std::string& fileName, const std::string& reason) {
  const std::string line1 = std::string(what) + " " + fileName;
  ShowWarning(line1.c_str(), reason.c_str());
}

std::vector<std::string> ExtensionsRead(const CurveFileFormat& format) {
  std::vector<std::string> extensions = {format.extension};
  if (format.importText) extensions.insert(extensions.end(), {"ZMA", "TXT"});
  return extensions;
}

// ---- scratch curves ----

std::map<std::string, std::vector<CurvePoint>>& ScratchCurves() {
  // Map entries stay where they are when others are added, so a pointer handed out for one name
  // survives the first use of another.
  static std::map<std::string, std::vector<CurvePoint>> curves;
  return curves;
}

}  // namespace

const CurveFileFormat* CurveFileFormatFor(uint8_t kind) {
  for (const CurveFileFormat& f : kFormats)
    if (f.kind == kind) return &f;
  return nullptr;
}

// An empty list tells the general PlainFileName that no extension is accepted.
std::string PlainFileName(const char* typed, const CurveFileFormat& format, bool allowExtension) {
  return PlainFileName(typed, allowExtension ? ExtensionsRead(format) : std::vector<std::string>{});
}

std::vector<std::string> ListCurveFiles(const CurveFileFormat& format) {
  return ListJobFiles(ExtensionsRead(format));
}

bool LoadCurveFile(char* name, uint8_t* fileHeader) {
  const CurveFileFormat* format = CurveFileFormatFor(CurrentKind);
  if (format == nullptr) {
    ErrorBeep();
    return false;
  }
  std::string fileName;
  if (TrimBlanks(name).empty()) {
    fileName = ChooseFileDialog(ListCurveFiles(*format));
    if (fileName.empty()) return false;
  } else {
    fileName = PlainFileName(name, *format, true);
    if (fileName.empty()) {
      NoticeFor("Not a file name:", TrimBlanks(name), "a name has at most 8 letters or digits");
      return false;
    }
    // A bare name takes the kind's own extension, so "CURVE" becomes "CURVE.IMP" for an impedance
    // measurement and is never tried as text.
    if (Extension(fileName).empty()) fileName += std::string(".") + format->extension;
  }
  const std::string path = JobFilePath(fileName);
  const std::string ext = Extension(fileName);
  const FileCheck check = IsTextExtension(ext) && format->importText
                              ? format->importText(path.c_str(), BaseName(fileName).c_str())
                              : format->load(path.c_str());
  if (!check) {
    NoticeFor("Cannot load", fileName,
              check.reason.empty() ? "the file is not there" : check.reason);
    return false;
  }
  // The caller's buffer must hold kFileHeaderSize bytes. A path of 50 characters is cut to 43,
  // with 43 in byte 0; a shorter one leaves zeros behind it.
  if (fileHeader != nullptr) {
    std::memset(fileHeader, 0, kFileHeaderSize);
    const size_t n = std::min<size_t>(path.size(), kFileHeaderSize - 1);
    fileHeader[0] = static_cast<uint8_t>(n);
    std::memcpy(fileHeader + 1, path.data(), n);
  }
  return true;
}

bool SaveCurveFile(char* name, uint8_t mode) {
  const CurveFileFormat* format = CurveFileFormatFor(CurrentKind);
  if (format == nullptr || !format->curveValid()) {
    ErrorBeep();
    return false;
  }
  std::string base;
  bool asText = false;
  if (TrimBlanks(name).empty()) {
    if (!SaveNameDialog(format->curveName, format->exportText ? "as .&zma text " : nullptr, base,
                        asText))
      return false;
  } else {
    // A refused name comes back empty, which makes base empty and leads to the notice below. Only
    // a typed ZMA selects the text export.
    const std::string typed = PlainFileName(name, *format, true);
    base = BaseName(typed);
    asText = format->exportText != nullptr && Extension(typed) == "ZMA";
    if (base.empty()) {
      NoticeFor("Not a file name:", TrimBlanks(name), "a name has at most 8 letters or digits");
      return false;
    }
  }
  const std::string fileName = base + "." + (asText ? "ZMA" : format->extension);
  const std::string path = JobFilePath(fileName);
  if (!EnsureJobFolder()) {
    NoticeFor("Cannot save", fileName, "the job folder cannot be made");
    return false;
  }
  // Asking comes before the curve name is touched, so an operator who declines keeps the old name
  // without any restoring.
  if (mode == 1 && dos::FileExists(path.c_str()) && !ConfirmReplace(fileName)) return false;
  // The file carries the name it is saved under; a failed save keeps the old one.
  char kept[kCurveNameLength + 1];
  std::memcpy(kept, format->curveName, sizeof kept);
  std::memset(format->curveName, 0, kCurveNameLength + 1);
  // Copies at most 8 characters over a cleared buffer, so the last byte stays zero and the name is
  // always ended.
  std::memcpy(format->curveName, base.data(), std::min<size_t>(base.size(), kCurveNameLength));
  const bool ok = asText ? format->exportText(path.c_str()) : format->save(path.c_str());
  if (!ok) {
    std::memcpy(format->curveName, kept, sizeof kept);
    NoticeFor("Cannot save", fileName, "the disk refused the file");
  }
  return ok;
}

FileCheck ReadImpedanceCurveFile(const std::string& dosPath, CurvePoint* curve) {
  if (IsTextExtension(UpperExtension(dosPath))) return ImportZmaFile(dosPath.c_str(), curve);
  // Static because the record holds a whole curve of over 6 KB, which is kept off the stack; calls
  // share it, so two must not run at once.
  static ImpedanceFileData data;
  const FileCheck check = ReadImpedanceFile(dosPath.c_str(), data);
  // The target must have room for the full 536 points, since the whole array is copied whatever
  // the number of points in use.
  if (check) std::memcpy(curve, data.curve, sizeof data.curve);
  return check;
}

void LoadScratchCurve(const char* name, CurvePoint*& curve) {
  if (curve == nullptr) {
    // Names are matched in upper case, so "zma1" and "ZMA1" share one curve.
    std::vector<CurvePoint>& own = ScratchCurves()[dos::UpCase(name)];
    // Clears the curve before the file is read, so a null pointer starts from zeros even if the
    // name was used before. The size never changes after the first call, which keeps earlier
    // pointers to this storage good.
    own.assign(kCurvePoints, CurvePoint{});
    curve = own.data();
  }
  ReadScratchCurve(name, curve);
}

void SaveScratchCurve(const char* name, CurvePoint*& curve) {
  // The program's own keeping: a refused scratch file only means the next visit starts empty.
  if (curve != nullptr) (void)WriteScratchCurve(name, curve);
}
