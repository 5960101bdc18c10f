#include "measurements/impedance/impedance_screen.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "board/board_registers.h"
#include "board/sine_engine.h"
#include "dialogs/notices.h"
#include "dialogs/switch_box.h"
#include "impedance/auto_scale.h"
#include "impedance/curve_files.h"
#include "impedance/display_state.h"
#include "impedance/impedance_dialogs.h"
#include "impedance/impedance_graph.h"
#include "impedance/impedance_modes.h"
#include "impedance/impedance_settings.h"
#include "impedance/scratch_curve_file.h"
#include "impedance/text_export.h"
#include "machine/clock.h"
#include "modules/generator/generator_level.h"
#include "modules/generator/generator_service.h"
#include "modules/help/help_topic.h"
#include "modules/job_directory.h"
#include "modules/printing.h"
#include "platform/graphics.h"
#include "platform/key_words.h"
#include "state/run_state.h"
#include "state/setup_record.h"
#include "toolkit/toolkit.h"

using namespace toolkit;

int16_t MarkerX = 0;
char ImpedanceExportName[9] = "        ";

namespace {

bool LeaveFlag = false;
// The file header LoadCurveFile fills in; nothing here reads it.
uint8_t FileHeader[kFileHeaderSize];

char kSettLabel[] = "&Sett";
char kModeLabel[] = "&Mode";
char kPhaseLabel[] = "&Phase";
char kOverLabel[] = "&Over";
char kAboutLabel[] = "&About";
char kGoLabel[] = "&Go";
ButtonData SettButton{93, 12, kSettLabel, 101, 0, 0};
ButtonData ModeButton{93, 12, kModeLabel, 102, 0, 0};
ButtonData AboutButton{93, 12, kAboutLabel, 105, 0, 0};
ButtonData GoButton{93, 12, kGoLabel, 106, 0, 0};

constexpr int16_t kButtonRow = 439;

}  // namespace

ButtonData PhaseButton{93, 12, kPhaseLabel, 103, 0, 1};
ButtonData OverButton{93, 12, kOverLabel, 104, 0, 1};

namespace {

ControlRecord ImpedanceControls[] = {
    {PushButton, kButtonRow, 20, TabStop | Enabled, &SettButton, 'S'},
    {PushButton, kButtonRow, 122, TabStop | Enabled, &ModeButton, 'M'},
    {LatchButton, kButtonRow, 224, TabStop | Enabled, &PhaseButton, 'P'},
    {LatchButton, kButtonRow, 326, TabStop | Enabled, &OverButton, 'O'},
    {PushButton, kButtonRow, 428, TabStop | Enabled, &AboutButton, 'A'},
    {PushButton, kButtonRow, 530, TabStop | Enabled, &GoButton, 'G'},
    EndOfControls(),
};

}  // namespace

WindowRecord ImpedanceWindow{
    0, 0, 479, 639, "VARO - IMPEDANCE ANALYSIS", 0, ImpedanceControls, 0, 0, 0, 0, 0, 0, 0, 0, 0};

namespace {

// ---- drawing ----

void StatusLine() {
  ShowStatusLine(CurveName, nullptr);
}

void DrawCurvesAndMarker() {
  DrawImpedanceCurves();
  DrawMarker(MarkerX);
}

void RedrawCurve() {
  if (!CurveValid) return;
  BuildCurvePolyline();
  DrawCurvesAndMarker();
}

void MoveMarker(int to) {
  DrawMarker(MarkerX);
  MarkerX = static_cast<int16_t>(to);
  DrawMarker(MarkerX);
}

// ---- the sweep as the operator sees it ----

void ShowMeasuring(float hz, int pass) {
  char line[40];
  std::snprintf(line, sizeof line, "%s%.1f Hz", pass == 0 ? "" : "CH B ", static_cast<double>(hz));
  StatusLine();
  // The frequency stands where the marker's read-out goes, until the curve is done.
  HidePointer();
  const gfx::ViewPort saved = gfx::GetViewSettings();
  gfx::SetViewPort(0, 455, gfx::kMaxX, gfx::kMaxY, true);
  FillBox(5, 250, 2, 628, 17);
  SetTextStyle(gfx::DefaultFont, gfx::HorizDir, 1, gfx::LeftText, gfx::CenterText);
  gfx::SetColor(1);
  gfx::OutTextXY(250, 10, "MEASURING: ");
  gfx::OutTextXY(250 + 11 * 8, 10, line);
  gfx::SetViewPort(saved.left, saved.top, saved.right, saved.bottom, saved.clip);
  ShowPointer();
}

void ShowMeasured(const CurvePoint* impedance, int index) {
  if (index > 0) DrawCurveSegment(impedance[index - 1], impedance[index]);
}

// ---- the actions of the table ----

void Settings() {
  ImpedanceSettingsDialog();
  DrawImpedanceFrame();
  const ImpedanceSettings& s = ImpSettings;
  const ImpedanceSettings& k = SavedImpSettings;
  if (s.FrequencyScale != k.FrequencyScale || s.LogAmplitude != k.LogAmplitude ||
      s.AmplitudeMax != k.AmplitudeMax || s.AmplitudeMin != k.AmplitudeMin) {
    ResetOverlays();
    if (QcMode) BuildLimitCurves();
  }
  RedrawCurve();
}

void Mode() {
  ImpedanceModeDialog();
  DrawImpedanceFrame();
  if (CurveValid) DrawCurvesAndMarker();
}

void TogglePhase() {
  PhaseDisplay = PhaseButton.state != 0;
  if (!CurveValid) return;
  DrawImpedanceFrame();
  StatusLine();
  RedrawCurve();
}

void ToggleOver() {
  OverlayOn = OverButton.state != 0;
  if (!CurveValid) return;
  DrawImpedanceFrame();
  DrawCurvesAndMarker();
}

void About() {
  if (CurveValid)
    EditComment(CurveComment);
  else
    ErrorBeep();
}

void Go() {
  if (NoBoard)
    ErrorBeep();
  else
    MeasureImpedance();
}

void Help() {
  HelpTopic("IMP");
}

void QcEnd() {
  if (!QcMode) return;
  ImpedanceQc.sequenceAbort = true;
  LeaveFlag = true;
  if (GetSampleRate() != Setup.Acquisition.SampleRate) SetSampleRate(Setup.Acquisition.SampleRate);
}

void MarkerBy(int step) {
  if (!CurveValid) return;
  const int reach = std::abs(step);
  const bool inside = step < 0 ? MarkerX > GraphX0 + reach : MarkerX < GraphX1 - reach;
  if (inside) MoveMarker(MarkerX + step);
}
void MarkerLeft() {
  MarkerBy(-1);
}
void MarkerRight() {
  MarkerBy(1);
}
void MarkerFarLeft() {
  MarkerBy(-20);
}
void MarkerFarRight() {
  MarkerBy(20);
}

void Print() {
  PrintImpedanceScreen();
}
void ModuleF1() {
  ModuleF1Service();
}
void SaveKey() {
  SaveImpedanceFile("", 1);
}
void LoadKey() {
  LoadImpedanceFile("");
}

void GeneratorLevel() {
  GeneratorLevelDialog(ModuleSettings[kSineModuleSettings], 1);
  DrawImpedanceFrame();
  if (CurveValid) {
    DrawImpedanceCurves();
    StatusLine();
    DrawMarker(MarkerX);
  }
  if (QcMode && !ImpedanceQc.hold && QcServices.QcIdle) SetIdleHook(QcServices.QcIdle);
}

void ChangeDirectory() {
  ChangeDirectoryDialog();
}
void MakeDirectory() {
  MakeDirectoryDialog();
}

void LevelBy(float db) {
  OutputLevelDb = std::clamp(OutputLevelDb + db, -63.0f, 12.0f);
  SetOutputLevel(OutputLevelDb);
}
void LevelDown() {
  LevelBy(-1.0f);
}
void LevelUp() {
  LevelBy(1.0f);
}
void LevelDownFine() {
  LevelBy(-0.1f);
}
void LevelUpFine() {
  LevelBy(0.1f);
}

void RangeDown() {
  if (InputRange > -4) --InputRange;
  SetInputRange(InputRange);
}

void ExportKey() {
  if (CurveValid)
    ExportImpedanceText();
  else
    ErrorBeep();
}

void SwitchBox() {
  RunSwitchDialog();
}

void Leave() {
  LeaveImpedanceModule();
}
void QcSpace() {
  if (QcMode) LeaveImpedanceModule();
}

struct ButtonAction {
  int16_t code;
  void (*act)();
};
constexpr ButtonAction kButtons[] = {
    {101, Settings}, {102, Mode}, {103, TogglePhase}, {104, ToggleOver}, {105, About}, {106, Go},
};

struct KeyAction {
  uint16_t key;
  void (*act)();
};
constexpr KeyAction kKeys[] = {
    {platform::kKeyCtrlF1, Help},
    {platform::ScanKey(platform::kScanEnd), QcEnd},
    {platform::ScanKey(platform::kScanLeft), MarkerLeft},
    {platform::ScanKey(platform::kScanRight), MarkerRight},
    {0x7300, MarkerFarLeft},
    {0x7400, MarkerFarRight},
    {platform::kKeyAltP, Print},
    {platform::kKeyF1, ModuleF1},
    {platform::kKeyF2, SaveKey},
    {platform::kKeyF3, LoadKey},
    {platform::kKeyF4, GeneratorLevel},
    {platform::kKeyF5, ChangeDirectory},
    {platform::kKeyF6, MakeDirectory},
    {platform::kKeyF7, LevelDown},
    {platform::kKeyF8, LevelUp},
    {platform::kKeyShiftF7, LevelDownFine},
    {platform::kKeyShiftF8, LevelUpFine},
    {platform::kKeyF10, RangeDown},
    {platform::kKeyShiftF2, ExportKey},
    {platform::kKeyShiftF4, SwitchBox},
    {platform::kKeyEsc, Leave},
    {platform::kKeySpace, QcSpace},
};

struct IconAction {
  bool (*hit)(const WindowRecord&);
  void (*act)();
};
constexpr IconAction kIcons[] = {
    {HitLoadIcon, LoadKey}, {HitSaveIcon, SaveKey}, {HitPrintIcon, Print},
    {HitHelpIcon, Help},    {HitCloseIcon, Leave},
};

void ClickInGraph(int x, int y) {
  if (x > GraphX0 && x < GraphX1 && y > GraphY0 && y < GraphY1 && CurveValid) MoveMarker(x);
}

void ActOn(const WindowRecord& w) {
  if (w.resultKind == Command) {
    for (const ButtonAction& b : kButtons)
      if (b.code == w.resultCode) return b.act();
  } else if (w.resultKind == KeyPress) {
    for (const KeyAction& k : kKeys)
      if (k.key == static_cast<uint16_t>(w.resultCode)) return k.act();
  } else if (w.resultKind == LeftClick || w.resultKind == LeftDrag) {
    for (const IconAction& i : kIcons)
      if (i.hit(w)) return i.act();
    ClickInGraph(w.resultExtra, w.resultCode);
  }
}

// ---- entry and exit ----

void QualityControlSteps() {
  if (!QcMode) return;
  if (ImpedanceQc.start && QcServices.QcStart) QcServices.QcStart(0);
  if (ImpedanceQc.autoSave) {
    if (ImpedanceQc.saveAndLeave) {
      if (QcServices.QcAutoSave) QcServices.QcAutoSave();
      LeaveFlag = true;
    }
    SaveImpedanceFile(ImpedanceQc.fileName, ImpedanceQc.saveAndLeave ? 1 : 0);
  }
  if (ImpedanceQc.waitAndLeave) {
    while (!KeyWaiting() && !(QcServices.QcPoll && QcServices.QcPoll() && !ImpedanceQc.hold)) {
      machine::TheClock().IdlePass();
    }
    if (KeyWaiting() && ReadKey() == 0x4F00) ImpedanceQc.sequenceAbort = true;
    LeaveFlag = true;
  }
}

void Enter() {
  ApplyImpedanceSettings();
  SetSampleRate(51200);
  LoadScratchCurve(kImpedanceScratchName, CurvePtr);
  OverlayButtonWindow = &ImpedanceWindow;
  OverlayButton = &OverButton;
  PhaseButton.state = PhaseDisplay ? 1 : 0;
  OverButton.state = OverlayOn ? 1 : 0;
  ShowWindow(ImpedanceWindow);
  DrawFrameIcons(ImpedanceWindow, true, true);
  ReadDisplayState();
  DrawImpedanceFrame();
  MarkerX = static_cast<int16_t>(GraphX0 + (GraphX1 - GraphX0) / 2);
  // The status line goes first, so the marker's read-out that shares its strip stays visible,
  // as it was when the module was left.
  StatusLine();
  if (CurveValid) DrawCurvesAndMarker();
  if (LaunchMode && LaunchFile[0] != '\0' && LaunchKind == 5) LoadImpedanceFile(LaunchFile);
}

void Exit() {
  SaveScratchCurve(kImpedanceScratchName, CurvePtr);
  WriteDisplayState();
  OverlayButtonWindow = nullptr;
  OverlayButton = nullptr;
}

}  // namespace

void RunImpedanceModule() {
  LeaveFlag = false;
  Enter();
  const bool waited = QcMode && ImpedanceQc.waitAndLeave;
  QualityControlSteps();
  if (!waited && QcMode && !ImpedanceQc.hold && QcServices.QcIdle) SetIdleHook(QcServices.QcIdle);
  WindowRecord& w = ImpedanceWindow;
  while (!LeaveFlag) {
    EventStep(w);
    ActOn(w);
    FinishEventStep(w);
  }
  Exit();
}

void LeaveImpedanceModule() {
  LeaveFlag = true;
  if (GetSampleRate() != Setup.Acquisition.SampleRate) SetSampleRate(Setup.Acquisition.SampleRate);
  SetIdleHook(nullptr);
}

void MeasureImpedance() {
  StatusLine();
  const ImpedanceSettings& s = ImpSettings;
  ImpedanceWatch.measuring = ShowMeasuring;
  ImpedanceWatch.measured = ShowMeasured;
  SweepImpedance(CurvePtr, s.ImpedanceMode, s.StartFrequency, s.StopFrequency, StepRatio, s.Speed,
                 s.ReferenceResistance);
  ImpedanceWatch = {};
  if (const SweepSignalReport* stop = SweepStopReport())
    ShowWarning("The sweep stopped:", stop->cause);
  StampCurveConditions(OutputLevelDb, SineSampleRate);
  CurveValid = true;
  if (s.AutoScale) AutoScaleAmplitude();
  if (!OverlayOn) ResetOverlays();
  DrawImpedanceFrame();
  std::strcpy(CurveName, "NONAME");
  StatusLine();
  BuildCurvePolyline();
  DrawCurvesAndMarker();
}

void LoadImpedanceFile(const char* name) {
  char typed[16] = {};
  // Copied by hand: GCC 12's Release build warns on strncpy of a name that fills the field.
  for (size_t i = 0; i + 1 < sizeof typed && name[i] != '\0'; ++i) typed[i] = name[i];
  LoadCurveFile(typed, FileHeader);
  ApplyImpedanceSettings();
  DrawImpedanceFrame();
  if (CurveValid) {
    BuildCurvePolyline();
    DrawImpedanceCurves();
    StatusLine();
    DrawMarker(MarkerX);
  }
}

void SaveImpedanceFile(const char* name, uint8_t mode) {
  char typed[16] = {};
  // Copied by hand: GCC 12's Release build warns on strncpy of a name that fills the field.
  for (size_t i = 0; i + 1 < sizeof typed && name[i] != '\0'; ++i) typed[i] = name[i];
  if (CurveValid)
    SaveCurveFile(typed, mode);
  else
    ErrorBeep();
  StatusLine();
}

void PrintImpedanceScreen() {
  if (CurveValid) DrawMarker(MarkerX);
  PrintScreen(20, 28, 619, 428, 9, 5, CurveComment, CurveName, "");
  if (Setup.FormFeed) PrintFollowUp();
  if (CurveValid) DrawMarker(MarkerX);
}

void ExportImpedanceText() {
  bool cancelled = false;
  ExportNamePrompt(ImpedanceExportName, cancelled);
  if (cancelled) return;
  if (!EnsureJobFolder() || !WriteImpedanceExport(JobName(), ImpedanceExportName, CurvePtr))
    ShowWarning("The text file could not be written", ImpedanceExportName);
}
