/*
 * Runs the impedance settings dialog and the measurement mode dialog. Each opening function fills
 * the text fields and buttons from ImpSettings, takes a copy in SavedImpSettings and hands a step
 * function to RunDialogWindow. The step function writes radio and check box choices into the live
 * settings at once, but reads the typed numbers only on Ok, where the Apply functions replace
 * refused entries with defaults. Cancel puts the saved copy back.
 */
#include "impedance/impedance_dialogs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "dialogs/dialog_fields.h"
#include "dialogs/notices.h"
#include "modules/files/file_dialogs.h"
#include "modules/help/help_topic.h"
#include "platform/key_words.h"
#include "toolkit/toolkit.h"

using namespace toolkit;

// Blank-padded so the operator has room to type a longer value than the one shown.
char AmplitudeMaxText[16] = "     ";
char AmplitudeMinText[16] = "     ";
char StartText[16] = "     ";
char StopText[16] = "     ";
char ReferenceText[16] = "     ";

namespace {

// ---- "IMPEDANCE SETTINGS" ----

EditFieldData MaxField{AmplitudeMaxText, kEditFramed, 0, 0, 0};
EditFieldData MinField{AmplitudeMinText, kEditFramed, 0, 0, 0};
EditFieldData StartField{StartText, kEditFramed, 0, 0, 0};
EditFieldData StopField{StopText, kEditFramed, 0, 0, 0};
CheckBoxData AutoBox{"Auto ", 103, 0, 1, 0};
// The order of the items carries meaning: the step function stores code minus 104, so Lin is 0 and
// Log is 1. The kRadioEnd entry closes the list.
RadioItem AxisItems[] = {{120, 30, 0, " Lin", 1, 104, 0},
                         {140, 30, 0, " Log", 0, 105, 0},
                         {0, 0, kRadioEnd, nullptr, 0, 0, 0}};
// Code minus 106 becomes FrequencyScale, so "10-2000 [Hz]", code 109, is stored as 3. A new range
// needs its code in sequence and the bounds in SettingsStep widened.
RadioItem ScaleItems[] = {
    {60, 190, 0, "10-20000 [Hz]", 1, 106, 0},    {80, 190, 0, "100-20000 [Hz]", 0, 107, 0},
    {100, 190, 0, "1000-20000 [Hz]", 0, 108, 0}, {120, 190, 0, "10-2000 [Hz]", 0, 109, 0},
    {140, 190, 0, "10-200 [Hz]", 0, 110, 0},     {0, 0, kRadioEnd, nullptr, 0, 0, 0}};
// Stored as code minus 111: 1/12 octave, code 113, is Resolution 2.
RadioItem ResolutionItems[] = {
    {200, 30, 0, "1/3 Octave", 0, 111, 0},  {220, 30, 0, "1/6 Octave", 0, 112, 0},
    {240, 30, 0, "1/12 Octave", 1, 113, 0}, {260, 30, 0, "1/24 Octave", 0, 114, 0},
    {280, 30, 0, "1/48 Octave", 0, 115, 0}, {0, 0, kRadioEnd, nullptr, 0, 0, 0}};
RadioItem SpeedItems[] = {{240, 190, 0, "Fast", 0, 116, 0},
                          {260, 190, 0, "Mid", 0, 117, 0},
                          {280, 190, 0, "Slow", 1, 118, 0},
                          {0, 0, kRadioEnd, nullptr, 0, 0, 0}};
// Beside the speed: the settling check (ImpSettle), which the speed's passes come before.
CheckBoxData SettleBox{"Settle", 119, 0, 1, 0};
// The settling check is not part of ImpedanceSettings, so SavedImpSettings does not cover it and
// Cancel needs this separate copy.
SettleSettings SettleAtOpening = kSettleOff;
char kOk[] = "&Ok";
char kCancel[] = "&Cancel";
ButtonData SettingsOk{100, 22, kOk, 130, 0, 0};
ButtonData SettingsCancel{100, 22, kCancel, 131, 0, 0};
constexpr uint16_t kOn = TabStop | Enabled;
ControlRecord SettingsControls[] = {
    {EditField, 70, 105, kOn, &MaxField, 0},
    {EditField, 90, 105, kOn, &MinField, 0},
    {CheckBox, 100, 35, kOn, &AutoBox, 0},
    {RadioGroup, 0, 0, kOn, AxisItems, 0},
    {RadioGroup, 0, 0, kOn, ScaleItems, 0},
    {RadioGroup, 0, 0, kOn, ResolutionItems, 0},
    {EditField, 210, 280, kOn, &StartField, 0},
    {EditField, 230, 280, kOn, &StopField, 0},
    {RadioGroup, 0, 0, kOn, SpeedItems, 0},
    {CheckBox, 260, 280, kOn, &SettleBox, 0},
    {PushButton, 120, 376, kOn | Default, &SettingsOk, 'O'},
    {PushButton, 200, 376, kOn, &SettingsCancel, 'C'},
    EndOfControls(),
};

// ---- "IMPEDANCE MODE SETTINGS" ----

EditFieldData ReferenceField{ReferenceText, kEditFramed, 0, 0, 0};
// Codes are private to a window: 110 is Ok here but a frequency range in the settings dialog, so
// each step function must handle only its own window.
RadioItem ModeItems[] = {{50, 30, 0, "Internal", 1, 101, 0},
                         {80, 30, 0, "Constant I ", 0, 102, 0},
                         {110, 30, 0, "Constant V ", 0, 103, 0},
                         {0, 0, kRadioEnd, nullptr, 0, 0, 0}};
ButtonData ModeOk{80, 22, kOk, 110, 0, 0};
ButtonData ModeCancel{80, 22, kCancel, 111, 0, 0};
ControlRecord ModeControls[] = {
    {RadioGroup, 0, 0, kOn, ModeItems, 0},
    {Label, 140, 38, 0, LabelText("R [\xEA]:"), 0},
    {EditField, 150, 90, kOn, &ReferenceField, 0},
    {PushButton, 60, 180, kOn | Default, &ModeOk, 'O'},
    {PushButton, 130, 180, kOn, &ModeCancel, 'C'},
    EndOfControls(),
};

// Relies on each list's codes running upward from base in the order of the stored values;
// selecting Resolution 2 from base 111 marks code 113.
void Select(RadioItem* items, int base, int value) {
  SelectRadioItem(items, base + value);
}

}  // namespace

WindowRecord ImpedanceSettingsWindow{
    70, 75, 320, 490, "IMPEDANCE SETTINGS", 0, SettingsControls, 0, 0, 0, 0, 0, 0, 0, 0, 0};
WindowRecord ImpedanceModeWindow{
    145, 170, 190, 300, "IMPEDANCE MODE SETTINGS", 0, ModeControls, 0, 0, 0, 0, 0, 0, 0, 0, 0};

namespace {

// Equal start and stop pass. A NaN fails the comparisons and counts as refused.
bool SweepEntriesOk(float start, float stop) {
  return start >= 10.0f && start <= 20000.0f && stop >= 10.0f && stop <= 20000.0f && stop >= start;
}
// Max must be strictly above min, so the axis never has zero height.
bool AxisEntriesOk(float max, float min) {
  return max > min && max <= 10000.0f && max >= 1.0f && min >= 0.0f;
}
bool ReferenceEntryOk(float ohms) {
  return ohms >= 0.01f && ohms <= 15000.0f;
}

// A refused entry beeps and says what the field takes and what the dialog put in its place.
void Refuse(const char* range, const char* taken) {
  ErrorBeep();
  ShowWarning(range, taken);
}

}  // namespace

// Stores the entries in s and returns how many pairs were refused, 0 to 2. A pair is replaced as a
// whole: start 5 with stop 1000 gives 10 to 20000, not 10 to 1000. The logarithmic rounding comes
// last and so also works on the defaults. LogAmplitude must already hold the new choice.
int ApplySettingsEntries(ImpedanceSettings& s, float max, float min, float start, float stop) {
  int beeps = 0;
  s.StartFrequency = start;
  s.StopFrequency = stop;
  if (!SweepEntriesOk(start, stop)) {
    ++beeps;
    s.StartFrequency = 10.0f;
    s.StopFrequency = 20000.0f;
  }
  s.AmplitudeMax = max;
  s.AmplitudeMin = min;
  if (!AxisEntriesOk(max, min)) {
    ++beeps;
    s.AmplitudeMax = 100.0f;
    s.AmplitudeMin = 0.0f;
  }
  if (s.LogAmplitude == 1) {
    // Four decimals of the number the field held: a float holds 0.01 as 0.0099999998, which a
    // plain cut would make 0.0099 (and the top 990 ohm) on every Ok that changed nothing.
    const float shown = std::nextafter(s.AmplitudeMin, std::numeric_limits<float>::infinity());
    // A bottom of exactly 0 is swapped for the floor, because the loop below multiplies and could
    // never climb from 0.
    if (s.AmplitudeMin == 0.0f)
      s.AmplitudeMin = kLogAxisFloor;
    else
      s.AmplitudeMin = static_cast<float>(std::trunc(shown * 10000.0L) / 10000.0L);
    // A logarithmic axis spans whole decades.
    float v = s.AmplitudeMin;
    while (v < s.AmplitudeMax) v = v * 10.000001f;
    // The top becomes the first decade step at or above the entry: min 1 and max 150 run 1, 10,
    // 100, 1000, so the axis ends at about 1000. The factor is a hair over 10 so that rounding
    // cannot leave a step just under the entered top and add a whole decade.
    s.AmplitudeMax = v;
  }
  return beeps;
}

// Returns 1 when the entry was refused and 1000 ohms taken instead, 0 when it was stored as typed.
int ApplyReferenceEntry(ImpedanceSettings& s, float ohms) {
  if (!ReferenceEntryOk(ohms)) {
    s.ReferenceResistance = 1000.0f;
    return 1;
  }
  s.ReferenceResistance = ohms;
  return 0;
}

namespace {

void DrawSettingsDecoration() {
  static const DialogDecoration decoration{
      {{30, 40, 180, 160}, {30, 180, 180, 300}, {190, 40, 364, 160}, {190, 180, 364, 300}},
      {{38, 40, 160, 40}, {38, 180, 120, 180}, {198, 40, 320, 40}, {198, 180, 315, 180}},
      {{35, 63, "Max [\xEA]"},
       {35, 83, "Min [\xEA]"},
       {40, 40, "Amplitude Scale"},
       {40, 180, "Resolution"},
       {200, 40, "Frequency Scale"},
       {200, 180, "Limits & Speed"},
       {195, 203, "Start [Hz]"},
       {195, 223, "Stop [Hz]"}}};
  DrawDialogDecoration(ImpedanceSettingsWindow, decoration);
}

// One step of the settings dialog; true when it ends.
bool SettingsStep(const WindowRecord& w) {
  // A reference to the live settings, so each choice below takes effect in ImpSettings before Ok
  // is pressed.
  ImpedanceSettings& s = ImpSettings;
  if (IsDialogKey(w, platform::kKeyEsc) || (IsDialogClick(w) && HitCloseIcon(w))) return true;
  if (IsDialogKey(w, platform::kKeyCtrlF1) || (IsDialogClick(w) && HitHelpIcon(w))) {
    HelpTopic("IMPSET");
    return false;
  }
  if (w.resultKind != Command) return false;
  const int code = w.resultCode;
  // The text fields have no line here: their contents are read only when Ok arrives.
  if (code == 103) s.AutoScale = AutoBox.checked != 0 ? 1 : 0;
  if (code == 104 || code == 105) s.LogAmplitude = static_cast<uint8_t>(code - 104);
  if (code >= 106 && code <= 110) s.FrequencyScale = static_cast<uint8_t>(code - 106);
  if (code >= 111 && code <= 115) s.Resolution = static_cast<uint8_t>(code - 111);
  if (code >= 116 && code <= 118) s.Speed = static_cast<uint8_t>(code - 116);
  if (code == 119) ImpSettle.On = SettleBox.checked != 0 ? 1 : 0;
  // Cancel must undo both records, since the radio buttons and check boxes have already changed
  // them.
  if (code == 131) {
    s = SavedImpSettings;
    ImpSettle = SettleAtOpening;
    return true;
  }
  if (code == 130) {
    const float max = EntryValue(AmplitudeMaxText);
    // Not const, because the floor may be turned back into 0 below. That test needs both records:
    // the saved one has the axis type at opening, the live one the type chosen since.
    float min = EntryValue(AmplitudeMinText);
    // The logarithmic axis stood on its floor only because it cannot reach 0; back on a linear
    // axis the bottom it stood in for comes back.
    if (SavedImpSettings.LogAmplitude == 1 && s.LogAmplitude == 0 && min == kLogAxisFloor)
      min = 0.0f;
    const float start = EntryValue(StartText), stop = EntryValue(StopText);
    // The count is dropped because it does not tell which pair was refused; the tests below are
    // repeated on the typed values to pick the right notice. Testing s instead would find nothing,
    // as it already holds the replacements.
    static_cast<void>(ApplySettingsEntries(s, max, min, start, stop));
    if (!SweepEntriesOk(start, stop))
      Refuse("Start and Stop go from 10 to 20000 Hz, Start first.", "10 to 20000 Hz is taken.");
    if (!AxisEntriesOk(max, min))
      Refuse("Max goes from 1 to 10000, above Min; Min from 0.", "0 to 100 is taken.");
    // The saved copy stays as it was at opening: the caller compares against it.
    const ImpedanceSettings opened = SavedImpSettings;
    // Runs after the entries are stored, so that what it derives comes from the accepted values.
    ApplyImpedanceSettings();
    SavedImpSettings = opened;
    return true;
  }
  return false;
}

bool ModeStep(const WindowRecord& w) {
  ImpedanceSettings& s = ImpSettings;
  if (IsDialogKey(w, platform::kKeyEsc) || (IsDialogClick(w) && HitCloseIcon(w))) {
    // Leaving by Esc or the close icon acts as Cancel here: a mode clicked before is undone.
    s = SavedImpSettings;
    return true;
  }
  if (IsDialogKey(w, platform::kKeyCtrlF1) || (IsDialogClick(w) && HitHelpIcon(w))) {
    HelpTopic("IMPMODE");
    return false;
  }
  if (w.resultKind != Command) return false;
  const int code = w.resultCode;
  if (code >= 101 && code <= 103) s.ImpedanceMode = static_cast<uint8_t>(code - 101);
  if (code == 111) {
    s = SavedImpSettings;
    return true;
  }
  if (code == 110) {
    // The replacement value is already in s when the notice appears, and the dialog closes either
    // way, so a refused entry cannot be corrected without opening it again.
    if (ApplyReferenceEntry(s, EntryValue(ReferenceText)) != 0)
      Refuse("R goes from 0.01 to 15000 \xEA.", "1000 \xEA is taken.");
    return true;
  }
  return false;
}

}  // namespace

void ImpedanceSettingsDialog() {
  const ImpedanceSettings& s = ImpSettings;
  WriteFieldValue(AmplitudeMaxText, s.AmplitudeMax, 2);
  WriteFieldValue(AmplitudeMinText, s.AmplitudeMin, 2);
  WriteFieldValue(StartText, s.StartFrequency, 0);
  WriteFieldValue(StopText, s.StopFrequency, 0);
  // The lists keep their marks from the last visit, so every group has to be set again from the
  // current settings.
  Select(ScaleItems, 106, s.FrequencyScale);
  Select(AxisItems, 104, s.LogAmplitude);
  Select(ResolutionItems, 111, s.Resolution);
  Select(SpeedItems, 116, s.Speed);
  AutoBox.checked = s.AutoScale != 0 ? 1 : 0;
  SettleBox.checked = ImpSettle.On != 0 ? 1 : 0;
  SettleAtOpening = ImpSettle;
  // The copies must be taken before the dialog runs, because the first click may already change
  // the live settings.
  SavedImpSettings = ImpSettings;
  RunDialogWindow(ImpedanceSettingsWindow, SettingsStep, DrawSettingsDecoration);
}

void ImpedanceModeDialog() {
  WriteFieldValue(ReferenceText, ImpSettings.ReferenceResistance, 2);
  Select(ModeItems, 101, ImpSettings.ImpedanceMode);
  // This dialog does not touch ImpSettle, so one saved record is enough for Cancel.
  SavedImpSettings = ImpSettings;
  RunDialogWindow(ImpedanceModeWindow, ModeStep, nullptr);
}
