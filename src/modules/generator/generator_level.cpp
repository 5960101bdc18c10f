/*
 * Runs the modal panel that sets a sine's level, frequency and sampling rate, and starts, restarts
 * or stops it through the generator calls. RunPanel takes one event at a time and passes commands
 * to OnCommand and keys to OnKey. OutputLevelDb, GeneratorFrequency and the caller's SampleRate
 * hold the values in force; the field buffers hold only text until StartFromFields accepts it.
 * After a change the handlers write those values back to the fields and redraw the status line.
 * Leaving the panel does not stop the sine.
 */
#include "modules/generator/generator_level.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "board/board_registers.h"
#include "dialogs/notices.h"
#include "modules/generator/generator_service.h"
#include "platform/graphics.h"
#include "platform/key_words.h"
#include "toolkit/toolkit.h"

using namespace toolkit;

// Changed here by an accepted start, or lowered by ChangeRate when the new rate cannot carry it.
float GeneratorFrequency = 1000.0f;

namespace {

using platform::kKeyF7, platform::kKeyF8, platform::kKeyShiftF7, platform::kKeyShiftF8;

constexpr int16_t kStartCode = 110;
constexpr int16_t kStopCode = 111;
constexpr int16_t kCloseCode = 112;
constexpr int16_t kRate51200Code = 101;
constexpr int16_t kRate12800Code = 102;
constexpr int16_t kRate3200Code = 103;

constexpr int kFieldLength = 8;

char LevelBuffer[kFieldLength + 1];
char FrequencyBuffer[kFieldLength + 1];
// Both fields carry the Start button's code, so OnCommand treats a command from either field as a
// press of Start.
EditFieldData LevelField{LevelBuffer, kEditFramed, kStartCode, kFieldLength, 0};
EditFieldData FrequencyField{FrequencyBuffer, kEditFramed, kStartCode, kFieldLength, 0};

char kRate51200[] = "&51200";
char kRate12800[] = "&12800";
char kRate3200[] = "&3200";
char kStart[] = "&Start";
char kStop[] = "S&top";
char kClose[] = "&Close";
ButtonData Rate51200{55, 15, kRate51200, kRate51200Code, 0, 2};
ButtonData Rate12800{55, 15, kRate12800, kRate12800Code, 0, 2};
ButtonData Rate3200{55, 15, kRate3200, kRate3200Code, 0, 2};
ButtonData StartButton{80, 15, kStart, kStartCode, 0, 0};
ButtonData StopButton{80, 15, kStop, kStopCode, 0, 0};
ButtonData CloseButton{80, 15, kClose, kCloseCode, 0, 0};

// The last value of each button is its hot key and matches the letter marked in its label; Stop
// uses T because Start has S. The data pointers are also what RedrawControl is given to pick a
// control.
ControlRecord PanelControls[] = {
    {EditField, 54, 170, TabStop | Enabled | Default, &LevelField, 0},
    {EditField, 82, 170, TabStop | Enabled | Default, &FrequencyField, 0},
    {LatchButton, 100, 120, TabStop | Enabled, &Rate51200, '5'},
    {LatchButton, 100, 185, TabStop | Enabled, &Rate12800, '1'},
    {LatchButton, 100, 250, TabStop | Enabled, &Rate3200, '3'},
    {PushButton, 215, 20, TabStop | Enabled, &StartButton, 'S'},
    {PushButton, 215, 120, TabStop | Enabled, &StopButton, 'T'},
    {PushButton, 215, 220, TabStop | Enabled, &CloseButton, 'C'},
    EndOfControls(),
};
WindowRecord PanelWindow{110, 160, 245, 320, "GENERATOR LEVEL", 0, PanelControls, 0, 0, 0, 0, 0,
                         0,   0,   0,   0};

// Ties a rate to its button and its command code, so that latching and command handling go through
// one table. A further rate needs a row here as well as its button and control.
struct RateButton {
  uint16_t rate;
  ButtonData* button;
  int16_t code;
};
const RateButton kRateButtons[] = {{51200, &Rate51200, kRate51200Code},
                                   {12800, &Rate12800, kRate12800Code},
                                   {3200, &Rate3200, kRate3200Code}};

void WriteField(char* buffer, const char* format, double value) {
  char text[32];
  std::snprintf(text, sizeof text, format, value);
  // The field is blanked first because the copy below leaves out the closing zero and would let
  // the tail of a longer old entry show. The longest regular text, "20000.0", has 7 characters and
  // fits the 8 of the field.
  BlankText(buffer, ' ', kFieldLength + 1);
  std::memcpy(buffer, text, std::min<size_t>(std::strlen(text), kFieldLength));
}

bool ReadField(const char* buffer, float& value) {
  char word[kFieldLength + 1];
  // The parser works on a copy, so the text in the field stays as it was typed.
  std::memcpy(word, buffer, sizeof word);
  // The first blank-delimited word, as every numeric field of the program is read.
  int16_t error = 0;
  ParseNumberField(word, value, error);
  return error == 0 && std::isfinite(value);
}

// The sine the operator set: GeneratorFrequency at OutputLevelDb, as close as the play buffer
// allows.
void PlayPanelSine(uint16_t sampleRate) {
  if (NoBoard) return;
  // A sine that plays takes the level in place; the one built next carries it from the start.
  SetOutputLevel(OutputLevelDb);
  StartGeneratorSine(sampleRate, GeneratorFrequency, SineFit::Closest);
}

// ---- the panel ----

struct Panel {
  AcquisitionSettings& settings;
  bool done = false;
};

void DrawPanelText(int x, int y, const char* text, int colour) {
  HidePointer();
  // The view port is the whole screen, which is why the window's corner is added to x and y below.
  gfx::SetViewPort(0, 0, gfx::kMaxX, gfx::kMaxY, true);
  gfx::SetTextStyle(gfx::DefaultFont, gfx::HorizDir, 1);
  gfx::SetTextJustify(gfx::LeftText, gfx::TopText);
  gfx::SetColor(colour);
  gfx::OutTextXY(PanelWindow.left + x, PanelWindow.top + y, text);
  ShowPointer();
}

void DrawStatus() {
  char line[48];
  // Shows the frequency really played, which may differ from GeneratorFrequency because the sine
  // is fitted to the play buffer.
  if (GeneratorRunning)
    std::snprintf(line, sizeof line, "ON: %.2f Hz at %+.1f dB", GeneratorPlayedHz, OutputLevelDb);
  else
    std::snprintf(line, sizeof line, "%s", NoBoard ? "OFF (no board)" : "OFF");
  HidePointer();
  // Wipes the old line first: "OFF" drawn over "ON: 1000.00 Hz at -10.0 dB" would leave its tail
  // standing. The box also covers the "GENERATOR" caption, so that is drawn again.
  FillBox(FaceColour, PanelWindow.left + 20, PanelWindow.top + 122, PanelWindow.left + 316,
          PanelWindow.top + 134);
  ShowPointer();
  DrawPanelText(20, 124, "GENERATOR", TextColour);
  DrawPanelText(100, 124, line, GeneratorRunning ? 4 : TextColour);
}

void DrawLabels() {
  DrawPanelText(20, 40, "LEVEL [dB]", TextColour);
  DrawPanelText(20, 68, "FREQUENCY [Hz]", TextColour);
  DrawPanelText(20, 104, "RATE [Hz]", TextColour);
  DrawPanelText(20, 152, "F7 / F8    level -1 / +1 dB", TextColour);
  DrawPanelText(20, 164, "Shift+F7/8 level -0.1 / +0.1 dB", TextColour);
  DrawPanelText(20, 176, "F1         stops the generator", TextColour);
  DrawPanelText(20, 188, "Esc        closes; the sine goes on", TextColour);
  DrawStatus();
}

void ShowLevel() {
  WriteField(LevelBuffer, "%.1f", OutputLevelDb);
  RedrawControl(PanelWindow, &LevelField);
}

void ShowFrequency() {
  WriteField(FrequencyBuffer, "%.1f", GeneratorFrequency);
  RedrawControl(PanelWindow, &FrequencyField);
}

void LatchRate(uint16_t rate) {
  for (const RateButton& r : kRateButtons) {
    // At most one button ends up latched; a rate outside the table releases all three.
    r.button->state = r.rate == rate ? 1 : 0;
    RedrawControl(PanelWindow, r.button);
  }
}

// The range a refused entry had to be in, so that the operator knows what the panel takes.
void SayRange(bool levelOk, uint16_t sampleRate) {
  char line[64];
  // With both entries wrong only the level's range is named; the frequency's turn comes at the
  // next try.
  if (!levelOk)
    std::snprintf(line, sizeof line, "The level goes from %+.1f to %+.1f dB.", kGeneratorMinLevelDb,
                  kGeneratorMaxLevelDb);
  else
    std::snprintf(line, sizeof line, "The frequency goes from %.0f to %.0f Hz at this rate.",
                  kGeneratorMinHz, GeneratorTopHz(sampleRate));
  ShowWarning("The generator is not started:", line);
}

void StartFromFields(Panel& p) {
  float level = 0.0f, frequency = 0.0f;
  // ReadField stands first so that the limits are tested only on a number that was parsed.
  const bool levelOk = ReadField(LevelBuffer, level) && level >= kGeneratorMinLevelDb &&
                       level <= kGeneratorMaxLevelDb;
  const bool frequencyOk = ReadField(FrequencyBuffer, frequency) && frequency >= kGeneratorMinHz &&
                           frequency <= GeneratorTopHz(p.settings.SampleRate);
  // Valid entries without a board also end here: the beep sounds, no range is shown, and the
  // fields return to the values in force.
  if (!levelOk || !frequencyOk || NoBoard) {
    // A wrong entry keeps the values there were, and says what it may be.
    ErrorBeep();
    if (!levelOk || !frequencyOk) SayRange(levelOk, p.settings.SampleRate);
    ShowLevel();
    ShowFrequency();
    return;
  }
  // Both values are stored only after both have passed, and before the start, because
  // PlayPanelSine takes them from these globals.
  OutputLevelDb = level;
  GeneratorFrequency = frequency;
  PlayPanelSine(p.settings.SampleRate);
  ShowLevel();
  ShowFrequency();
  DrawStatus();
}

void StepLevel(float stepDb) {
  // The step starts from the level in force, not from the text in the field; a level typed but not
  // yet started is overwritten by ShowLevel.
  OutputLevelDb = SteppedLevelDb(OutputLevelDb, stepDb);
  // A running sine takes the new level in the play buffer, without a restart.
  SetOutputLevel(OutputLevelDb);
  ShowLevel();
  DrawStatus();
}

void ChangeRate(Panel& p, uint16_t rate) {
  p.settings.SampleRate = rate;
  // The frequency is lowered before the sine is rebuilt, so the new one is never asked for more
  // than the rate allows. With 5000 Hz set, a change to 3200 brings it down to 1440 Hz.
  if (GeneratorFrequency > GeneratorTopHz(rate)) {
    GeneratorFrequency = GeneratorTopHz(rate);
    ShowFrequency();
  }
  // The samples belong to a rate: a running sine is built anew for the new one.
  if (GeneratorRunning) PlayPanelSine(rate);
  LatchRate(rate);
  DrawStatus();
}

void OnCommand(Panel& p, int16_t code) {
  switch (code) {
    case kStartCode:
      StartFromFields(p);
      return;
    case kStopCode:
      ModuleF1Service();
      DrawStatus();
      return;
    case kCloseCode:
      p.done = true;
      return;
    default:
      // The remaining codes are looked up in the rate table; one that is not there does nothing.
      for (const RateButton& r : kRateButtons)
        if (r.code == code) ChangeRate(p, r.rate);
  }
}

void OnKey(Panel& p, uint16_t key) {
  switch (key) {
    case platform::kKeyEsc:
      p.done = true;
      return;
    case platform::kKeyF1:
      ModuleF1Service();
      DrawStatus();
      return;
    case kKeyF7:
      StepLevel(-1.0f);
      return;
    case kKeyF8:
      StepLevel(1.0f);
      return;
    case kKeyShiftF7:
      StepLevel(-0.1f);
      return;
    case kKeyShiftF8:
      StepLevel(0.1f);
      return;
    default:
      return;
  }
}

void RunPanel(AcquisitionSettings& settings) {
  Panel p{settings};
  WriteField(LevelBuffer, "%.1f", OutputLevelDb);
  WriteField(FrequencyBuffer, "%.1f", GeneratorFrequency);
  // The states are set directly, without LatchRate, because the window is not on the screen yet
  // and there is nothing to redraw.
  for (const RateButton& r : kRateButtons) r.button->state = r.rate == settings.SampleRate ? 1 : 0;
  ShowWindow(PanelWindow);
  DrawFrameIcons(PanelWindow, false, false);
  DrawLabels();
  while (!p.done) {
    // Each round handles one event. FinishEventStep closes the round even when a handler has set
    // `done`, since the flag is tested only at the top of the loop.
    EventStep(PanelWindow);
    if (PanelWindow.resultKind == Command) OnCommand(p, PanelWindow.resultCode);
    if (PanelWindow.resultKind == KeyPress) OnKey(p, static_cast<uint16_t>(PanelWindow.resultCode));
    const bool click = PanelWindow.resultKind == LeftClick || PanelWindow.resultKind == DoubleClick;
    if (click && HitCloseIcon(PanelWindow)) p.done = true;
    FinishEventStep(PanelWindow);
  }
}

}  // namespace

float GeneratorTopHz(uint16_t sampleRate) {
  // The share decides at the low rates and the fixed limit at the high one: 3200 gives 1440 Hz and
  // 12800 gives 5760 Hz, while 51200 would give 23040 and is held at 20000.
  const float top = kGeneratorBandShare * sampleRate;
  return top < kGeneratorMaxHz ? top : kGeneratorMaxHz;
}

void GeneratorLevelDialog(AcquisitionSettings& settings, int16_t value) {
  // Any value other than 0 opens the panel, not just 1.
  if (value == 0) {
    PlayPanelSine(settings.SampleRate);
    return;
  }
  RunPanel(settings);
}

float SteppedLevelDb(float levelDb, float stepDb) {
  // Rounds to tenths first and clamps last; both limits are whole tenths themselves, so the result
  // stays on one. From 11.5 a step of 1 gives 12.5, which is held at 12.0.
  return std::clamp(std::round((levelDb + stepDb) * 10.0f) / 10.0f, kGeneratorMinLevelDb,
                    kGeneratorMaxLevelDb);
}
