// "FREQUENCY RESPONSE SETTINGS": the sweep's range, resolution, speed and generator level, in
// the manner of the impedance module's settings dialog (the same resolutions and speeds, the
// same codes, the same rules at Ok and on leaving).
#include <algorithm>

#include "board/board_registers.h"
#include "dialogs/dialog_fields.h"
#include "measurements/response/frequency_response.h"
#include "modules/files/file_dialogs.h"
#include "modules/help/help_topic.h"
#include "platform/key_words.h"
#include "toolkit/toolkit.h"

using namespace toolkit;

// Blank-padded so the operator has room to type a longer value than the one shown.
char ResponseStartText[16] = "     ";
char ResponseStopText[16] = "     ";
char ResponseLevelText[16] = "     ";

namespace {

using platform::kKeyCtrlF1;
// Command codes of the controls: a radio code less its base is the value stored in the settings,
// so 113 means resolution 2 (1/12 octave) and 118 means speed 2 (Slow). The literal codes in the
// two item tables must keep to these bases.
enum : uint8_t { kResolutionBase = 111, kSpeedBase = 116, kOkCode = 130, kCancelCode = 131 };

EditFieldData StartField{ResponseStartText, kEditFramed, 0, 0, 0};
EditFieldData StopField{ResponseStopText, kEditFramed, 0, 0, 0};
EditFieldData LevelField{ResponseLevelText, kEditFramed, 0, 0, 0};
// The preselected item here is only a start value: ResponseSettingsDialog selects the item anew at
// each opening. The kRadioEnd entry closes the table.
RadioItem ResolutionItems[] = {
    {60, 30, 0, "1/3 Octave", 0, 111, 0},   {80, 30, 0, "1/6 Octave", 0, 112, 0},
    {100, 30, 0, "1/12 Octave", 1, 113, 0}, {120, 30, 0, "1/24 Octave", 0, 114, 0},
    {140, 30, 0, "1/48 Octave", 0, 115, 0}, {0, 0, kRadioEnd, nullptr, 0, 0, 0}};
RadioItem SpeedItems[] = {{200, 30, 0, "Fast", 0, 116, 0},
                          {220, 30, 0, "Mid", 0, 117, 0},
                          {240, 30, 0, "Slow", 1, 118, 0},
                          {0, 0, kRadioEnd, nullptr, 0, 0, 0}};
char kOk[] = "&Ok";
char kCancel[] = "&Cancel";
ButtonData OkButton{100, 22, kOk, kOkCode, 0, 0};
ButtonData CancelButton{100, 22, kCancel, kCancelCode, 0, 0};
constexpr uint16_t kOn = TabStop | Enabled;
ControlRecord Controls[] = {
    {RadioGroup, 0, 0, kOn, ResolutionItems, 0},     {EditField, 70, 310, kOn, &StartField, 0},
    {EditField, 100, 310, kOn, &StopField, 0},       {EditField, 130, 310, kOn, &LevelField, 0},
    {RadioGroup, 0, 0, kOn, SpeedItems, 0},          {PushButton, 215, 210, kOn, &OkButton, 'O'},
    {PushButton, 215, 320, kOn, &CancelButton, 'C'}, EndOfControls(),
};

// The caller's settings, set only while the dialog runs; Step writes radio choices straight into
// them.
ResponseSettings* Editing = nullptr;
// Copy taken at opening, which Cancel puts back.
ResponseSettings Opened;

void DrawDecoration() {
  static const DialogDecoration decoration{
      {{20, 40, 180, 160}, {20, 180, 180, 260}, {200, 40, 430, 160}},
      {{28, 40, 120, 40}, {28, 180, 80, 180}, {208, 40, 330, 40}},
      {{30, 40, "Resolution"},
       {30, 180, "Speed"},
       {210, 40, "Limits & Level"},
       {210, 63, "Start [Hz]"},
       {210, 93, "Stop [Hz]"},
       {210, 123, "Level [dB]"}}};
  DrawDialogDecoration(ResponseSettingsWindow, decoration);
}

// One step of the dialog; true when it ends.
bool Step(const WindowRecord& w) {
  // Valid because Step is handed to RunDialogWindow only between the setting and the clearing of
  // Editing.
  ResponseSettings& s = *Editing;
  // As in the impedance settings: leaving keeps the choices made, but reads no edit field.
  if (IsDialogKey(w, platform::kKeyEsc) || (IsDialogClick(w) && HitCloseIcon(w))) return true;
  if (IsDialogKey(w, kKeyCtrlF1) || (IsDialogClick(w) && HitHelpIcon(w))) {
    HelpTopic("FRSET");
    return false;
  }
  if (w.resultKind != Command) return false;
  const int code = w.resultCode;
  // A radio choice is stored at once, without waiting for Ok, which is why Cancel needs the copy.
  if (code >= kResolutionBase && code < kResolutionBase + 5)
    s.resolution = static_cast<uint8_t>(code - kResolutionBase);
  if (code >= kSpeedBase && code < kSpeedBase + 3)
    s.speed = static_cast<uint8_t>(code - kSpeedBase);
  if (code == kCancelCode) {
    // Undoes radio choices as well; the generator needs no reset, since its level is set only at
    // Ok.
    s = Opened;
    return true;
  }
  if (code == kOkCode) {
    // The fields are read only here, so typed numbers count only with Ok. Failed rules beep and
    // put in defaults, but the dialog still closes.
    const int beeps =
        ApplyResponseEntries(s, EntryValue(ResponseStartText), EntryValue(ResponseStopText),
                             EntryValue(ResponseLevelText));
    for (int i = 0; i < beeps; ++i) ErrorBeep();
    // Follows the check, so an entry out of range reaches the generator as 0 dB. The global is
    // updated too, because the next opening and the next sweep take the level from it.
    OutputLevelDb = s.levelDb;
    SetOutputLevel(OutputLevelDb);
    return true;
  }
  return false;
}

}  // namespace

WindowRecord ResponseSettingsWindow{
    90, 85, 290, 460, "FREQUENCY RESPONSE SETTINGS", 0, Controls, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// The range is one rule for both ends: 500 to 100 Hz gives one beep and becomes 10 to 20000 Hz. A
// level of 15 dB gives another beep and becomes 0 dB, so the result is 0, 1 or 2.
int ApplyResponseEntries(ResponseSettings& s, float start, float stop, float level) {
  int beeps = 0;
  s.startHz = start;
  s.stopHz = stop;
  if (start < 10.0f || start > 20000.0f || stop < 10.0f || stop > 20000.0f || stop < start) {
    ++beeps;
    s.startHz = 10.0f;
    s.stopHz = 20000.0f;
  }
  s.levelDb = level;
  // Written as a negated range test so that a level that is not a number fails as well.
  if (!(level >= -63.0f && level <= 12.0f)) {
    ++beeps;
    s.levelDb = 0.0f;
  }
  return beeps;
}

void ResponseSettingsDialog(ResponseSettings& s) {
  // The level is the generator's, which F4 and F7/F8 change too.
  s.levelDb = OutputLevelDb;
  // Frequencies are shown without decimals and the level with one; Ok reads these texts back, so
  // an untouched field returns its rounded value.
  WriteFieldValue(ResponseStartText, s.startHz, 0);
  WriteFieldValue(ResponseStopText, s.stopHz, 0);
  WriteFieldValue(ResponseLevelText, s.levelDb, 1);
  // The limit keeps the code inside this group: a resolution above 4 would otherwise reach the
  // speed codes from 116 on.
  SelectRadioItem(ResolutionItems, kResolutionBase + std::min<int>(s.resolution, 4));
  SelectRadioItem(SpeedItems, kSpeedBase + std::min<int>(s.speed, 2));
  // Copied after the level was taken from the generator, so Cancel returns the generator's present
  // level and not an older one.
  Opened = s;
  Editing = &s;
  RunDialogWindow(ResponseSettingsWindow, Step, DrawDecoration);
  Editing = nullptr;
}
