// "DISTORTION SETTINGS": the method, the sweep's range and resolution, the generator level or the
// target SPL the points are driven to, the highest harmonic THD sums and the captures each
// stepped point averages. Ok reads and checks
// the fields, Cancel puts back what was there at opening, Esc and the close icon keep the
// choices made so far (the program's rules for every settings dialog).
#include <algorithm>

#include "board/board_registers.h"
#include "dialogs/dialog_fields.h"
#include "measurements/distortion/distortion_measurement.h"
#include "modules/files/file_dialogs.h"
#include "modules/help/help_topic.h"
#include "platform/key_words.h"
#include "toolkit/toolkit.h"

using namespace toolkit;

namespace {

// Each base is the code of its group's first button, so code minus base is the value stored in the
// settings. The bases must agree with the codes written out in the radio tables below.
enum : uint8_t {
  kResolutionBase = 111,
  kMethodBase = 116,
  kDriveBase = 118,
  kOkCode = 130,
  kCancelCode = 131
};

// The fields edit these texts, not the settings; the numbers reach the settings only through Ok.
char StartText[16], StopText[16], LevelText[16], HarmonicsText[16], AveragesText[16], SplText[16],
    SweepText[16];
EditFieldData StartField{StartText, kEditFramed, 0, 0, 0};
EditFieldData StopField{StopText, kEditFramed, 0, 0, 0};
EditFieldData LevelField{LevelText, kEditFramed, 0, 0, 0};
EditFieldData HarmonicsField{HarmonicsText, kEditFramed, 0, 0, 0};
EditFieldData AveragesField{AveragesText, kEditFramed, 0, 0, 0};
EditFieldData SplField{SplText, kEditFramed, 0, 0, 0};
EditFieldData SweepField{SweepText, kEditFramed, 0, 0, 0};
// Codes run on from kResolutionBase in the order of the resolution values: 1/12 octave is 113, and
// 113 - 111 stores 2. A button added or moved here needs the range test in Step to follow.
RadioItem ResolutionItems[] = {
    {60, 30, 0, "1/3 Octave", 0, 111, 0},   {80, 30, 0, "1/6 Octave", 1, 112, 0},
    {100, 30, 0, "1/12 Octave", 0, 113, 0}, {120, 30, 0, "1/24 Octave", 0, 114, 0},
    {140, 30, 0, "1/48 Octave", 0, 115, 0}, {0, 0, kRadioEnd, nullptr, 0, 0, 0}};
RadioItem MethodItems[] = {{200, 30, 0, "Stepped sine", 1, 116, 0},
                           {220, 30, 0, "Log sweep", 0, 117, 0},
                           {0, 0, kRadioEnd, nullptr, 0, 0, 0}};
RadioItem DriveItems[] = {{280, 30, 0, "Generator level", 1, 118, 0},
                          {300, 30, 0, "Target SPL", 0, 119, 0},
                          {0, 0, kRadioEnd, nullptr, 0, 0, 0}};
char kOk[] = "&Ok";
char kCancel[] = "&Cancel";
ButtonData OkButton{100, 22, kOk, kOkCode, 0, 0};
ButtonData CancelButton{100, 22, kCancel, kCancelCode, 0, 0};
constexpr uint16_t kOn = TabStop | Enabled;
ControlRecord Controls[] = {
    {RadioGroup, 0, 0, kOn, ResolutionItems, 0},
    {RadioGroup, 0, 0, kOn, MethodItems, 0},
    {RadioGroup, 0, 0, kOn, DriveItems, 0},
    {EditField, 70, 330, kOn, &StartField, 0},
    {EditField, 100, 330, kOn, &StopField, 0},
    {EditField, 130, 330, kOn, &LevelField, 0},
    {EditField, 160, 330, kOn, &SplField, 0},
    {EditField, 190, 330, kOn, &HarmonicsField, 0},
    {EditField, 220, 330, kOn, &AveragesField, 0},
    {EditField, 250, 330, kOn, &SweepField, 0},
    {PushButton, 295, 210, kOn, &OkButton, 'O'},
    {PushButton, 295, 320, kOn, &CancelButton, 'C'},
    EndOfControls(),
};

// Points at the caller's settings only while the dialog runs; Step dereferences it without a test.
DistortionSettings* Editing = nullptr;
// The copy Cancel restores from, taken after the generator's current level has been put into the
// settings.
DistortionSettings Opened;

void DrawDecoration() {
  static const DialogDecoration decoration{
      {{20, 40, 180, 160}, {20, 180, 180, 240}, {20, 260, 180, 320}, {200, 40, 430, 282}},
      {{28, 40, 120, 40}, {28, 180, 90, 180}, {28, 260, 80, 260}, {208, 40, 330, 40}},
      {{30, 40, "Resolution"},
       {30, 180, "Method"},
       {30, 260, "Drive"},
       {210, 40, "Limits & Level"},
       {210, 63, "Start [Hz]"},
       {210, 93, "Stop [Hz]"},
       {210, 123, "Level [dB]"},
       {210, 153, "SPL [dB]"},
       {210, 183, "Harmonics"},
       {210, 213, "Averages"},
       {210, 243, "Sweep [s]"}}};
  DrawDialogDecoration(DistortionSettingsWindow, decoration);
}

// Handles one dialog event; true ends the dialog. Radio choices go straight into the settings as
// they are clicked, while typed numbers wait in their texts until Ok.
bool Step(const WindowRecord& w) {
  DistortionSettings& s = *Editing;
  // Leaves without touching the settings: radio choices already stored remain, typed numbers are
  // dropped.
  if (IsDialogKey(w, platform::kKeyEsc) || (IsDialogClick(w) && HitCloseIcon(w))) return true;
  if (IsDialogKey(w, platform::kKeyCtrlF1) || (IsDialogClick(w) && HitHelpIcon(w))) {
    HelpTopic("DSTSET");
    return false;
  }
  if (w.resultKind != Command) return false;
  const int code = w.resultCode;
  // The radio ranges don't overlap each other or the button codes, so at most one of these tests
  // matches, and a radio code then falls through to the return false before the Ok step.
  if (code >= kResolutionBase && code < kResolutionBase + 5)
    s.resolution = static_cast<uint8_t>(code - kResolutionBase);
  if (code >= kMethodBase && code < kMethodBase + 2)
    s.method = static_cast<DistortionMethod>(code - kMethodBase);
  if (code >= kDriveBase && code < kDriveBase + 2)
    s.drive = static_cast<DistortionDrive>(code - kDriveBase);
  if (code == kCancelCode) {
    s = Opened;
    return true;
  }
  if (code != kOkCode) return false;
  // The order is that of DistortionEntries, not of the screen: the SPL sits below the level in the
  // dialog but comes after the averages here.
  const int beeps =
      ApplyDistortionEntries(s, {EntryValue(StartText), EntryValue(StopText), EntryValue(LevelText),
                                 EntryValue(HarmonicsText), EntryValue(AveragesText),
                                 EntryValue(SplText), EntryValue(SweepText)});
  for (int i = 0; i < beeps; ++i) ErrorBeep();
  // Runs after the rules, so the generator gets the checked level: an entry of 20 dB fails,
  // becomes 0 and sets the output to 0 dB.
  OutputLevelDb = s.levelDb;
  SetOutputLevel(OutputLevelDb);
  return true;
}

}  // namespace

WindowRecord DistortionSettingsWindow{
    80, 85, 340, 460, "DISTORTION SETTINGS", 0, Controls, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// Every setting is written, either with its entry or with its default, so one bad field doesn't
// hold back the others. A NaN entry fails its comparisons and takes the default too.
int ApplyDistortionEntries(DistortionSettings& s, const DistortionEntries& e) {
  // Each rule: whether the entry is good, what it sets, and its default.
  int beeps = 0;
  // Start and stop stand or fall together: 50 and 30000 give 10 and 20000, losing the good start
  // as well, and count as one failure.
  const bool range = e.startHz >= 10.0f && e.stopHz <= 20000.0f && e.startHz <= e.stopHz;
  s.startHz = range ? e.startHz : 10.0f;
  s.stopHz = range ? e.stopHz : 20000.0f;
  const bool level = e.levelDb >= -63.0f && e.levelDb <= 6.0f;
  s.levelDb = level ? e.levelDb : 0.0f;
  const bool harmonics = e.harmonics >= 2.0f && e.harmonics <= kHighestHarmonic;
  // The range is tested before the cast, so the value fits the byte; the cast drops the fraction,
  // and 4.7 becomes 4.
  s.harmonics = harmonics ? static_cast<uint8_t>(e.harmonics) : uint8_t{kHighestHarmonic};
  const bool averages = e.averages >= 1.0f && e.averages <= 64.0f;
  s.averages = averages ? static_cast<uint8_t>(e.averages) : uint8_t{1};
  const bool spl = e.targetSplDb >= 40.0f && e.targetSplDb <= 140.0f;
  s.targetSplDb = spl ? e.targetSplDb : 90.0f;
  // Zero passes as the request for the default period, while 0.1 fails and is counted even though
  // it ends as 0 too.
  const bool sweep =
      e.sweepSeconds == 0.0f || (e.sweepSeconds >= 0.32f && e.sweepSeconds <= 10.24f);
  s.sweepSeconds = sweep ? e.sweepSeconds : 0.0f;
  for (bool good : {range, level, harmonics, averages, spl, sweep}) beeps += good ? 0 : 1;
  return beeps;
}

void DistortionSettingsDialog(DistortionSettings& s) {
  // The generator's present level replaces the stored one, so the dialog opens on what is actually
  // set.
  s.levelDb = OutputLevelDb;
  WriteFieldValue(StartText, s.startHz, 0);
  WriteFieldValue(StopText, s.stopHz, 0);
  WriteFieldValue(LevelText, s.levelDb, 1);
  WriteFieldValue(HarmonicsText, s.harmonics, 0);
  WriteFieldValue(AveragesText, s.averages, 0);
  WriteFieldValue(SplText, s.targetSplDb, 1);
  WriteFieldValue(SweepText, s.sweepSeconds, 2);
  // A resolution above 4 shows as the last button, code 115; the setting itself keeps its value
  // until a button is clicked.
  SelectRadioItem(ResolutionItems, kResolutionBase + std::min<int>(s.resolution, 4));
  SelectRadioItem(MethodItems, kMethodBase + (static_cast<int>(s.method) & 1));
  SelectRadioItem(DriveItems, kDriveBase + (static_cast<int>(s.drive) & 1));
  // Must follow the level's refresh above, or Cancel would bring back the older stored level.
  Opened = s;
  Editing = &s;
  RunDialogWindow(DistortionSettingsWindow, Step, DrawDecoration);
  Editing = nullptr;
}
