#include "impedance/parameter_module.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "board/board_registers.h"
#include "board/sine_engine.h"
#include "dialogs/notices.h"
#include "dialogs/switch_box.h"
#include "dsp/numeric.h"
#include "impedance/curve_files.h"
#include "impedance/fixed_text.h"
#include "impedance/impedance_settings.h"
#include "impedance/parameter_report.h"
#include "impedance/parameter_state.h"
#include "impedance/scratch_curve_file.h"
#include "impedance/speaker_parameters.h"
#include "impedance/text_export.h"
#include "modules/generator/generator_service.h"
#include "modules/generator/sine_table.h"
#include "modules/help/help_topic.h"
#include "modules/job_directory.h"
#include "modules/printing.h"
#include "platform/dos.h"
#include "platform/key_words.h"
#include "state/run_state.h"
#include "state/setup_record.h"
#include "toolkit/toolkit.h"

using namespace toolkit;

char ManufacturerBuffer[15] = "              ";
char ModelBuffer[15] = "              ";
char ReBuffer[7] = "      ";
char AmountBuffer[7] = "      ";
char DiameterBuffer[7] = "      ";
char ParamExportName[9] = "        ";

namespace {

ImpedanceCurve ParamCurve;
// Filled by LoadCurveFile; nothing here reads it.
uint8_t ParamFileHeader[kFileHeaderSize];
// LeaveModule only raises this; the window loop still finishes the current event step before it
// ends.
bool LeaveFlag = false;

constexpr const char* kSpeakerDataTitle = " SPEAKER DATA ";
constexpr uint16_t kPromptFlags = kBoxPrompt | kBoxDefaultOk | kBoxCancel | kBoxOk;  // 0x8019
constexpr int kSetupRate = 51200;

// Button codes, and the two codes the window acts on that no button sends.
enum : uint8_t {
  kQFactorsCode = 101,
  kAddedMassCode = 102,
  kKnownBoxCode = 103,
  kAboutCode = 104,
  kImportCode = 105,
  kLeaveCode = 106,
  kExportCode = 110,
};

char kQFactorsLabel[] = "&Q Factors";
char kAddedMassLabel[] = "&Added Mass";
char kKnownBoxLabel[] = "&Known Box";
char kAboutLabel[] = "A&bout";
char kImportLabel[] = "&Import";

}  // namespace

ButtonData QFactorsButton{114, 12, kQFactorsLabel, kQFactorsCode, 0, 0};
ButtonData AddedMassButton{114, 12, kAddedMassLabel, kAddedMassCode, 0, 0};
ButtonData KnownBoxButton{114, 12, kKnownBoxLabel, kKnownBoxCode, 0, 0};
ButtonData AboutButton{114, 12, kAboutLabel, kAboutCode, 0, 0};
ButtonData ImportButton{114, 12, kImportLabel, kImportCode, 0, 1};

namespace {

constexpr uint16_t kShown = TabStop | Enabled;
// RunParameterModule changes the flags of entries 1 and 2 by index, so Added Mass and Known Box
// must keep these places. They start without Enabled and get it from EnableSecondMeasurements.
ControlRecord ParameterControls[] = {
    {PushButton, 439, 20, kShown, &QFactorsButton, 'Q'},
    {PushButton, 439, 142, TabStop, &AddedMassButton, 'A'},
    {PushButton, 439, 264, TabStop, &KnownBoxButton, 'K'},
    {PushButton, 439, 386, kShown, &AboutButton, 'B'},
    {LatchButton, 439, 508, kShown, &ImportButton, 'I'},
    EndOfControls(),
};

}  // namespace

WindowRecord ParameterWindow{
    0, 0, 479, 639, "VARO - SPEAKER PARAMETERS EVALUATION", 0, ParameterControls, 0, 0, 0, 0, 0,
    0, 0, 0,   0};

namespace {

// ---- numbers in the prompts' buffers ----

// The value written into the start of its buffer; the rest of the field is blanked, so what
// the operator sees is exactly the value.
void WriteValue(char* buffer, int fieldLength, float value, int width) {
  // A text longer than the field is cut: in a field of 6, "1000.00" becomes "1000.0". The buffer
  // needs one byte more than fieldLength for the closing zero.
  const std::string text = FixedText(value, width, 2);
  std::memset(buffer, ' ', fieldLength);
  std::memcpy(buffer, text.data(), std::min<size_t>(text.size(), fieldLength));
  buffer[fieldLength] = '\0';
}

// The first word of the answer as a real; false when it is not a number.
bool FirstWordValue(const char* buffer, float& value) {
  // CutAfterFirstWord works on a counted string, with the length in byte 0, so the answer is
  // limited to 255 characters.
  uint8_t counted[256];
  const int length = std::min<int>(std::strlen(buffer), 255);
  counted[0] = static_cast<uint8_t>(length);
  std::memcpy(counted + 1, buffer, length);
  CutAfterFirstWord(counted);
  char word[27] = {};
  int start = 1;
  while (start <= counted[0] && counted[start] == ' ') ++start;
  // Characters start to counted[0] inclusive: with a count of 5 and two leading blanks, start is 3
  // and the length 5 - 3 + 1 = 3. The limit of 26 leaves room for the zero in word, and a blank
  // answer gives 0 or less and counts as no number.
  const int wordLength = std::min(counted[0] - start + 1, 26);
  if (wordLength <= 0) return false;
  std::memcpy(word, counted + start, wordLength);
  int16_t error = 0;
  ParseNumberField(word, value, error);
  return error == 0;
}

bool Prompt(const char* text, char* buffer) {
  return MessageBox(kPromptFlags, kSpeakerDataTitle, text, buffer, false, -1, -1) != kCancelCode;
}

// Asks until the answer is a number within low..high; the value is stored before it is checked,
// so a refused one stays in the record when the operator then cancels.
bool PromptValue(const char* text, char* buffer, float& field, float low, float high) {
  // Only a cancel or an accepted number ends the loop. Both limits themselves are accepted, and
  // text that is no number leaves the field as it was before the prompt returns.
  while (true) {
    if (!Prompt(text, buffer)) return false;
    float value = 0.0f;
    const bool number = FirstWordValue(buffer, value);
    if (number) field = value;
    if (number && value <= high && value >= low) return true;
  }
}

// The field needs 16 bytes: the count at 0, the characters at 1 to 14 and the zero at 15. The
// buffer must have 14 readable characters, which the blank-filled prompt buffers provide.
void SetCounted(uint8_t* field, const char* buffer) {
  // The 14 characters of the field and the zero that ends them: 15 stored characters.
  field[0] = 15;
  std::memcpy(field + 1, buffer, 14);
  field[15] = '\0';
}

// ---- drawing ----

void DrawFrameAndCurve() {
  DrawParameterFrame();
  if (ParamsValid) DrawParameterCurve();
}

void DrawAll() {
  DrawFrameAndCurve();
  DrawParameterResults();
}

void ShowParameterStatus() {
  ShowStatusLine(ParamName, "");
  ShowBenchStatus(ImpSettings.ImpedanceMode);
}

// Called after a successful evaluation or a load that leaves a valid curve, because the second
// measurements need a free-air result to compare with.
void EnableSecondMeasurements() {
  SetControlFlags(ParameterWindow, &AddedMassButton, kShown, 1);
  SetControlFlags(ParameterWindow, &KnownBoxButton, kShown, 1);
}

// ---- the file list of the import and load dialogs ----

constexpr int kListEntries = 200;
constexpr int kEntryStride = 14;
char FileItems[kListEntries * kEntryStride];
bool FileListEmpty = true;
ListBoxData FileList{140, 110, ".imp FILES :", FileItems, kEntryStride, 10, 100, 0, 0, 0, 0, 0};
char kLoadLabel[] = "&Load";
char kCancelLabel[] = "&Cancel";
ButtonData LoadButton{90, 15, kLoadLabel, 100, 0, 0};
ButtonData CancelButton{90, 15, kCancelLabel, 101, 0, 0};
// The list's caption stands above the list, clear of the line under the title bar.
ControlRecord FileControls[] = {
    {ListBox, 44, 20, kShown, &FileList, 0},
    {PushButton, 84, 200, kShown | Default, &LoadButton, 'L'},
    {PushButton, 124, 200, kShown, &CancelButton, 'C'},
    EndOfControls(),
};
WindowRecord FileWindow{130, 170, 202, 330, "IMPORT IMPEDANCE FILE", 0, FileControls, 0, 0, 0, 0, 0,
                        0,   0,   0,   0};

std::string JobPath() {
  return "data\\" + JobName() + "\\";
}

// The names the directory search returns for each extension, in its order, each once.
void BuildFileList(std::initializer_list<const char*> extensions) {
  std::memset(FileItems, 0, sizeof FileItems);
  int count = 0;
  for (const char* extension : extensions) {
    const std::string pattern = JobPath() + "*." + extension;
    dos::SearchRec rec;
    // The limit of 200 holds across all extensions together: once the list is full, the searches
    // for the remaining ones add nothing.
    for (int r = dos::FindFirst(pattern.c_str(), dos::kAttrAnyFile, rec);
         r == 0 && count < kListEntries; r = dos::FindNext(rec)) {
      char* entry = FileItems + count * kEntryStride;
      // The test of count keeps the first name from being compared with memory in front of the
      // array.
      if (count > 0 && std::strcmp(entry - kEntryStride, rec.name) == 0) continue;
      std::memcpy(entry, rec.name, std::min<size_t>(std::strlen(rec.name), 12));
      ++count;
    }
  }
  FileListEmpty = count == 0;
  if (FileListEmpty) {
    // The list box gets one blank row to show, and FileListEmpty makes Load beep instead of
    // returning that row as a file.
    std::memset(FileItems, ' ', 12);
    count = 1;
  }
  FileList.count = static_cast<int16_t>(count);
  // The list record is reused by each dialog, so a scroll position left from a longer list could
  // point past the end of this one.
  FileList.top = 0;
  FileList.cursorRow = 0;
}

// Runs the file window; the chosen DOS path, or "" when the operator cancelled.
std::string PickJobFile(const char* title, const char* caption,
                        std::initializer_list<const char*> extensions) {
  // Only the pointers are stored, and they stay in the records after the return, so title and
  // caption must be string literals or live as long.
  FileWindow.title = title;
  FileList.caption = caption;
  BuildFileList(extensions);
  WindowRecord& w = FileWindow;
  // The saved area is two larger than the window each way; the restore below must name the same
  // rectangle.
  SaveScreenArea(w.top, w.left, w.height + 2, w.width + 2);
  ShowWindow(w);
  std::string chosen;
  while (true) {
    EventStep(w);
    const bool esc =
        w.resultKind == KeyPress && static_cast<uint16_t>(w.resultCode) == platform::kKeyEsc;
    if (esc || (w.resultKind == Command && w.resultCode == 101)) break;
    if (w.resultKind == Command && w.resultCode == 100) {
      if (FileListEmpty) {
        ErrorBeep();
      } else {
        // The cursor row counts from the first visible entry: with top 10 and row 3 the choice is
        // entry 13, at byte 182 of FileItems.
        chosen = JobPath() + (FileItems + (FileList.top + FileList.cursorRow) * kEntryStride);
        break;
      }
    }
    FinishEventStep(w);
  }
  // Both ways out of the loop skip the FinishEventStep inside it, so the last step is finished
  // here, before the screen is restored.
  FinishEventStep(w);
  RestoreScreenArea(w.top, w.left, w.height + 2, w.width + 2);
  return chosen;
}

// The curve of an impedance file, read as the impedance screen's load reads it: a file that load
// refuses (damaged, foreign, short) is refused here too, with its reason shown, and the import
// counts as cancelled, so no step works on a curve the operator did not mean.
bool ReadImportedCurve(const std::string& path, CurvePoint* curve) {
  const FileCheck check = ReadImpedanceCurveFile(path, curve);
  if (!check) ShowWarning("The curve cannot be imported:", check.reason.substr(0, 40).c_str());
  return static_cast<bool>(check);
}

// ---- the second measurements ----

uint8_t SecondMethod = kExtraFitAddedMass;
// The hook passes only the curve, so the method and the amount are read from SecondMethod and
// Speaker, which SecondStep has filled before it installs the hook.
void FitCapturedSecondCurve(const CurvePoint* curve) {
  const double amount = SecondMethod == kExtraFitAddedMass ? Speaker.AddedMass : Speaker.BoxVolume;
  FitSecondCurve(curve, SecondMethod, amount, Speaker.Diameter);
}

void SecondStep(bool massNotVolume) {
  bool cancelled = false;
  MassOrVolumeDialog(cancelled, massNotVolume);
  DrawFrameAndCurve();
  if (cancelled) return;
  SecondMethod = massNotVolume ? kExtraFitAddedMass : kExtraFitBox;
  SecondCurveHook = FitCapturedSecondCurve;
  ImportImpedanceCurveHook = ImportImpedanceCurve;
  bool failed = false;
  if (massNotVolume)
    AddedMassMethod(failed);
  else
    KnownVolumeMethod(failed);
  SecondCurveHook = nullptr;
  if (failed) {
    if (!WarnSweepStopped())
      ShowParameterWarning(massNotVolume ? ParameterStep::AddedMass : ParameterStep::KnownVolume);
    DrawFrameAndCurve();
    return;
  }
  DrawAll();
}

// ---- the window's actions ----

void LeaveModule() {
  LeaveFlag = true;
  // Undoes the switch to kSetupRate made on entry, and leaves the board alone when the rate
  // already agrees with the setup.
  if (GetSampleRate() != Setup.Acquisition.SampleRate) SetSampleRate(Setup.Acquisition.SampleRate);
}

void About() {
  EditComment(ParamComment);
}

// The latch button keeps its own state, which is copied to ImportOn here; RunParameterModule
// copies it the other way on entry.
void ToggleImport() {
  ImportOn = ImportButton.state != 0;
}

void ExportIfValid() {
  if (ParamsValid) ExportParameterText();
}

void Help() {
  HelpTopic("PRM");
}

// The key and icon tables hold functions without arguments, so this wrapper supplies the name.
void LoadAsked() {
  LoadParameterFile("");
}

// Pages are 0 and 1. A click on the panel passes ResultsPage ^ 1, which turns 0 into 1 and 1 into
// 0 and so always redraws; PgUp on page 0 does nothing.
void TurnPage(uint8_t page) {
  if (ResultsPage == page) return;
  ResultsPage = page;
  DrawParameterResults();
}
void PageUp() {
  TurnPage(0);
}
void PageDown() {
  TurnPage(1);
}

struct CommandAction {
  int16_t code;
  void (*action)();
};
constexpr CommandAction kCommandActions[] = {
    {kQFactorsCode, QFactorStep}, {kAddedMassCode, AddedMassStep}, {kKnownBoxCode, KnownBoxStep},
    {kAboutCode, About},          {kImportCode, ToggleImport},     {kLeaveCode, LeaveModule},
    {kExportCode, ExportIfValid},
};

struct KeyAction {
  uint16_t key;
  void (*action)();
};
constexpr KeyAction kKeyActions[] = {
    {platform::kKeyCtrlF1, Help},
    {platform::kKeyAltP, PrintParameterScreen},
    {platform::kKeyF1, ModuleF1Service},
    {platform::kKeyF2, SaveParameterFile},
    {platform::kKeyF3, LoadAsked},
    {platform::kKeyF5, ChangeDirectoryDialog},
    {platform::kKeyF6, MakeDirectoryDialog},
    {platform::kKeyShiftF2, ExportIfValid},
    {platform::kKeyShiftF4, RunSwitchDialog},
    {platform::kKeyEsc, LeaveModule},
    {0x4900, PageUp},    // PgUp: the report's own page
    {0x5100, PageDown},  // PgDn: the extra fit's page
};

struct IconAction {
  bool (*hit)(const WindowRecord&);
  void (*action)();
};
constexpr IconAction kIconActions[] = {
    {HitLoadIcon, LoadAsked},
    {HitSaveIcon, SaveParameterFile},
    {HitPrintIcon, PrintParameterScreen},
    {HitHelpIcon, Help},
    {HitCloseIcon, LeaveModule},
};

bool InResultsPanel(int x, int y) {
  // The comparisons are strict, so a click on the panel's border lines does not count. For a click
  // the caller passes resultExtra as x and resultCode as y.
  return x > kResultsLeft && x < kResultsLeft + kResultsWidth && y > kResultsTop &&
         y < kResultsTop + kResultsHeight;
}

void ActOnResult(const WindowRecord& w) {
  switch (w.resultKind) {
    case Command:
      for (const CommandAction& c : kCommandActions)
        if (c.code == w.resultCode) return c.action();
      return;
    case KeyPress:
      // The code is compared as an unsigned 16-bit value, the type of the table's keys.
      for (const KeyAction& k : kKeyActions)
        if (k.key == static_cast<uint16_t>(w.resultCode)) return k.action();
      return;
    case LeftClick:
      // Icons are tried first, and a hit returns at once, so one click never both runs an icon's
      // action and turns the page.
      for (const IconAction& i : kIconActions)
        if (i.hit(w)) return i.action();
      // Beside the title-bar icons: a click on the results panel turns its page.
      if (InResultsPanel(w.resultExtra, w.resultCode)) TurnPage(ResultsPage ^ 1);
      return;
    default:
      return;
  }
}

}  // namespace

// ---- the prompts ----

void SpeakerDataDialog(bool& cancelled) {
  const SpeakerRecord saved = Speaker;
  // The prompts fill an empty record, so added mass, volume and diameter of the previous speaker
  // go too. A cancel at any of the three prompts brings the whole old record back, but not the
  // text in the prompt buffers.
  Speaker = SpeakerRecord{};
  cancelled = false;
  auto cancel = [&] {
    cancelled = true;
    Speaker = saved;
  };
  if (!Prompt("Manufacturer", ManufacturerBuffer)) return cancel();
  SetCounted(Speaker.Manufacturer, ManufacturerBuffer);
  if (!Prompt("Model", ModelBuffer)) return cancel();
  SetCounted(Speaker.Model, ModelBuffer);
  WriteValue(ReBuffer, 6, Speaker.Re, 3);
  // The record is packed: the prompt works on a copy, not a reference into it.
  float re = Speaker.Re;
  const bool given = PromptValue("Re", ReBuffer, re, 1.0f, 100.0f);
  // Stored even after a cancel, which does no harm because cancel() then puts the saved record
  // back.
  Speaker.Re = re;
  if (!given) return cancel();
}

void MassOrVolumeDialog(bool& cancelled, bool massNotVolume) {
  cancelled = false;
  // The record is packed: the prompts work on copies and store them back as they go.
  float amount = massNotVolume ? Speaker.AddedMass : Speaker.BoxVolume;
  WriteValue(AmountBuffer, 6, amount, 3);
  const bool amountGiven = PromptValue(massNotVolume ? "Added mass [g]" : "Volume [L]",
                                       AmountBuffer, amount, 0.1f, 1000.0f);
  // Unlike SpeakerDataDialog, nothing is restored on a cancel: the last number typed stays in the
  // record, even one outside the limits.
  if (massNotVolume) {
    Speaker.AddedMass = amount;
  } else {
    Speaker.BoxVolume = amount;
  }
  if (!amountGiven) {
    cancelled = true;
    return;
  }
  float diameter = Speaker.Diameter;
  WriteValue(DiameterBuffer, 6, diameter, 5);
  if (!PromptValue("Diameter [mm]", DiameterBuffer, diameter, 15.0f, 1000.0f)) cancelled = true;
  Speaker.Diameter = diameter;
}

void ImportImpedanceCurve(bool& cancelled) {
  // Set first, so that leaving the file window without a choice already counts as cancelled.
  cancelled = true;
  const std::string path =
      PickJobFile("IMPORT IMPEDANCE FILE", ".imp FILES :", {"imp", "zma", "txt"});
  if (path.empty()) return;
  cancelled = !ReadImportedCurve(path, ParamCurvePtr);
}

// ---- the steps ----

void QFactorStep() {
  const SpeakerRecord before = Speaker;
  bool cancelled = false;
  SpeakerDataDialog(cancelled);
  DrawFrameAndCurve();
  if (cancelled) return;
  if (ImportOn) {
    ImportImpedanceCurve(cancelled);
    // No curve came in: the step did not happen, and the results stay those of the curve shown.
    if (cancelled) {
      Speaker = before;
      return;
    }
  } else {
    if (NoBoard) return;
    SweepFreeAir(ParamCurvePtr);
    // A curve cut short is not evaluated: its resonance may lie beyond the stop.
    if (SweepStopReport() != nullptr) {
      Speaker = before;
      ParamsValid = false;
      DrawFrameAndCurve();
      WarnSweepStopped();
      return;
    }
  }
  ParamsValid = true;
  DrawFrameAndCurve();
  std::strcpy(ParamName, "NONAME");
  ShowParameterStatus();
  bool failed = false;
  EvaluateQFactors(ParamCurvePtr, failed);
  FitFreeAirCurve(ParamCurvePtr, Speaker.Re);
  if (failed) {
    ShowParameterWarning(ParameterStep::QFactors);
    DrawFrameAndCurve();
    return;
  }
  DrawAll();
  EnableSecondMeasurements();
}

void AddedMassStep() {
  SecondStep(true);
}

void KnownBoxStep() {
  SecondStep(false);
}

// ---- files, print, export ----

void LoadParameterFile(const char* name) {
  // Twelve characters and a zero; the loop stops at index 11 and the zeroed array supplies the end
  // of the string.
  char typed[13] = {};
  // Copied by hand: GCC 12's Release build warns on strncpy of a name that fills the field.
  for (size_t i = 0; i + 1 < sizeof typed && name[i] != '\0'; ++i) typed[i] = name[i];
  LoadCurveFile(typed, ParamFileHeader);
  // This asks whether any curve is held, not whether the load succeeded: with an earlier curve in
  // place the window is redrawn in both cases.
  if (!ParamsValid) return;
  DrawAll();
  ShowParameterStatus();
  EnableSecondMeasurements();
}

void SaveParameterFile() {
  if (!ParamsValid) {
    ErrorBeep();
    return;
  }
  char name[1] = {'\0'};
  SaveCurveFile(name, 1);
  ShowParameterStatus();
}

void PrintParameterScreen() {
  // The strip has colour 9 only for the printout. The band colour and the line at 371 are put back
  // afterwards, so PrintScreen must stay between the two fills.
  FillBox(9, 20, 369, 619, 373);
  PrintScreen(20, 28, 619, 428, 9, KindParameters, ParamComment, ParamName, "");
  FillBox(FrameBandColour, 20, 369, 619, 373);
  DrawLine(20, 371, 619, 371, FaceColour);
  if (Setup.FormFeed != 0) PrintFollowUp();
}

void ExportParameterText() {
  bool cancelled = false;
  ExportNamePrompt(ParamExportName, cancelled);
  if (cancelled) return;
  SetPointerShape(HourglassPointer);
  const std::string text =
      ParameterExportText(ParamCurvePtr, Speaker,
                          ExtraFit.valid && ExtraFit.freeAir.ok ? ExtraFit.freeAir.Le : -1.0) +
      "\r\n" + ExtraFitText(ExtraFit);
  const bool written =
      EnsureJobFolder() && dos::WriteFile(ExportTextPath(JobName(), ParamExportName).c_str(),
                                          text.data(), static_cast<uint32_t>(text.size()));
  SetPointerShape(ArrowPointer);
  if (!written) ShowWarning("The text file could not be written", ParamExportName);
}

// ---- the window ----

void RunParameterModule() {
  ResetBoardLevels();
  SetSampleRate(kSetupRate);
  // Must precede LoadScratchCurve, which reads into the curve this points at; the same scratch
  // curve is written back when the window closes.
  ParamCurvePtr = ParamCurve;
  LoadScratchCurve(kParameterScratchName, ParamCurvePtr);
  SweepPrepare();
  LeaveFlag = false;
  // The second measurements wait for a free-air evaluation in every visit.
  ParameterControls[1].flags = TabStop;
  ParameterControls[2].flags = TabStop;
  ImportButton.state = ImportOn ? 1 : 0;
  ShowWindow(ParameterWindow);
  DrawFrameIcons(ParameterWindow, true, true);
  ShowParameterStatus();
  // Without a valid curve the speaker's data would belong to nothing shown, so the results start
  // from an empty record.
  if (!ParamsValid) Speaker = SpeakerRecord{};
  DrawAll();
  if (LaunchMode && LaunchFile[0] != '\0' && LaunchKind == KindParameters)
    LoadParameterFile(LaunchFile);
  // ActOnResult needs the result that EventStep has just left in the window record, and
  // FinishEventStep closes the step after the action.
  while (!LeaveFlag) {
    EventStep(ParameterWindow);
    ActOnResult(ParameterWindow);
    FinishEventStep(ParameterWindow);
  }
  SaveScratchCurve(kParameterScratchName, ParamCurvePtr);
}

void ResetParameterState() {
  ParamsValid = false;
  std::strcpy(ParamName, "NONAME");
  std::memset(ParamComment, ' ', 48);
  ParamComment[48] = '\0';
  for (char* b : {ManufacturerBuffer, ModelBuffer}) {
    std::memset(b, ' ', 14);
    b[14] = '\0';
  }
  for (char* b : {ReBuffer, AmountBuffer, DiameterBuffer}) {
    std::memset(b, ' ', 6);
    b[6] = '\0';
  }
  for (char* b : {ParamExportName}) {
    std::memset(b, ' ', 8);
    b[8] = '\0';
  }
  std::memset(ParamCurve, 0, sizeof ParamCurve);
  ParamCurvePtr = ParamCurve;
  // The button's latch is not touched here; it follows ImportOn at the next entry to the window.
  ImportOn = false;
  ResultsPage = 0;
  ClearExtraFit();
  Speaker = SpeakerRecord{};
}
