/*
 * Runs the modal dialog that edits one AcquisitionSettings record. PrepareControls turns the
 * record and CurrentKind into control states and texts, the event loop hands each event to ActOn,
 * and the matching action changes the caller's record at once. The two sensitivities are the
 * exception: they live as text in the shown unit until Accept checks them and stores them in dB
 * SPL/V. The controls, texts and window are file-level data that outlast an opening, so they must
 * be prepared again before the window is shown. Cancel puts back the copy taken at the start.
 */
#include "dialogs/input_settings.h"

#include <cstdio>
#include <cstring>

#include "board/board_registers.h"
#include "dialogs/notices.h"
#include "dsp/numeric.h"
#include "platform/graphics.h"
#include "platform/key_words.h"
#include "state/run_state.h"
#include "state/setup_record.h"
#include "toolkit/toolkit.h"

using namespace toolkit;

// Seven characters and a terminator, exactly what FormatSensitivity writes; the edit fields below
// work on these same buffers.
char SensitivityTextA[8] = "       ";
char SensitivityTextB[8] = "       ";

namespace {

constexpr int kTitleLength = 25;
char SettingsTitle[kTitleLength + 1] = "GLOBAL SETTINGS";

// Group numbers of the exclusive latching rows.
constexpr uint8_t kRateGroup = 2;
constexpr uint8_t kUnitGroup = 3;
constexpr uint8_t kChannelGroup = 4;

// The fourth value of a button is the command code by which kActions finds its action, so a code
// changed here must change there and in the Choice tables too.
ButtonData OkButton{80, 15, "O&k", 107, 0, 0};
ButtonData CancelButton{80, 15, "&Cancel", 108, 0, 0};
ButtonData Rate51200{55, 15, "&51200", 101, 0, kRateGroup};
ButtonData Rate12800{55, 15, "&12800", 102, 0, kRateGroup};
ButtonData Rate3200{55, 15, "&3200", 103, 0, kRateGroup};
ButtonData MilliVoltButton{70, 15, "&mV/Pa", 104, 0, kUnitGroup};
ButtonData DbVoltButton{70, 15, "&dBV/Pa", 105, 0, kUnitGroup};
ButtonData DbSplButton{70, 15, "dB&spl/V", 106, 0, kUnitGroup};
CheckBoxData PressureBox{"&Pressure Mode ", 112, 0, 1, 0};
EditFieldData FieldA{SensitivityTextA, kEditFramed, 0, 0, 0};
EditFieldData FieldB{SensitivityTextB, kEditFramed, 0, 0, 0};
CheckBoxData MicrophoneBox{"M&icrophone Correction ", 109, 0, 1, 0};
ButtonData GlobalsButton{80, 15, "&Globals", 110, 0, 0};
ButtonData ChannelA{55, 15, "CH &A", 113, 0, kChannelGroup};
ButtonData ChannelB{55, 15, "CH &B", 114, 0, kChannelGroup};
ButtonData ChannelAB{55, 15, "C&H A-B", 115, 0, kChannelGroup};
ButtonData Rate25600{55, 15, "&25600", 116, 0, kRateGroup};
ButtonData Rate6400{55, 15, "6&400", 117, 0, kRateGroup};
ButtonData Rate1600{55, 15, "1&600", 118, 0, kRateGroup};

// Entries of the table the layout moves or switches.
constexpr int kFirstRateRow = 2;  // "&51200", "&12800", "&3200"
// These are positions in InputSettingsControls. An entry inserted or moved there shifts them, and
// PrepareControls would then switch the wrong controls.
constexpr int kMicrophoneEntry = 11;
constexpr int kGlobalsEntry = 12;
constexpr int kFirstChannelEntry = 13;
constexpr int kSecondRateRow = 16;  // "&25600", "6&400", "1&600"

constexpr int16_t kRateRow = 70;
constexpr int16_t kRaisedRateRow = 40;  // the FFT has no channel row above its rates

// Ties a button's command code to the value the record keeps. ByCode serves a click, ByValue the
// latching of the button for a stored value.
struct Choice {
  uint8_t code;
  uint16_t value;
  ButtonData* button;
};
constexpr Choice kRates[] = {{101, 51200, &Rate51200}, {102, 12800, &Rate12800},
                             {103, 3200, &Rate3200},   {116, 25600, &Rate25600},
                             {117, 6400, &Rate6400},   {118, 1600, &Rate1600}};
// The values are the transfer mode numbers of A, B and A - B. Mode 2, both channels, has no button
// here.
constexpr Choice kChannels[] = {{113, 0, &ChannelA}, {114, 1, &ChannelB}, {115, 3, &ChannelAB}};
constexpr Choice kUnits[] = {{104, kUnitMilliVoltPerPascal, &MilliVoltButton},
                             {105, kUnitDbVoltPerPascal, &DbVoltButton},
                             {106, kUnitDbSplPerVolt, &DbSplButton}};

// Null when no entry has the code. The Choose actions use the result untested, so kActions may
// send them only codes listed in their table.
template <size_t N>
const Choice* ByCode(const Choice (&choices)[N], int code) {
  for (const Choice& c : choices)
    if (c.code == code) return &c;
  return nullptr;
}
template <size_t N>
const Choice* ByValue(const Choice (&choices)[N], uint16_t value) {
  for (const Choice& c : choices)
    if (c.value == value) return &c;
  return nullptr;
}

// Both limits belong to the range. The first two units run against the third: 0.5 mV/Pa, the
// lowest there, is 160 dB SPL/V, the highest.
struct Range {
  float low, high;
};
// Index: the unit code. A damaged unit byte is read as dB SPL/V, the unit values are kept in.
constexpr Range kRanges[] = {{0.5f, 16000.0f}, {-66.0f, 24.0f}, {70.0f, 160.0f}};
// Keeps the unit usable as an index into kRanges and kUnitNames.
uint8_t KnownUnit(uint8_t unit) {
  return unit <= kUnitDbSplPerVolt ? unit : kUnitDbSplPerVolt;
}
constexpr const char* kUnitNames[] = {"mV/Pa", "dBV/Pa", "dB SPL/V"};

// Extended arithmetic around the float logarithm and power of the numeric helpers.
using Real = long double;
Real Lg(Real x) {
  return Log10(static_cast<float>(x));
}
Real TenTo(Real x) {
  return Power(10.0f, static_cast<float>(x));
}
// dB SPL/V and dBV/Pa are each other's mirror: 20 (log10 0.5 + 5) - x.
Real Mirror(Real x) {
  // Applying it twice gives x back, so one function serves both directions. For x = 94 it gives
  // 93.98 - 94, about -0.02.
  return 20.0L * (Lg(0.5L) + 5.0L - x / 20.0L);
}

}  // namespace

// For an FFT the first rate row moves up to the place of the hidden channel row and the second
// rate row appears below it. Otherwise the second row stays hidden under the first, which shares
// its position. Flags and rows given here for those entries are only starting values.
ControlRecord InputSettingsControls[20] = {
    {PushButton, 230, 60, TabStop | Default | Enabled, &OkButton, 'K'},
    {PushButton, 230, 180, TabStop | Enabled, &CancelButton, 'C'},
    {LatchButton, kRateRow, 220, Enabled, &Rate51200, '5'},
    {LatchButton, kRateRow, 285, Enabled, &Rate12800, '1'},
    {LatchButton, kRateRow, 350, Enabled, &Rate3200, '3'},
    {LatchButton, 124, 320, Enabled, &MilliVoltButton, 'M'},
    {LatchButton, 147, 320, Enabled, &DbVoltButton, 'D'},
    {LatchButton, 170, 320, Enabled, &DbSplButton, 'S'},
    {CheckBox, 104, 34, TabStop | Enabled, &PressureBox, 'P'},
    {EditField, 147, 227, TabStop | Enabled, &FieldA, 0},
    {EditField, 177, 227, TabStop | Enabled, &FieldB, 0},
    {CheckBox, 194, 34, TabStop | Enabled, &MicrophoneBox, 'I'},
    {LatchButton, 230, 300, TabStop | Enabled, &GlobalsButton, 'G'},
    {LatchButton, 40, 220, Enabled, &ChannelA, 'A'},
    {LatchButton, 40, 285, Enabled, &ChannelB, 'B'},
    {LatchButton, 40, 350, Enabled, &ChannelAB, 'H'},
    {LatchButton, kRateRow, 220, Hidden, &Rate25600, '2'},
    {LatchButton, kRateRow, 285, Hidden, &Rate6400, '4'},
    {LatchButton, kRateRow, 350, Hidden, &Rate1600, '6'},
    EndOfControls(),
};

WindowRecord InputSettingsWindow{
    116, 105, 270, 430, SettingsTitle, 0, InputSettingsControls, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// From the stored dB SPL/V to the unit shown. A stored 120 gives 0.5 x 10^(40/20) = 50 mV/Pa.
float ShownSensitivity(float stored, uint8_t unit) {
  const Real s = stored;
  switch (KnownUnit(unit)) {
    case kUnitMilliVoltPerPascal:
      return static_cast<float>(0.5L * TenTo((160.0L - s) / 20.0L));
    case kUnitDbVoltPerPascal:
      return static_cast<float>(Mirror(s));
    default:
      return stored;
  }
}

// The inverse of ShownSensitivity: 50 mV/Pa gives 160 - 20 log10(100) = 120. A value in mV/Pa must
// be above zero for the logarithm; the dialog tests the range before it calls this.
float StoredSensitivity(float shown, uint8_t unit) {
  const Real v = shown;
  switch (KnownUnit(unit)) {
    case kUnitMilliVoltPerPascal:
      return static_cast<float>(160.0L - 20.0L * Lg(2.0L * v));
    case kUnitDbVoltPerPascal:
      return static_cast<float>(Mirror(v));
    default:
      return shown;
  }
}

float ConvertSensitivity(float shown, uint8_t from, uint8_t to) {
  from = KnownUnit(from);
  to = KnownUnit(to);
  const Real v = shown;
  // Compared after KnownUnit, so a damaged unit byte and dB SPL/V count as the same unit.
  if (from == to) return shown;
  if (from == kUnitDbSplPerVolt) return ShownSensitivity(shown, to);
  if (to == kUnitDbSplPerVolt) return StoredSensitivity(shown, from);
  // The 60 dB are the factor 1000 between volt and millivolt: -26.02 dBV/Pa gives 10^(33.98/20),
  // about 50 mV/Pa. The last line goes the other way, 20 x (log10 50 - 3) = -26.02.
  if (from == kUnitDbVoltPerPascal) return static_cast<float>(TenTo((60.0L + v) / 20.0L));
  return static_cast<float>(20.0L * (Lg(v) - 3.0L));
}

// A NaN fails both comparisons and is refused.
bool SensitivityInRange(float shown, uint8_t unit) {
  const Range& r = kRanges[KnownUnit(unit)];
  return shown >= r.low && shown <= r.high;
}

// The buffer must hold eight bytes. The minimum width of 7 in both formats guarantees that the
// seven copied characters were all written. Above 999 the decimals go, so 16000 fits.
void FormatSensitivity(float shown, char* text) {
  char wide[64];
  std::snprintf(wide, sizeof wide, shown > 999.0f ? "%7.0f" : "%7.2f", static_cast<double>(shown));
  // A value too wide for the field keeps its first seven characters.
  std::memcpy(text, wide, 7);
  text[7] = '\0';
}

bool ReadSensitivityText(const char* text, float& value) {
  // CutAfterFirstWord works on a counted string with its length in byte 0, so the text is repacked
  // for it and then ended with a zero for the parser. One length byte limits the text to 255
  // characters.
  uint8_t counted[256];
  const int length = TextLength(text);
  counted[0] = static_cast<uint8_t>(length);
  std::memcpy(counted + 1, text, static_cast<size_t>(length));
  CutAfterFirstWord(counted);
  char word[256];
  std::memcpy(word, counted + 1, counted[0]);
  word[counted[0]] = '\0';
  int16_t error = 0;
  ParseNumberField(word, value, error);
  return error == 0;
}

namespace {

// One opening of the dialog: the caller's record and the copy that Cancel puts back.
struct Session {
  // A reference: actions write straight into the caller's record.
  AcquisitionSettings& settings;
  // Also what Accept compares with to tell changed settings from kept ones.
  AcquisitionSettings kept;
  uint8_t& result;
};

// For other kinds the first rate row is shown without Enabled.
bool RatesOperable() {
  return CurrentKind == KindNone || CurrentKind == KindFft || CurrentKind == KindMls ||
         CurrentKind == KindGeneratorLevel;
}

void FillSensitivityTexts(const AcquisitionSettings& s) {
  FormatSensitivity(ShownSensitivity(s.SensitivityA, s.SensitivityUnit), SensitivityTextA);
  FormatSensitivity(ShownSensitivity(s.SensitivityB, s.SensitivityUnit), SensitivityTextB);
}

template <size_t N>
void LatchChoice(const Choice (&choices)[N], uint16_t value) {
  // A value without a button selects nothing and leaves the latch as it was.
  if (const Choice* c = ByValue(choices, value)) SelectLatchButton(InputSettingsWindow, c->button);
}

void PrepareControls(const AcquisitionSettings& s) {
  // A mode byte other than 0 or 1 leaves the box as it stood.
  if (s.PressureMode == 1) PressureBox.checked = 1;
  if (s.PressureMode == 0) PressureBox.checked = 0;
  MicrophoneBox.checked = s.MicCorrection != 0 ? 1 : 0;
  LatchChoice(kRates, s.SampleRate);
  LatchChoice(kChannels, s.InputChannel);
  LatchChoice(kUnits, s.SensitivityUnit);
  FillSensitivityTexts(s);

  const bool local = CurrentKind != KindNone;
  std::strcpy(SettingsTitle, local ? "LOCAL SETTINGS" : "GLOBAL SETTINGS");
  // With no kind current the dialog edits under the global title, and the button that fetches the
  // globals is not enabled.
  InputSettingsControls[kGlobalsEntry].flags = local ? (TabStop | Enabled) : TabStop;

  const bool fft = CurrentKind == KindFft;
  // Each turn handles one column of three rows: for i = 1 these are entries 3 (12800), 17 (6400)
  // and 14 (CH B).
  for (int i = 0; i < 3; ++i) {
    ControlRecord& first = InputSettingsControls[kFirstRateRow + i];
    first.flags = RatesOperable() ? Enabled : TabStop;
    first.row = fft ? kRaisedRateRow : kRateRow;
    InputSettingsControls[kSecondRateRow + i].flags = fft ? Enabled : Hidden;
    InputSettingsControls[kFirstChannelEntry + i].flags = fft ? Hidden : Enabled;
  }
  InputSettingsControls[kMicrophoneEntry].flags = fft ? Hidden : (TabStop | Enabled);
}

void DrawLabel(int x, int y, const char* text) {
  const WindowRecord& w = InputSettingsWindow;
  gfx::OutTextXY(w.left + x, w.top + y, text);
}

void DrawLabels() {
  HidePointer();
  SetTextStyle(gfx::DefaultFont, gfx::HorizDir, 1, gfx::LeftText, gfx::CenterText);
  gfx::SetColor(1);
  const bool fft = CurrentKind == KindFft;
  if (!fft) DrawLabel(24, 49, "INPUT CHANNEL");
  // Labels sit 9 below the top of their button row, 49 for row 40 and 79 for row 70, so this one
  // follows the rates when they are raised.
  DrawLabel(24, fft ? 49 : 79, "SAMPLING FREQUENCY [Hz]");
  DrawLabel(34, 139, "Channel A Sensitivity");
  DrawLabel(34, 169, "Channel B Sensitivity");
  ShowPointer();
}

// The labels are no controls and must be drawn after the window, on every showing.
void ShowSettingsWindow() {
  ShowWindow(InputSettingsWindow);
  DrawFrameIcons(InputSettingsWindow, false, false);
  DrawLabels();
}

// Takes a shown text from one unit to the next; a text that is no number in range stays, with
// a beep.
// A refused sensitivity says what the field takes in the unit shown.
void SayRange(uint8_t unit) {
  const Range& r = kRanges[KnownUnit(unit)];
  char line[64];
  std::snprintf(line, sizeof line, "The sensitivity goes from %g to %g %s.",
                static_cast<double>(r.low), static_cast<double>(r.high),
                kUnitNames[KnownUnit(unit)]);
  ShowWarning("This sensitivity is not taken:", line);
}

// Works from the text, not from the record, so a number typed but not yet accepted is carried into
// the new unit.
void ConvertText(char* text, EditFieldData& field, uint8_t from, uint8_t to) {
  float v = 0.0f;
  if (!ReadSensitivityText(text, v) || !SensitivityInRange(v, from)) {
    ErrorBeep();
    SayRange(from);
    return;
  }
  FormatSensitivity(ConvertSensitivity(v, from, to), text);
  RedrawControl(InputSettingsWindow, &field);
}

// A setting added to the record must be compared here as well, or a change to it alone would end
// as kSettingsKept and skip SetSampleRate.
bool SameSettings(const AcquisitionSettings& a, const AcquisitionSettings& b) {
  return a.SampleRate == b.SampleRate && a.PressureMode == b.PressureMode &&
         a.SensitivityA == b.SensitivityA && a.SensitivityB == b.SensitivityB &&
         a.SensitivityUnit == b.SensitivityUnit && a.MicCorrection == b.MicCorrection &&
         a.ModeLevel == b.ModeLevel && a.InputChannel == b.InputChannel;
}

// The actions; each answers whether the dialog closes.
bool ChooseRate(Session& s, int code) {
  // Only the record changes here; the rate is set when the dialog is accepted.
  s.settings.SampleRate = ByCode(kRates, code)->value;
  return false;
}

bool ChooseChannel(Session& s, int code) {
  s.settings.InputChannel = static_cast<uint8_t>(ByCode(kChannels, code)->value);
  return false;
}

bool ChooseUnit(Session& s, int code) {
  const uint8_t unit = static_cast<uint8_t>(ByCode(kUnits, code)->value);
  const uint8_t current = s.settings.SensitivityUnit;
  // Pressing the latched unit again must not send the texts through another rounding.
  if (current == unit) return false;
  ConvertText(SensitivityTextA, FieldA, current, unit);
  ConvertText(SensitivityTextB, FieldB, current, unit);
  s.settings.SensitivityUnit = unit;
  return false;
}

bool TogglePressureMode(Session& s, int) {
  const bool on = PressureBox.checked != 0;
  s.settings.PressureMode = on ? 1 : 0;
  // The level follows the mode, so any other level held before is replaced by 110 or 10.
  s.settings.ModeLevel = on ? 110.0f : 10.0f;
  return false;
}

bool ToggleMicrophoneCorrection(Session& s, int) {
  s.settings.MicCorrection = MicrophoneBox.checked != 0 ? 1 : 0;
  return false;
}

bool TakeGlobals(Session& s, int) {
  // Replaces the whole record, typed sensitivities included. The kept copy is untouched, so Cancel
  // still returns to the settings from before the dialog.
  s.settings = Setup.Acquisition;
  // For the remaining kinds the global rate gives way to 51200, before PrepareControls latches the
  // button for it.
  if (CurrentKind != KindNone && CurrentKind != KindFft && CurrentKind != KindMls)
    s.settings.SampleRate = 51200;
  PrepareControls(s.settings);
  ShowSettingsWindow();
  return false;
}

bool Accept(Session& s, int) {
  const uint8_t unit = s.settings.SensitivityUnit;
  float a = 0.0f, b = 0.0f;
  // Both fields must pass before either is stored, so a refusal leaves the record's sensitivities
  // alone and the dialog open.
  if (!ReadSensitivityText(SensitivityTextA, a) || !SensitivityInRange(a, unit) ||
      !ReadSensitivityText(SensitivityTextB, b) || !SensitivityInRange(b, unit)) {
    ErrorBeep();
    SayRange(unit);
    return false;
  }
  s.settings.SensitivityA = StoredSensitivity(a, unit);
  s.settings.SensitivityB = StoredSensitivity(b, unit);
  s.result = SameSettings(s.settings, s.kept) ? kSettingsKept : kSettingsChanged;
  if (s.result == kSettingsChanged) SetSampleRate(s.settings.SampleRate);
  return true;
}

bool Cancel(Session& s, int) {
  s.settings = s.kept;
  s.result = kSettingsCancelled;
  return true;
}

struct Action {
  uint8_t code;
  bool (*act)(Session&, int code);
};
// Searched from the top by command code. The code is passed on, which lets one function serve a
// whole row of buttons.
constexpr Action kActions[] = {
    {101, ChooseRate},
    {102, ChooseRate},
    {103, ChooseRate},
    {116, ChooseRate},
    {117, ChooseRate},
    {118, ChooseRate},
    {113, ChooseChannel},
    {114, ChooseChannel},
    {115, ChooseChannel},
    {104, ChooseUnit},
    {105, ChooseUnit},
    {106, ChooseUnit},
    {112, TogglePressureMode},
    {109, ToggleMicrophoneCorrection},
    {110, TakeGlobals},
    {107, Accept},
    {108, Cancel},
};

bool ActOn(Session& s, const WindowRecord& w) {
  // Closing by the icon or Esc counts as Cancel. This is tested before the command codes because
  // resultCode holds a key word after a key press.
  if ((w.resultKind == LeftClick && HitCloseIcon(w)) ||
      (w.resultKind == KeyPress && static_cast<uint16_t>(w.resultCode) == platform::kKeyEsc))
    return Cancel(s, 0);
  if (w.resultKind != Command) return false;
  for (const Action& a : kActions)
    if (a.code == w.resultCode) return a.act(s, w.resultCode);
  return false;
}

}  // namespace

void EditAcquisitionSettings(AcquisitionSettings& settings, uint8_t& result) {
  // The second initializer copies the record, and this must happen before any action can change
  // it.
  Session session{settings, settings, result};
  PrepareControls(settings);
  WindowRecord& w = InputSettingsWindow;
  // Must come before the window is drawn, or the restore at the end would bring back the dialog
  // itself.
  SaveScreenArea(w.top, w.left, w.height, w.width);
  ShowSettingsWindow();
  bool done = false;
  while (!done) {
    EventStep(w);
    done = ActOn(session, w);
    // Finishes the step also for the event that closes the dialog.
    FinishEventStep(w);
  }
  RestoreScreenArea(w.top, w.left, w.height, w.width);
}
