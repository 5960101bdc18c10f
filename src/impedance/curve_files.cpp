#include "impedance/curve_files.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "dialogs/notices.h"
#include "impedance/impedance_settings.h"
#include "impedance/parameter_module.h"
#include "impedance/zma.h"
#include "modules/job_directory.h"
#include "modules/screen_keeper.h"
#include "platform/dos.h"
#include "platform/key_words.h"
#include "state/run_state.h"
#include "toolkit/toolkit.h"

using namespace toolkit;

namespace {

constexpr int kNameLength = 8;

// ---- the formats ----

bool ImpedanceCurveValid() {
  return CurveValid;
}

FileCheck ImportImpedanceText(const char* dosPath, const char* baseName) {
  FileCheck check = ImportZmaFile(dosPath, CurvePtr);
  if (!check) return check;
  CurveValid = true;
  std::memset(CurveName, 0, sizeof CurveName);
  std::strncpy(CurveName, baseName, kCurveNameLength);
  // A text curve carries no stamp of ours.
  CurveConditions = {};
  return check;
}

bool ExportImpedanceZma(const char* dosPath) {
  return WriteZmaFile(dosPath, CurvePtr, CurveName, CurveComment, CurveConditions);
}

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

std::string BaseName(const std::string& fileName) {
  return fileName.substr(0, fileName.find('.'));
}

std::string PathInJob(const std::string& fileName) {
  return JobFolder() + "\\" + fileName;
}

std::string Trimmed(const char* text) {
  std::string s(text);
  const size_t first = s.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

void NoticeFor(const char* what, const std::string& fileName, const std::string& reason) {
  const std::string line1 = std::string(what) + " " + fileName;
  ShowWarning(line1.substr(0, 40).c_str(), reason.substr(0, 40).c_str());
}

// ---- "LOAD FILE" ----

constexpr int kMaxListed = 500;
constexpr int kListStride = 14;
char ListItems[kMaxListed * kListStride];
ListBoxData FileList{130, 130, "FILES :", ListItems, kListStride, 12, 100, 0, 0, 0, 0, 0};
char kLoadLabel[] = "Lo&ad";
char kCancelLabel[] = "&Cancel";
ButtonData LoadButton{80, 18, kLoadLabel, 100, 0, 0};
ButtonData LoadCancelButton{80, 18, kCancelLabel, 101, 0, 0};
ControlRecord LoadControls[] = {
    {ListBox, 40, 10, TabStop | Enabled, &FileList, 0},
    {PushButton, 60, 180, TabStop | Default | Enabled, &LoadButton, 'A'},
    {PushButton, 120, 180, TabStop | Enabled, &LoadCancelButton, 'C'},
    EndOfControls(),
};
WindowRecord LoadWindow{130, 170, 220, 300, "LOAD FILE", 0, LoadControls, 0, 0, 0,
                        0,   0,   0,   0,   0,           0};

bool Leaves(const WindowRecord& w, int16_t cancelCode) {
  if (w.resultKind == KeyPress && static_cast<uint16_t>(w.resultCode) == platform::kKeyEsc)
    return true;
  if ((w.resultKind == LeftClick || w.resultKind == DoubleClick) && HitCloseIcon(w)) return true;
  return w.resultKind == Command && w.resultCode == cancelCode;
}

void FillFileList(const std::vector<std::string>& files) {
  std::memset(ListItems, 0, sizeof ListItems);
  FileList.top = 0;
  FileList.cursorRow = 0;
  int n = 0;
  for (const std::string& f : files) {
    if (n == kMaxListed) break;
    std::memcpy(ListItems + n * kListStride, f.data(), std::min<size_t>(f.size(), 12));
    ++n;
  }
  if (n == 0) BlankText(ListItems, ' ', kListStride);
  FileList.count = static_cast<int16_t>(std::max(n, 1));
}

// The chosen entry, or empty for Cancel.
std::string RunLoadWindow(const std::vector<std::string>& files) {
  FillFileList(files);
  WindowRecord& w = LoadWindow;
  ScreenKeeper keep(w.left, w.top, w.left + w.width + 1, w.top + w.height + 1);
  ShowWindow(w);
  DrawFrameIcons(w, false, false);
  std::string chosen;
  while (true) {
    EventStep(w);
    if (Leaves(w, 101)) break;
    if (w.resultKind == Command && w.resultCode == 100) {
      if (files.empty()) {
        ErrorBeep();
      } else {
        chosen = files[static_cast<size_t>(FileList.top + FileList.cursorRow)];
        break;
      }
    }
    FinishEventStep(w);
  }
  FinishEventStep(w);
  return chosen;
}

// ---- "SAVE FILE" ----

char SaveNameLine[kNameLength + 1] = "        ";
char SaveFieldBuffer[kNameLength + 1] = "        ";
EditFieldData SaveField{SaveFieldBuffer, kEditFramed, 100, kNameLength, 0};
char kSaveLabel[] = "&Save";
ButtonData SaveButton{80, 18, kSaveLabel, 100, 0, 0};
ButtonData SaveCancelButton{80, 18, kCancelLabel, 101, 0, 0};
CheckBoxData ZmaBox{"as .&zma text ", 102, 0, 1, 0};
constexpr int kZmaEntry = 5;
ControlRecord SaveControls[] = {
    {Label, 40, 20, 0, SaveNameLine, 0},
    {Label, 85, 20, 0, LabelText("FILENAME: "), 0},
    {EditField, 95, 100, TabStop | Enabled | Default, &SaveField, 0},
    {PushButton, 40, 200, TabStop | Default | Enabled, &SaveButton, 'S'},
    {PushButton, 80, 200, TabStop | Enabled, &SaveCancelButton, 'C'},
    {CheckBox, 120, 20, TabStop | Enabled, &ZmaBox, 'Z'},
    EndOfControls(),
};
WindowRecord SaveWindow{160, 170, 140, 300, "SAVE FILE", 0, SaveControls, 0, 0, 0,
                        0,   0,   0,   0,   0,           0};

// The name typed (without extension) and whether the text form was chosen; false for Cancel.
bool RunSaveWindow(const CurveFileFormat& format, std::string& name, bool& asText) {
  BlankText(SaveNameLine, ' ', kNameLength + 1);
  std::memcpy(SaveNameLine, format.curveName,
              std::min<size_t>(std::strlen(format.curveName), kNameLength));
  BlankText(SaveFieldBuffer, ' ', kNameLength + 1);
  SaveControls[kZmaEntry].flags = format.exportText ? (TabStop | Enabled) : Hidden;
  WindowRecord& w = SaveWindow;
  ScreenKeeper keep(w.left, w.top, w.left + w.width + 1, w.top + w.height + 1);
  ShowWindow(w);
  DrawFrameIcons(w, false, false);
  bool saved = false;
  while (true) {
    EventStep(w);
    if (Leaves(w, 101)) break;
    if (w.resultKind == Command && w.resultCode == 100) {
      name = PlainFileName(SaveFieldBuffer, format, false);
      if (name.empty()) {
        ErrorBeep();
      } else {
        asText = format.exportText != nullptr && ZmaBox.checked != 0;
        saved = true;
        break;
      }
    }
    FinishEventStep(w);
  }
  FinishEventStep(w);
  return saved;
}

bool ConfirmReplace(const std::string& fileName) {
  const std::string line = fileName + " exists already.";
  return MessageBox(kBoxYes | kBoxNo | kBoxDefaultNo, kConfirmationTitle, line.c_str(),
                    "Replace it ?", true, -1, -1) == kYesCode;
}

// ---- scratch curves ----

std::map<std::string, std::vector<CurvePoint>>& ScratchCurves() {
  static std::map<std::string, std::vector<CurvePoint>> curves;
  return curves;
}

}  // namespace

const CurveFileFormat* CurveFileFormatFor(uint8_t kind) {
  for (const CurveFileFormat& f : kFormats)
    if (f.kind == kind) return &f;
  return nullptr;
}

std::string PlainFileName(const char* typed, const CurveFileFormat& format, bool allowExtension) {
  const std::string text = dos::UpCase(Trimmed(typed));
  const std::string base = BaseName(text);
  if (!IsValidJobName(base)) return {};
  if (base.size() == text.size()) return base;
  if (!allowExtension) return {};
  const std::string ext = text.substr(base.size() + 1);
  const bool known = ext == format.extension || (format.importText && IsTextExtension(ext));
  return known ? text : std::string();
}

std::vector<std::string> ListCurveFiles(const CurveFileFormat& format) {
  std::vector<std::string> files;
  std::vector<std::string> extensions = {format.extension};
  if (format.importText) extensions.insert(extensions.end(), {"ZMA", "TXT"});
  for (const std::string& ext : extensions) {
    const std::string pattern = PathInJob("*." + ext);
    dos::SearchRec rec;
    for (int r = dos::FindFirst(pattern.c_str(), 0, rec); r == 0; r = dos::FindNext(rec))
      if ((rec.attr & dos::kAttrDirectory) == 0) files.push_back(dos::UpCase(rec.name));
  }
  std::sort(files.begin(), files.end());
  files.erase(std::unique(files.begin(), files.end()), files.end());
  return files;
}

bool LoadCurveFile(char* name, uint8_t* fileHeader) {
  const CurveFileFormat* format = CurveFileFormatFor(CurrentKind);
  if (format == nullptr) {
    ErrorBeep();
    return false;
  }
  std::string fileName;
  if (Trimmed(name).empty()) {
    fileName = RunLoadWindow(ListCurveFiles(*format));
    if (fileName.empty()) return false;
  } else {
    fileName = PlainFileName(name, *format, true);
    if (fileName.empty()) {
      NoticeFor("Not a file name:", Trimmed(name), "a name has at most 8 letters or digits");
      return false;
    }
    if (Extension(fileName).empty()) fileName += std::string(".") + format->extension;
  }
  const std::string path = PathInJob(fileName);
  const std::string ext = Extension(fileName);
  const FileCheck check = IsTextExtension(ext) && format->importText
                              ? format->importText(path.c_str(), BaseName(fileName).c_str())
                              : format->load(path.c_str());
  if (!check) {
    NoticeFor("Cannot load", fileName,
              check.reason.empty() ? "the file is not there" : check.reason);
    return false;
  }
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
  if (Trimmed(name).empty()) {
    if (!RunSaveWindow(*format, base, asText)) return false;
  } else {
    const std::string typed = PlainFileName(name, *format, true);
    base = BaseName(typed);
    asText = format->exportText != nullptr && Extension(typed) == "ZMA";
    if (base.empty()) {
      NoticeFor("Not a file name:", Trimmed(name), "a name has at most 8 letters or digits");
      return false;
    }
  }
  const std::string fileName = base + "." + (asText ? "ZMA" : format->extension);
  const std::string path = PathInJob(fileName);
  if (!EnsureJobFolder()) {
    NoticeFor("Cannot save", fileName, "the job folder cannot be made");
    return false;
  }
  if (mode == 1 && dos::FileExists(path.c_str()) && !ConfirmReplace(fileName)) return false;
  // The file carries the name it is saved under; a failed save keeps the old one.
  char kept[kCurveNameLength + 1];
  std::memcpy(kept, format->curveName, sizeof kept);
  std::memset(format->curveName, 0, kCurveNameLength + 1);
  std::memcpy(format->curveName, base.data(), std::min<size_t>(base.size(), kCurveNameLength));
  const bool ok = asText ? format->exportText(path.c_str()) : format->save(path.c_str());
  if (!ok) {
    std::memcpy(format->curveName, kept, sizeof kept);
    NoticeFor("Cannot save", fileName, "the disk refused the file");
  }
  return ok;
}

void LoadScratchCurve(const char* name, CurvePoint*& curve) {
  if (curve == nullptr) {
    std::vector<CurvePoint>& own = ScratchCurves()[dos::UpCase(name)];
    own.assign(kCurvePoints, CurvePoint{});
    curve = own.data();
  }
  ReadScratchCurve(name, curve);
}

void SaveScratchCurve(const char* name, CurvePoint*& curve) {
  if (curve != nullptr) WriteScratchCurve(name, curve);
}

void ExportNamePrompt(char* name, bool& cancelled) {
  static const CurveFileFormat kPlain = {0,       "TXT",   nullptr, nullptr,
                                         nullptr, nullptr, nullptr, nullptr};
  char field[kNameLength + 1];
  BlankText(field, ' ', kNameLength + 1);
  std::memcpy(field, name, std::min<size_t>(std::strlen(name), kNameLength));
  while (true) {
    const int16_t answer = MessageBox(kBoxOk | kBoxCancel | kBoxDefaultOk | kBoxPrompt,
                                      "EXPORT TEXT", "File name (.txt):", field, true, -1, -1);
    if (answer != kOkCode) {
      cancelled = true;
      return;
    }
    const std::string plain = PlainFileName(field, kPlain, false);
    if (!plain.empty()) {
      std::memset(name, 0, kNameLength + 1);
      std::memcpy(name, plain.data(), plain.size());
      cancelled = false;
      return;
    }
    ErrorBeep();
  }
}
