/*
 * Puts the impedance sweep on the shared measurement screen by handing the frame one table of
 * callbacks, kScreen. Entering sets the sample rate and brings back the scratch curve, the shown
 * step draws it and runs a launch file or the quality-control sequence, and leaving restores the
 * rate from Setup. MeasureImpedance and LoadImpedanceFile both fill the global curve, after which
 * BuildCurvePolyline must run before the curve is drawn. CurveValid guards the drawing, marker,
 * save and export handlers, and MarkerX holds the one marker position they share.
 */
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
#include "measurements/screen/graph_marker.h"
#include "measurements/screen/measurement_screen.h"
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
// Eight blanks and the terminator; a longer name would not fit the buffer.
char ImpedanceExportName[9] = "        ";

namespace {

// The file header LoadCurveFile fills in; nothing here reads it.
uint8_t FileHeader[kFileHeaderSize];

char kSettLabel[] = "&Sett";
char kModeLabel[] = "&Mode";
char kPhaseLabel[] = "&Phase";
char kOverLabel[] = "&Over";
char kAboutLabel[] = "&About";
char kGoLabel[] = "&Go";
// Each code ties a button's data to its handler in kButtons, so a new button needs a code, a
// ButtonData, a row in ImpedanceControls and a row in kButtons.
enum : int16_t {
  kSettCode = 101,
  kModeCode = 102,
  kPhaseCode = 103,
  kOverCode = 104,
  kAboutCode = 105,
  kGoCode = 106,
};
ButtonData SettButton{93, 12, kSettLabel, kSettCode, 0, 0};
ButtonData ModeButton{93, 12, kModeLabel, kModeCode, 0, 0};
ButtonData AboutButton{93, 12, kAboutLabel, kAboutCode, 0, 0};
ButtonData GoButton{93, 12, kGoLabel, kGoCode, 0, 0};

constexpr int16_t kButtonRow = 439;
constexpr uint16_t kImpedanceSampleRate = 51200;
constexpr int16_t kPaperColour = 9;  // the graph panel's, printed as paper
// Serves both the frame's key table and the wait loop in QualityControlSteps, which reads the
// keyboard itself.
constexpr uint16_t kKeyEnd = platform::ScanKey(platform::kScanEnd);

}  // namespace

// These two stand outside the unnamed namespace because the header declares them extern; Enter
// sets their state from the kept display flags.
ButtonData PhaseButton{93, 12, kPhaseLabel, kPhaseCode, 0, 1};
ButtonData OverButton{93, 12, kOverLabel, kOverCode, 0, 1};

namespace {

// The letter closing each row is the one marked by & in its label, so the two change together.
// Columns advance by 102 from 20, which puts the sixth button at 530.
ControlRecord ImpedanceControls[] = {
    {PushButton, kButtonRow, 20, TabStop | Enabled, &SettButton, 'S'},
    {PushButton, kButtonRow, 122, TabStop | Enabled, &ModeButton, 'M'},
    {LatchButton, kButtonRow, 224, TabStop | Enabled, &PhaseButton, 'P'},
    {LatchButton, kButtonRow, 326, TabStop | Enabled, &OverButton, 'O'},
    {PushButton, kButtonRow, 428, TabStop | Enabled, &AboutButton, 'A'},
    {PushButton, kButtonRow, 530, TabStop | Enabled, &GoButton, 'G'},
    EndOfControls(),
};

// ---- drawing ----

void StatusLine() {
  ShowStatusLine(CurveName, nullptr);
  // Points that never settled matter more than which bench is wired: the note takes its place
  // (the marker's read-out has the rest of the strip).
  if (const int unsettled = CurveUnsettledCount(); unsettled > 0 && CurveValid) {
    // Room enough: 11 characters of text, at most 10 digits of a positive int and the terminator
    // make 22.
    char text[24];
    std::snprintf(text, sizeof text, "UNSETTLED: %d", unsettled);
    ShowStripText(134, text);
    return;
  }
  ShowBenchStatus(ImpSettings.ImpedanceMode);
}

void DrawCurvesAndMarker() {
  // The marker goes on last, over the finished curves.
  DrawImpedanceCurves();
  DrawMarker(MarkerX);
}

void RedrawCurve() {
  // Unlike DrawCurvesAndMarker alone, this rebuilds the polyline first, as needed when the scale
  // or the phase display has changed.
  if (!CurveValid) return;
  BuildCurvePolyline();
  DrawCurvesAndMarker();
}

void MoveMarker(int to) {
  // Drawing the marker again at its old x takes it away, so this must happen before MarkerX
  // changes; ToggleMarker rests on the same effect.
  DrawMarker(MarkerX);
  MarkerX = static_cast<int16_t>(to);
  DrawMarker(MarkerX);
}

// ---- the sweep as the operator sees it ----

void ShowMeasuring(float hz, int pass) {
  char line[40];
  std::snprintf(line, sizeof line, "%s%.1f Hz", pass == 0 ? "" : "CH B ", static_cast<double>(hz));
  // The status line comes first because the frequency text shares its strip.
  StatusLine();
  // The frequency stands where the marker's read-out goes, until the curve is done.
  constexpr char kMeasuring[] = "MEASURING: ";
  // sizeof counts the terminator, hence the - 1: 11 characters of 8 pixels put the frequency at
  // 250 + 88 = 338.
  constexpr int kFrequencyX = 250 + 8 * (sizeof kMeasuring - 1);
  const StripText texts[] = {{250, kMeasuring}, {kFrequencyX, line}};
  WriteStripTexts(texts);
}

void ShowMeasured(const CurvePoint* impedance, int index) {
  // A segment needs two points, so the first point of a sweep draws nothing.
  if (index > 0) DrawCurveSegment(impedance[index - 1], impedance[index]);
}

// ---- the actions of the table ----

void Settings() {
  ImpedanceSettingsDialog();
  DrawImpedanceFrame();
  const ImpedanceSettings& s = ImpSettings;
  const ImpedanceSettings& k = SavedImpSettings;
  // Overlays and limit curves belong to the axes they were made for. A difference in the frequency
  // scale, the amplitude scale or either amplitude limit drops the overlays and, in quality
  // control, builds the limits anew before the curve is redrawn.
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
  // The latch button's state is the source and the display flag follows it; without a curve only
  // the flag changes, for the next drawing.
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

void QcEnd() {
  if (!QcMode) return;
  // Tells the quality-control sequence to stop, where QcSpace leaves the module without setting
  // this flag.
  ImpedanceQc.sequenceAbort = true;
  LeaveMeasurementScreen();
  if (GetSampleRate() != Setup.Acquisition.SampleRate) SetSampleRate(Setup.Acquisition.SampleRate);
}

void MarkerBy(int step) {
  // A step that would carry the marker out of the graph is dropped whole, not shortened to the
  // edge.
  if (CurveValid && MarkerStepStaysInside(MarkerX, step, GraphX0, GraphX1))
    MoveMarker(MarkerX + step);
}
void ToggleMarker() {
  if (CurveValid) DrawMarker(MarkerX);
}

void SaveKey() {
  // The empty name asks the operator for one.
  SaveImpedanceFile("", 1);
}
void LoadKey() {
  LoadImpedanceFile("");
}

// After the generator panel.
void RedrawAfterPanel() {
  DrawImpedanceFrame();
  if (CurveValid) {
    // Same order as in Shown: the status line before the marker, whose read-out would otherwise be
    // overwritten.
    DrawImpedanceCurves();
    StatusLine();
    DrawMarker(MarkerX);
  }
  // Puts the quality-control idle hook back after the panel, unless the sequence is on hold or
  // supplies none.
  if (QcMode && !ImpedanceQc.hold && QcServices.QcIdle) SetIdleHook(QcServices.QcIdle);
}

void ExportKey() {
  if (CurveValid)
    ExportImpedanceText();
  else
    ErrorBeep();
}

void QcSpace() {
  if (QcMode) LeaveImpedanceModule();
}

void ClickInGraph(int x, int y) {
  // The comparisons are strict, so a click on the graph's border does not move the marker; only x
  // is used for the new place.
  if (x > GraphX0 && x < GraphX1 && y > GraphY0 && y < GraphY1 && CurveValid) MoveMarker(x);
}

const char* Name() {
  return CurveName;
}
const char* Comment() {
  return CurveComment;
}

// ---- entry and exit ----

void QualityControlSteps() {
  if (!QcMode) return;
  // Each service pointer is tested before its call, since the sequence may leave it unset.
  if (ImpedanceQc.start && QcServices.QcStart) QcServices.QcStart(0);
  if (ImpedanceQc.autoSave) {
    if (ImpedanceQc.saveAndLeave) {
      if (QcServices.QcAutoSave) QcServices.QcAutoSave();
      // Asks the frame to leave but returns here, so the save below still takes place.
      LeaveMeasurementScreen();
    }
    SaveImpedanceFile(ImpedanceQc.fileName, ImpedanceQc.saveAndLeave ? 1 : 0);
  }
  if (ImpedanceQc.waitAndLeave) {
    // Ends on a waiting key, or when QcPoll reports true while hold is off. Without a QcPoll only
    // a key ends it, and the clock's idle pass runs on each turn.
    while (!KeyWaiting() && !(QcServices.QcPoll && QcServices.QcPoll() && !ImpedanceQc.hold)) {
      machine::TheClock().IdlePass();
    }
    // The key is read here and so does not reach the frame; End also aborts the sequence, while
    // another key just leaves.
    if (KeyWaiting() && ReadKey() == kKeyEnd) ImpedanceQc.sequenceAbort = true;
    LeaveMeasurementScreen();
  }
}

void Enter() {
  ApplyImpedanceSettings();
  // Differs from the rate in Setup, which LeaveImpedanceModule and QcEnd put back.
  SetSampleRate(kImpedanceSampleRate);
  LoadScratchCurve(kImpedanceScratchName, CurvePtr);
  // Lent to the overlay code for the visit only; Exit sets both pointers to null again.
  OverlayButtonWindow = &MeasurementWindow();
  OverlayButton = &OverButton;
  PhaseButton.state = PhaseDisplay ? 1 : 0;
  OverButton.state = OverlayOn ? 1 : 0;
}

void Shown() {
  ReadDisplayState();
  DrawImpedanceFrame();
  MarkerX = static_cast<int16_t>(GraphX0 + (GraphX1 - GraphX0) / 2);
  // The status line goes first, so the marker's read-out that shares its strip stays visible,
  // as it was when the module was left.
  StatusLine();
  if (CurveValid) DrawCurvesAndMarker();
  if (LaunchMode && LaunchFile[0] != '\0' && LaunchKind == KindImpedance)
    LoadImpedanceFile(LaunchFile);
  // Noted before the steps run, because after a wait the screen is already leaving and must not be
  // given an idle hook.
  const bool waited = QcMode && ImpedanceQc.waitAndLeave;
  QualityControlSteps();
  if (!waited && QcMode && !ImpedanceQc.hold && QcServices.QcIdle) SetIdleHook(QcServices.QcIdle);
}

void Exit() {
  // The program's own keeping (the curve and the view for the next visit): a refused write only
  // means the next visit starts from an empty screen.
  SaveScratchCurve(kImpedanceScratchName, CurvePtr);
  static_cast<void>(WriteDisplayState());
  OverlayButtonWindow = nullptr;
  OverlayButton = nullptr;
}

constexpr ScreenButton kButtons[] = {
    {kSettCode, Settings},   {kModeCode, Mode},   {kPhaseCode, TogglePhase},
    {kOverCode, ToggleOver}, {kAboutCode, About}, {kGoCode, Go},
};

// The quality-control keys; the rest are the frame's.
constexpr ScreenKey kKeys[] = {
    {kKeyEnd, QcEnd},
    {platform::kKeySpace, QcSpace},
};

// PrintImpedanceScreen passes this same table, so the printout takes its name, comment, pens and
// paper colour from here.
const MeasurementScreen kScreen{.title = "VARO - IMPEDANCE ANALYSIS",
                                .helpTopic = "IMP",
                                .kind = KindImpedance,
                                .controls = ImpedanceControls,
                                .buttons = kButtons,
                                .keys = kKeys,
                                .enter = Enter,
                                .shown = Shown,
                                .redraw = RedrawAfterPanel,
                                .markerBy = MarkerBy,
                                .toggleMarker = ToggleMarker,
                                .click = ClickInGraph,
                                .files = {SaveKey, LoadKey, ExportKey},
                                .name = Name,
                                .comment = Comment,
                                .paperColour = kPaperColour,
                                .pens = ImpedancePrintPens,
                                .leave = LeaveImpedanceModule,
                                .exit = Exit,
                                .settingsSlot = kSineModuleSettings,
                                .level = {&OutputLevelDb, true}};

}  // namespace

void RunImpedanceModule() {
  RunMeasurementScreen(kScreen);
}

void LeaveImpedanceModule() {
  LeaveMeasurementScreen();
  // The rate is set only when it differs from the one in Setup.
  if (GetSampleRate() != Setup.Acquisition.SampleRate) SetSampleRate(Setup.Acquisition.SampleRate);
  SetIdleHook(nullptr);
}

void MeasureImpedance() {
  StatusLine();
  const ImpedanceSettings& s = ImpSettings;
  // The sweep reports its progress through these two hooks; they are cleared straight after it so
  // that no other sweep draws on this screen.
  ImpedanceWatch.measuring = ShowMeasuring;
  ImpedanceWatch.measured = ShowMeasured;
  SweepImpedance(CurvePtr, s.ImpedanceMode, s.StartFrequency, s.StopFrequency, StepRatio, s.Speed,
                 s.ReferenceResistance);
  ImpedanceWatch = {};
  WarnSweepStopped();
  StampCurveConditions(OutputLevelDb, SineSampleRate);
  // Must precede StatusLine below, which shows the unsettled count only for a valid curve.
  CurveValid = true;
  // Scaling comes before the frame and the polyline, since both are drawn to the amplitude limits
  // it sets.
  if (s.AutoScale) AutoScaleAmplitude();
  if (!OverlayOn) ResetOverlays();
  DrawImpedanceFrame();
  // A fresh sweep has no file yet; the name is set before StatusLine shows it.
  std::strcpy(CurveName, "NONAME");
  StatusLine();
  BuildCurvePolyline();
  DrawCurvesAndMarker();
}

void LoadImpedanceFile(const char* name) {
  char typed[16] = {};
  // Copied by hand: GCC 12's Release build warns on strncpy of a name that fills the field.
  for (size_t i = 0; i + 1 < sizeof typed && name[i] != '\0'; ++i) typed[i] = name[i];
  // The unsettled marks belong to the last sweep, not to a loaded curve; a load that fails keeps
  // them with the curve they describe.
  if (LoadCurveFile(typed, FileHeader)) std::memset(CurveUnsettled, 0, sizeof CurveUnsettled);
  ApplyImpedanceSettings();
  DrawImpedanceFrame();
  // Also redraws the earlier curve when the load failed, as the frame has just been drawn over it.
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
  PrintMeasurementScreen(kScreen);
}

void ExportImpedanceText() {
  bool cancelled = false;
  ExportNamePrompt(ImpedanceExportName, cancelled);
  if (cancelled) return;
  // The export is not tried without a job folder; either failure ends in the same warning.
  if (!EnsureJobFolder() || !WriteImpedanceExport(JobName(), ImpedanceExportName, CurvePtr))
    ShowWarning("The text file could not be written", ImpedanceExportName);
}
