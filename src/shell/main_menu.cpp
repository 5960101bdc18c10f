/*
 * Turns a menu choice, a key or a start-up request into one action at a time. RunMainLoop takes a
 * result from EventStep, or for a launch writes the same two fields of MainWindow itself, so both
 * reach DispatchCommand and its table of actions. CurrentKind is updated before the action runs,
 * and the window is drawn again afterwards where the table says so. Numeric codes tie the parts
 * together: the menu items, kCommands, kKinds and kLaunches must use the same ones.
 */
#include "shell/main_menu.h"

#include <cstring>

#include "board/board_registers.h"
#include "dialogs/input_settings.h"
#include "dialogs/notices.h"
#include "dialogs/switch_box.h"
#include "impedance/lc_meter.h"
#include "impedance/parameter_module.h"
#include "measurements/impedance/impedance_screen.h"
#include "measurements/measurement_entries.h"
#include "measurements/qc/qc_station.h"
#include "modules/calibration/calibration.h"
#include "modules/generator/generator_level.h"
#include "modules/generator/generator_service.h"
#include "modules/help/help_topic.h"
#include "modules/job_directory.h"
#include "platform/interrupts.h"
#include "platform/key_words.h"
#include "platform/keyboard.h"
#include "shell/disk_setup.h"
#include "shell/launch.h"
#include "shell/setup.h"
#include "toolkit/toolkit.h"

using namespace toolkit;

bool QuitRequested = false;
void (*MenuReadyHook)() = nullptr;

namespace {

// Item texts are writable: the toolkit may put a check mark in them.
char kDisk[] = "&Disk";
char kMkdir[] = " &Mkdir ";
char kChdir[] = " C&hdir ";
char kSetupItem[] = " Set&up ";
char kCalibration[] = " &Calibration ";
char kExit[] = " E&xit ";
// The third value is the command code looked up in kCommands; &Mkdir sends 22. The list has no
// count and ends at kMenuItemEnd.
MenuItem DiskItems[] = {{0, kMkdir, 22, 0},     {0, kChdir, 23, 0},
                        {0, kSetupItem, 24, 0}, {0, kCalibration, 21, 0},
                        {0, kExit, 25, 0},      {kMenuItemEnd, nullptr, 0, 0}};

char kFft[] = "&FFT";

char kMls[] = "&Mls";
char kMlsAnalyze[] = "  &Analyze     ";
char kWaterfall[] = "  &Waterfall   ";
MenuItem MlsItems[] = {
    {0, kMlsAnalyze, 60, 0}, {0, kWaterfall, 61, 0}, {kMenuItemEnd, nullptr, 0, 0}};

char kSinusoidal[] = "&Sinusoidal";
char kFreqResponse[] = "  &FreqResponse ";
char kImpedance[] = "  &Impedance    ";
char kParameters[] = "  &Parameters   ";
char kDistortion[] = "  &Distortion   ";
char kPolar[] = "  P&olar        ";
MenuItem SineItems[] = {{0, kFreqResponse, 70, 0}, {0, kImpedance, 71, 0},
                        {0, kParameters, 72, 0},   {0, kDistortion, 73, 0},
                        {0, kPolar, 74, 0},        {kMenuItemEnd, nullptr, 0, 0}};

char kRta[] = "&RTA";
char kRtaAnalyze[] = " &Analyze     ";
char kScoring[] = " &IASCA_Scoring  ";
MenuItem RtaItems[] = {
    {0, kRtaAnalyze, 80, 0}, {0, kScoring, 81, 0}, {kMenuItemEnd, nullptr, 0, 0}};

char kAcoustics[] = "&Acoustics";
char kRt60[] = " &RT60       ";
char kLeq[] = " &Leq        ";
MenuItem AcousticItems[] = {{0, kRt60, 90, 0}, {0, kLeq, 91, 0}, {kMenuItemEnd, nullptr, 0, 0}};

char kTools[] = "&Tools";
char kGenLev[] = "&GenLev    ";
char kLcMeter[] = "&LCMeter   ";
char kScope[] = "&Scope     ";
MenuItem ToolItems[] = {{0, kGenLev, 100, 0},
                        {0, kLcMeter, 101, 0},
                        {0, kScope, 102, 0},
                        {kMenuItemEnd, nullptr, 0, 0}};

char kQc[] = "&QC";

// The page under the menu bar is otherwise empty: it says where a first session begins.
char kStartHint[] = "To start, calibrate first: Disk, Calibration.   Ctrl+F1: help";

MenuData DiskMenu{kDisk, DiskItems, 0, 0, 0, 0, kNoHighlight, 0};
// A title without a list: kMenuDirectCommand makes choosing it send the command in the next field,
// 50, straight away.
MenuData FftMenu{kFft, nullptr, kMenuDirectCommand, 50, 0, 0, kNoHighlight, 0};
MenuData MlsMenu{kMls, MlsItems, 0, 0, 0, 0, kNoHighlight, 0};
MenuData SineMenu{kSinusoidal, SineItems, 0, 0, 0, 0, kNoHighlight, 0};
MenuData RtaMenu{kRta, RtaItems, 0, 0, 0, 0, kNoHighlight, 0};
MenuData AcousticMenu{kAcoustics, AcousticItems, 0, 0, 0, 0, kNoHighlight, 0};
MenuData ToolMenu{kTools, ToolItems, 0, 0, 0, 0, kNoHighlight, 0};
MenuData QcMenu{kQc, nullptr, kMenuDirectCommand, 40, 0, 0, kNoHighlight, 0};

}  // namespace

// "&QC" starts the line on QC.STP of the job folder, as "varo QC" does from the command line.
ControlRecord MainControls[10] = {
    {MenuTitle, 34, 10, Enabled, &DiskMenu, 'D'},
    {MenuTitle, 34, 68, Enabled, &FftMenu, 'F'},
    {MenuTitle, 34, 118, Enabled, &MlsMenu, 'M'},
    {MenuTitle, 34, 168, Enabled, &SineMenu, 'S'},
    {MenuTitle, 34, 274, Enabled, &RtaMenu, 'R'},
    {MenuTitle, 34, 324, Enabled, &AcousticMenu, 'A'},
    {MenuTitle, 34, 422, Enabled, &ToolMenu, 'T'},
    {MenuTitle, 34, 488, Enabled, &QcMenu, 'Q'},
    {Label, 236, 72, Enabled, kStartHint, 0},
    EndOfControls(),
};

WindowRecord MainWindow{
    0, 0, 479, 639, "VARO - ELECTRICAL & ACOUSTICAL TESTS", 0, MainControls, 0, 0, 0, 0, 0,
    0, 0, 0,   0};

namespace {

// Resident measurements and dialogs that are still to come.
// The setup's own settings: CurrentKind is 0 for a key, so this is always the global variant.
void GlobalSettingsDialog() {
  uint8_t result = kSettingsKept;
  EditAcquisitionSettings(Setup.Acquisition, result);
  // Written on each visit, so a visit without changes clears the flag an earlier one left.
  GlobalSettingsChanged = result == kSettingsChanged;
}

// Ahead of the keys already typed, so that it is read next.
void PushKeyFirst(uint16_t keyWord) {
  uint16_t waiting[16];
  // Keys are pushed at the end of the queue, so the waiting ones are taken out and put back behind
  // the new one: with a and b waiting, pushing x leaves x, a, b. Up to 16 are moved, the size of
  // the array.
  int count = 0;
  while (KeyWaiting() && count < 16) waiting[count++] = ReadKey();
  PushKey(keyWord);
  for (int i = 0; i < count; ++i) PushKey(waiting[i]);
}

void RedrawMainWindow() {
  ShowWindow(MainWindow);
}

void WaterfallLoop() {
  do {
    // Set on each pass, because the measurement below changes the tag to "mls"; the kCommands
    // entry has no tag of its own.
    std::strcpy(MeasurementTag, "wtf");
    WaterfallModule(WaterfallAgain);
    if (WaterfallAgain) {
      std::strcpy(MeasurementTag, "mls");
      RedrawMainWindow();
      MlsModule();
      RedrawMainWindow();
    }
  } while (WaterfallAgain);
}

// The steps run in order only after the board, the operator's confirmation and the preparation
// have all passed; from step 1 on nothing here stops the sequence. An early return still counts as
// a handled command in DispatchCommand.
void CalibrationSequence() {
  if (NoBoard) {
    ErrorBeep();
    return;
  }
  bool sure = false;
  AskAreYouSure(sure);
  if (!sure) return;
  bool abort = false;
  CalibrationPrepare(abort);
  if (abort) return;
  CalibrationStep1();
  CalibrationStep2();
  CalibrationStep3();
  CalibrationStep4();
}

void GeneratorLevelFromMenu() {
  GeneratorLevelDialog(Setup.Acquisition, 1);
}

void Quit() {
  QuitRequested = true;
}

struct CommandEntry {
  int16_t code;
  const char* gate;  // calibration file that must exist, or none
  const char* tag;   // MeasurementTag before the action, or none
  void (*action)();
  bool redraw;
};

// The line shows a unit on the impedance window (F2); the two screens meet only here.
void QualityControlStation() {
  QualityControlModule(RunImpedanceModule);
}

// Choosing &FreqResponse sends 70: sin.cal must be present, the tag becomes "frs",
// FrequencyResponseModule runs and the main window is redrawn. A null tag leaves the earlier one
// standing, so an action that depends on it must set its own, as WaterfallLoop does.
constexpr CommandEntry kCommands[] = {
    {21, nullptr, nullptr, CalibrationSequence, false},
    {22, nullptr, nullptr, MakeDirectoryDialog, false},
    {23, nullptr, nullptr, ChangeDirectoryDialog, false},
    {24, nullptr, nullptr, RunDiskSetup, true},
    {25, nullptr, nullptr, Quit, false},
    {40, nullptr, nullptr, QualityControlStation, true},
    {50, nullptr, "fft", FftModule, true},
    {60, "mls1.cal", "mls", MlsModule, true},
    {61, "mls1.cal", nullptr, WaterfallLoop, true},
    {70, "sin.cal", "frs", FrequencyResponseModule, true},
    {71, "sin.cal", "imp", RunImpedanceModule, true},
    {72, "sin.cal", "sml", RunParameterModule, true},
    {73, "sin.cal", "dst", DistortionModule, true},
    {74, "sin.cal", "pol", PolarModule, true},
    {80, "rta.cal", "rta", ThirdOctaveModule, true},
    {81, nullptr, nullptr, ScoringModule, true},
    {90, nullptr, "t60", ReverberationModule, true},
    {91, nullptr, "leq", LeqModule, true},
    {100, nullptr, nullptr, GeneratorLevelFromMenu, true},
    {101, "sin.cal", nullptr, RunLcMeter, false},
    {102, nullptr, "spe", ScopeModule, true},
};

struct KindEntry {
  int16_t code;
  uint8_t kind;
};
// Codes 21 to 25, 81 and 101 have no entry, and choosing them leaves CurrentKind at its previous
// value.
constexpr KindEntry kKinds[] = {
    {40, KindQualityControl},
    {50, KindFft},
    {60, KindMls},
    {61, KindWaterfall},
    {70, KindFrequencyResponse},
    {71, KindImpedance},
    {72, KindParameters},
    {73, KindDistortion},
    {74, KindPolar},
    {80, KindRta},
    {90, KindT60},
    {91, KindLeq},
    {100, KindGeneratorLevel},
    {102, KindScope},
};

struct LaunchEntry {
  uint8_t kind;
  int16_t code;
};
// The first number is a launch kind, not a command code: kind 4 becomes 70 and from there takes
// the path of a menu choice. Kinds 10 and 11 have no entry and open nothing.
constexpr LaunchEntry kLaunches[] = {{1, 50},  {2, 90},  {3, 60}, {4, 70}, {5, 71},
                                     {6, 72},  {7, 73},  {8, 80}, {9, 61}, {12, 102},
                                     {13, 91}, {14, 74}, {15, 40}};

}  // namespace

void UpdateCurrentKind() {
  // Keys and other events reset the kind, so a dialog opened by a hot key does not see the kind of
  // the last measurement.
  if (MainWindow.resultKind != Command) {
    CurrentKind = KindNone;
    return;
  }
  for (const KindEntry& k : kKinds)
    if (k.code == MainWindow.resultCode) CurrentKind = k.kind;
}

bool DispatchCommand(int16_t code) {
  for (const CommandEntry& c : kCommands) {
    if (c.code != code) continue;
    // Tested before the tag and the action, so a refused command leaves MeasurementTag alone and
    // runs nothing; the check itself shows the warning.
    if (c.gate != nullptr && !CalibrationFilePresent(c.gate)) return false;
    if (c.tag != nullptr) std::strcpy(MeasurementTag, c.tag);
    c.action();
    if (c.redraw) RedrawMainWindow();
    // True says that the action was called, not that it succeeded: calibration without a board
    // only beeps and still gives true.
    return true;
  }
  return false;
}

void DispatchHotKey(uint16_t keyWord) {
  switch (keyWord) {
    case platform::kKeyF1:
      ModuleF1Service();
      break;
    case platform::kKeyCtrlF1:
      HelpTopic("MENU");
      break;
    case platform::kKeyF4:
      GeneratorLevelDialog(Setup.Acquisition, 1);
      // This key bypasses kCommands, so the redraw that entry 100 would bring has to be done here.
      RedrawMainWindow();
      break;
    case platform::kKeyF5:
      ChangeDirectoryDialog();
      break;
    case platform::kKeyF6:
      MakeDirectoryDialog();
      break;
    case platform::kKeyShiftF1:
      GlobalSettingsDialog();
      break;
    case platform::kKeyShiftF4:
      RunSwitchDialog();
      break;
    // Alt+R yields 'R', which becomes 'r' and is pushed in front; the next EventStep can then
    // match it with the 'R' of the RTA title.
    default:
      // Alt with a letter, as other programs' menus take it, does what the letter does: it
      // comes round again as that letter.
      if (const char letter = platform::AltLetter(keyWord))
        PushKeyFirst(platform::KeyWordForChar(static_cast<uint8_t>(letter - 'A' + 'a')));
      break;
  }
}

int16_t LaunchCommand(uint8_t kind) {
  for (const LaunchEntry& l : kLaunches)
    if (l.kind == kind) return l.code;
  return -1;
}

void RunMainLoop() {
  QuitRequested = false;
  bool announced = false;
  while (!QuitRequested) {
    if (LaunchMode) {
      const int16_t code = LaunchCommand(LaunchKind);
      MainWindow.resultKind = Command;
      if (code >= 0) MainWindow.resultCode = code;
    } else {
      if (!announced && MenuReadyHook != nullptr) MenuReadyHook();
      // Set even without a hook and only on this branch, so the hook is called at most once per
      // run and not until a launched measurement has returned.
      announced = true;
      EventStep(MainWindow);
    }
    // Must come before the dispatch, because the modules run inside it and would otherwise meet
    // the kind of the previous command.
    UpdateCurrentKind();
    if (MainWindow.resultKind == Command) {
      // A launch comes here before the menu was ever drawn; when its command did not run (its
      // calibration file is missing) nothing else would draw it.
      if (!DispatchCommand(MainWindow.resultCode) && LaunchMode) RedrawMainWindow();
      // Cleared after the test above has read it, and whether or not the command ran; left set,
      // the next pass would launch the same measurement again.
      LaunchMode = false;
    } else if (MainWindow.resultKind == KeyPress) {
      DispatchHotKey(static_cast<uint16_t>(MainWindow.resultCode));
    }
    FinishEventStep(MainWindow);
    // A closed window ends the program the way " E&xit " does.
    if (platform::QuitRequested()) QuitRequested = true;
  }
}
