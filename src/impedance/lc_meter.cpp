/*
 * Runs the LC meter window and turns sine measurements into the displayed inductance or
 * capacitance. RunLcMeter alternates between MeasureLc, which measures until an input event waits,
 * and one event step, which may change MeterMode or end the loop. Within a pass, ranging picks the
 * frequency, TakeReading stores the result in the globals, and ShowMeterReading draws from those
 * globals alone. While MeterMode is idle MeasureLc returns at once, so the loop just handles
 * events.
 */
#include "impedance/lc_meter.h"

#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>

#include "board/board_registers.h"
#include "board/sine_engine.h"
#include "dialogs/notices.h"
#include "impedance/fixed_text.h"
#include "impedance/lc_meter_math.h"
#include "modules/calibration/card_sweep.h"
#include "modules/generator/sine_table.h"
#include "platform/graphics.h"
#include "platform/key_words.h"
#include "state/setup_record.h"
#include "toolkit/toolkit.h"

using namespace toolkit;

uint8_t MeterMode = kMeterIdle;
uint8_t MeterShow = kShowAutorange;
float Ratio = 0.0f;
char ValueText[24] = "";
const char* UnitText = "mH";
char LossText[48] = "";
float MeterTestHz = kLcStartHz;

namespace {

enum : uint8_t { kCMeterCode = 101, kLMeterCode = 102, kEscCode = 103 };
char kCMeterLabel[] = "&CMeter";
char kLMeterLabel[] = "&LMeter";
char kEscLabel[] = "Esc";
ButtonData CMeterButton{75, 20, kCMeterLabel, kCMeterCode, 0, 0};
ButtonData LMeterButton{75, 20, kLMeterLabel, kLMeterCode, 0, 0};
ButtonData EscButton{75, 20, kEscLabel, kEscCode, 0, 0};
ControlRecord LcMeterControls[] = {
    {LatchButton, 70, 10, Enabled, &CMeterButton, 'C'},
    {LatchButton, 70, 100, Enabled, &LMeterButton, 'L'},
    {LatchButton, 70, 190, Enabled, &EscButton, 27},
    EndOfControls(),
};

// The display area, relative to the window's top-left corner.
constexpr int kAreaLeft = 10, kAreaTop = 25, kAreaRight = 265, kAreaBottom = 62;
constexpr int kReadingColour = 14;
// The simulated part's wait for one reading.
constexpr uint32_t kSimulatedTicks = 5;  // about 300 ms

bool LeaveMeter = false;

}  // namespace

WindowRecord LcMeterWindow{150, 180, 100, 275, "LCMeter", 0, LcMeterControls, 0, 0, 0,
                           0,   0,   0,   0,   0,         0};

namespace {

float MeasureRatio(float hz) {
  return MeasureMeterRatio(MeterMode, hz);
}

void ShowAutorange() {
  MeterShow = kShowAutorange;
  ShowMeterReading();
}

void TakeReading(const LcRanging& r) {
  const LcMeterReading reading = TakeLcReading(MeterMode, r);
  Ratio = r.ratio;
  MeterTestHz = r.testHz;
  LossText[0] = '\0';
  if (reading.hasParts) {
    const LcComponent& c = reading.parts;
    // \xEA is the ohm sign of code page 437; the blank after it also ends the hex escape.
    if (MeterMode == kMeterInductance)
      std::snprintf(LossText, sizeof LossText, "Rs %s\xEA  Q %s",
                    FixedText(c.seriesOhms, 1, 2).c_str(),
                    FixedText(c.qualityOrLoss, 1, 1).c_str());
    else
      std::snprintf(LossText, sizeof LossText, "ESR %s\xEA  tan %s",
                    FixedText(c.seriesOhms, 1, 2).c_str(),
                    FixedText(c.qualityOrLoss, 1, 3).c_str());
  }
  MeterShow = reading.show;
  // The text is written for an OUTRANGE reading too, but ShowMeterReading draws it for kShowValue
  // alone.
  FormatLcValue(MeterMode, reading.value, ValueText, &UnitText);
}

void Text(int x, int y, int font, int size, const char* text) {
  gfx::SetTextStyle(font, gfx::HorizDir, size);
  gfx::OutTextXY(x, y, text);
}

void SetButtonMode(uint16_t code) {
  if (code == kLMeterCode) MeterMode = kMeterInductance;
  if (code == kCMeterCode) MeterMode = kMeterCapacitance;
}

bool EndsMeter(const WindowRecord& w) {
  if (w.resultKind == Command && w.resultCode == kEscCode) return true;
  if (w.resultKind == KeyPress && static_cast<uint16_t>(w.resultCode) == platform::kKeyEsc)
    return true;
  return (w.resultKind == LeftClick || w.resultKind == DoubleClick) && HitCloseIcon(w);
}

// A reading across the sound card's fault measured nothing: the meter stops, its buttons come
// up, and a notice says why.
// The meter goes idle with its buttons up and says why.
void StopMeter(const char* cause) {
  MeterMode = kMeterIdle;
  for (ButtonData* b : {&CMeterButton, &LMeterButton}) {
    // The state is cleared before the redraw, so the button is drawn in its raised position.
    b->state = 0;
    RedrawControl(LcMeterWindow, b);
  }
  ShowWarning("The LC meter stopped:", cause);
}

bool StoppedByCardFault() {
  // Without a hook installed no fault can be reported, and the reading counts as good.
  const char* fault = AnalogFaultHook ? AnalogFaultHook() : nullptr;
  if (fault == nullptr) return false;
  StopMeter(fault);
  return true;
}

}  // namespace

float MeasureMeterRatio(uint8_t mode, float hz) {
  if (NoBoard) {
    WaitTicks(Ticks(), kSimulatedTicks);
    return SimulatedLcRatio(mode, hz);
  }
  return MeasureLcRatio(hz);
}

LcMeterReading TakeLcReading(uint8_t mode, const LcRanging& r) {
  LcMeterReading reading{};
  reading.ranging = r;
  ComplexValue z = SimulatedLcImpedance(mode);
  reading.ohms = kSimulatedLcOhms;
  if (!NoBoard) {
    // Works on the SineResult left by the last MeasureLcRatio, so no other sine measurement may
    // come between the ranging and this call.
    reading.ohms = LcImpedanceOhms(&z);
    reading.hasParts = true;
  }
  // Uses the frequency really measured, not the clamped one on display. The simulated capacitor
  // ends its first pass at about 19953 Hz with a ratio near 0.25; the next step would pass 20000
  // Hz, so testHz becomes 20000 while the value, about 0.160 uF, belongs to 19953 Hz.
  reading.parts = AnalyseLc(mode, z, r.measuredHz);
  reading.value = static_cast<float>(reading.parts.value);
  // Written as a negated comparison so that NaN is refused along with zero and negative values.
  reading.show = LcShowFor(r.ratio);
  // A reactance of the other sign is no part of this kind: a capacitor on the coil meter.
  if (!(reading.value > 0.0f) || !std::isfinite(reading.value)) reading.show = kShowOutrange;
  // With z = 1 + 0.04j ohms, |z| is about 1.0008 and the limit about 0.05, so the reading is
  // refused although its sign is right.
  if (std::fabs(z.im) < kLcLeastReactanceShare * std::abs(std::complex<double>(z.re, z.im)))
    reading.show = kShowOutrange;
  // The losses come from the same reading: beside OUTRANGE they are no figures either.
  if (reading.show == kShowOutrange) reading.hasParts = false;
  return reading;
}

void ShowMeterReading() {
  HidePointer();
  // The menu and the buttons draw their labels in the text style they find.
  const gfx::TextSettings text = gfx::GetTextSettings();
  const WindowRecord& w = LcMeterWindow;
  // Moves the origin to the window's corner, which makes the coordinates below relative to the
  // window.
  gfx::SetViewPort(w.left, w.top, gfx::kMaxX, 349, false);
  gfx::SetFillStyle(gfx::SolidFill, FrameBandColour);
  gfx::Bar(kAreaLeft, kAreaTop, kAreaRight, kAreaBottom);
  gfx::SetColor(kReadingColour);
  gfx::SetTextJustify(gfx::LeftText, gfx::BottomText);
  if (MeterShow == kShowValue) {
    Text(20, 58, gfx::EuropeanFont, 1, ValueText);
    Text(150, 58, gfx::SmallFont, 6, UnitText);
    Text(180, 58, gfx::SmallFont, 4, (FixedText(MeterTestHz, 5, 2) + "Hz").c_str());
    Text(180, 48, gfx::SmallFont, 4, "Frequency");
    // The losses in the free corner above the value.
    if (LossText[0] != '\0') Text(20, 35, gfx::SmallFont, 4, LossText);
  } else if (MeterShow == kShowAutorange) {
    Text(30, 58, gfx::SmallFont, 10, "AUTORANGE");
  } else {
    Text(40, 58, gfx::SmallFont, 10, "OUTRANGE");
  }
  gfx::SetTextStyle(text.font, text.direction, text.charSize);
  gfx::SetTextJustify(text.horiz, text.vert);
  ShowPointer();
}

void MeasureLc() {
  if (MeterMode == kMeterIdle) return;
  // The meter reads the internal wiring, which a sound card measures only through its sin.cal.
  if (!CardAllowsSweep(true)) {
    StopMeter(kInternalNeedsCalibration);
    return;
  }
  // Stays false while the pass measures; both exits from the loop set it to true again.
  InputCheckOff = false;
  // Each pass starts at 1 kHz; the readings after the first go on from where it settled.
  float hz = kLcStartHz;
  while (true) {
    // Returns when the ratio lies within 0.1..0.2, when the next step would leave 10..20000 Hz, or
    // when an event waits. The simulated coil gives 0.1 at 1000 Hz and so needs one measurement.
    const LcRanging r = RangeLcMeter(MeterMode, MeasureRatio, InputPending, ShowAutorange, hz);
    hz = r.testHz;
    // Checked before TakeReading, so a reading disturbed by a fault never reaches the display.
    if (StoppedByCardFault()) {
      InputCheckOff = true;
      return;
    }
    // False when an event was already waiting; the ratio is then still 0 and would show as
    // OUTRANGE.
    if (r.measured) {
      TakeReading(r);
      ShowMeterReading();
    }
    if (InputPending()) {
      InputCheckOff = true;
      return;
    }
  }
}

void RunLcMeter() {
  ResetBoardLevels();
  SetSampleRate(51200);
  WindowRecord& w = LcMeterWindow;
  SaveScreenArea(w.top, w.left, w.height + 2, w.width + 2);
  SweepPrepare();
  LeaveMeter = false;
  MeterMode = kMeterIdle;
  for (ButtonData* b : {&CMeterButton, &LMeterButton, &EscButton}) b->state = 0;
  ShowWindow(w);
  DrawFrameIcons(w, false, false);
  HidePointer();
  // Back to the whole screen, because the box below is given in screen coordinates.
  gfx::SetViewPort(0, 0, gfx::kMaxX, gfx::kMaxY, false);
  FillBox(FrameBandColour, w.left + kAreaLeft, w.top + kAreaTop, w.left + kAreaRight,
          w.top + kAreaBottom);
  ShowPointer();
  while (!LeaveMeter) {
    MeasureLc();
    EventStep(w);
    // Tested first, so the Esc button's command ends the meter instead of going to SetButtonMode.
    // A flag is used rather than a break so that FinishEventStep still runs for this last event.
    if (EndsMeter(w))
      LeaveMeter = true;
    else if (w.resultKind == Command)
      SetButtonMode(static_cast<uint16_t>(w.resultCode));
    FinishEventStep(w);
  }
  // The meter ran at 51200; the rate from the setup is put back if it differs.
  if (GetSampleRate() != Setup.Acquisition.SampleRate) SetSampleRate(Setup.Acquisition.SampleRate);
  MeterMode = kMeterIdle;
  RestoreScreenArea(w.top, w.left, w.height + 2, w.width + 2);
}
