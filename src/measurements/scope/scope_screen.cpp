// The oscilloscope's screen: ten by eight divisions, channel A in the curve colour and B in
// yellow as the legend under the grid shows, the trigger level marked on the left. Go runs it live
// until a key is pressed (or once in single shot); Up/Down set the volts, PgUp/PgDn the time per
// division, Alt+T the trigger channel, Alt+L the slope, +/- the level, Alt+1 single shot, Alt+D
// hold, Left/Right and Ctrl+Left/Right the two cursors.
#include <algorithm>
#include <cmath>
#include <string>

#include "board/sine_engine.h"
#include "measurements/scope/oscilloscope.h"
#include "measurements/screen/panel_screen.h"
#include "measurements/screen/screen_graphs.h"
#include "modules/generator/generator_service.h"
#include "platform/graphics.h"
#include "platform/key_words.h"
#include "state/run_state.h"
#include "toolkit/toolkit.h"

namespace {

char FileName[9] = "NONAME";
char ExportName[9] = "        ";

// The grid: 45 pixels a division, centred in the panel.
constexpr int kDivision = 45;
constexpr int kGridLeft = 74, kGridTop = 12;
constexpr int kGridRight = kGridLeft + kScopeDivisionsX * kDivision;
constexpr int kGridBottom = kGridTop + kScopeDivisionsY * kDivision;
constexpr int kCentreY = (kGridTop + kGridBottom) / 2;

ScopeSettings Settings;
ScopeTrace Trace;
bool Valid = false;
bool Hold = false;
int TimeStep = 2, VoltStep = 8;
int CursorX = 0, SecondCursorX = 0;  // pixels from the grid's left edge

int Y(float volts, int channel) {
  return kCentreY -
         static_cast<int>(std::lrint(volts / Settings.voltsPerDivision[channel] * kDivision));
}

std::string SettingsText();

// Under the grid's left end: a short line in each channel's colour and its letter.
void DrawLegend() {
  constexpr int kY = kGridBottom + 12, kSample = 16;
  const struct {
    int colour;
    const char* letter;
  } channels[] = {{kTraceColour, "A"}, {kSecondTraceColour, "B"}};
  gfx::SetTextJustify(gfx::LeftText, gfx::CenterText);
  int x = kGridLeft;
  for (const auto& c : channels) {
    gfx::SetColor(c.colour);
    gfx::Line(x, kY, x + kSample, kY);
    gfx::OutTextXY(x + kSample + 4, kY, c.letter);
    x += kSample + 4 + 2 * kDivision / 3;
  }
}

void DrawGraph() {
  gfx::SetColor(kTextColour);
  gfx::SetTextJustify(gfx::LeftText, gfx::TopText);
  gfx::OutTextXY(kGridLeft, 2, SettingsText().c_str());
  gfx::SetColor(kGridColour);
  for (int d = 0; d <= kScopeDivisionsX; ++d) {
    gfx::SetLineStyle(d == 0 || d == kScopeDivisionsX || d == 5 ? gfx::SolidLn : gfx::DottedLn, 0,
                      1);
    gfx::Line(kGridLeft + d * kDivision, kGridTop, kGridLeft + d * kDivision, kGridBottom);
  }
  for (int d = 0; d <= kScopeDivisionsY; ++d) {
    gfx::SetLineStyle(d == 0 || d == kScopeDivisionsY || d == 4 ? gfx::SolidLn : gfx::DottedLn, 0,
                      1);
    gfx::Line(kGridLeft, kGridTop + d * kDivision, kGridRight, kGridTop + d * kDivision);
  }
  gfx::SetLineStyle(gfx::SolidLn, 0, 1);
  // The trigger level, an arrow on the left edge in the colour of its channel.
  const int channel = Settings.triggerChannel & 1;
  gfx::SetColor(channel == 0 ? kTraceColour : kSecondTraceColour);
  const int ty = std::clamp(Y(Settings.triggerVolts, channel), kGridTop, kGridBottom);
  gfx::Line(kGridLeft - 10, ty, kGridLeft - 2, ty);
  gfx::Line(kGridLeft - 6, ty - 3, kGridLeft - 2, ty);
  gfx::Line(kGridLeft - 6, ty + 3, kGridLeft - 2, ty);
  DrawLegend();
  if (!Valid) return;
  const double pixelsPerSample =
      double(kDivision) / (Settings.secondsPerDivision * std::max<uint16_t>(Trace.sampleRate, 1));
  for (int c = 1; c >= 0; --c) {
    gfx::SetColor(c == 0 ? kTraceColour : kSecondTraceColour);
    const std::vector<float>& v = Trace.volts[c];
    for (size_t i = 0; i < v.size(); ++i) {
      const int px = kGridLeft + static_cast<int>(std::lrint(i * pixelsPerSample));
      if (px > kGridRight) break;
      // Over the range the trace runs along the graticule's edge, never over the header.
      const int py = std::clamp(Y(v[i], c), kGridTop, kGridBottom);
      if (i == 0)
        gfx::MoveTo(px, py);
      else
        gfx::LineTo(px, py);
    }
  }
  gfx::SetColor(kMarkerColour);
  gfx::SetLineStyle(gfx::DottedLn, 0, 1);
  gfx::Line(kGridLeft + CursorX, kGridTop, kGridLeft + CursorX, kGridBottom);
  gfx::SetColor(kOverlayColour);
  gfx::Line(kGridLeft + SecondCursorX, kGridTop, kGridLeft + SecondCursorX, kGridBottom);
  gfx::SetLineStyle(gfx::SolidLn, 0, 1);
}

std::string Volts(float v) {
  return v < 1.0f ? FormatNumber(v * 1000, 0) + " mV" : FormatNumber(v, 0) + " V";
}

std::string SettingsText() {
  return FormatNumber(Settings.secondsPerDivision * 1000, 2) + " ms/div  A,B " +
         Volts(Settings.voltsPerDivision[0]) + "/div  trig " +
         (Settings.triggerChannel ? "B " : "A ") + (Settings.risingSlope ? "rise " : "fall ") +
         FormatNumber(Settings.triggerVolts, 2) + " V" + (Settings.singleShot ? "  single" : "") +
         (Hold ? "  HOLD" : "");
}

std::string Status() {
  std::string s;
  if (!Valid) return "Enter or Go: run live until a key is pressed";
  const double cursorSec = CursorX * Settings.secondsPerDivision / kDivision;
  size_t i = static_cast<size_t>(std::lrint(cursorSec * Trace.sampleRate));
  if (i >= Trace.volts[0].size()) i = Trace.volts[0].empty() ? 0 : Trace.volts[0].size() - 1;
  if (!Trace.volts[0].empty())
    s += "Cursor t " + FormatNumber(cursorSec * 1000, 3) + " ms A " +
         FormatNumber(Trace.volts[0][i], 3) + " V B " + FormatNumber(Trace.volts[1][i], 3) + " V";
  // Between the cursors: the time, and its frequency when it spans a period.
  const double delta =
      std::fabs(double(SecondCursorX - CursorX)) * Settings.secondsPerDivision / kDivision;
  if (delta > 0)
    s += "  dt " + FormatNumber(delta * 1000, 3) + " ms " + FormatNumber(1.0 / delta, 1) + " Hz";
  if (!Trace.triggered) s += "  no trigger";
  return s;
}

void ApplySteps() {
  Settings.secondsPerDivision = kScopeTimeSteps[TimeStep];
  Settings.voltsPerDivision[0] = Settings.voltsPerDivision[1] = kScopeVoltSteps[VoltStep];
}

const PanelScreen& Panel();

bool Go() {
  // Hold keeps the trace on screen as it is.
  if (Hold) return false;
  ApplySteps();
  // Live: a new sweep after each drawing until the operator presses a key or clicks. The event
  // loop answers no to every input check while InputCheckOff is set, so it is cleared for as
  // long, as the LC meter does while it measures; left set, live never ended.
  toolkit::InputCheckOff = false;
  do {
    Trace = CaptureScope(Settings);
    Valid = true;
    RedrawPanel(Panel());
  } while (!Settings.singleShot && !toolkit::InputPending());
  toolkit::InputCheckOff = true;
  StopGeneratorSine();
  return true;
}

// Each key ends with the steps applied, so the settings are the steps' again after a load.
void MoreVolts() {
  VoltStep = std::max(0, VoltStep - 1);
  ApplySteps();
}
void FewerVolts() {
  VoltStep = std::min(kScopeVoltStepCount - 1, VoltStep + 1);
  ApplySteps();
}
void LongerTime() {
  TimeStep = std::min(kScopeTimeStepCount - 1, TimeStep + 1);
  ApplySteps();
}
void ShorterTime() {
  TimeStep = std::max(0, TimeStep - 1);
  ApplySteps();
}
void Cursor(int& x, int step) {
  x = std::clamp(x + step, 0, kGridRight - kGridLeft);
  ApplySteps();
}
void CursorLeft() {
  Cursor(CursorX, -3);
}
void CursorRight() {
  Cursor(CursorX, 3);
}
void SecondCursorLeft() {
  Cursor(SecondCursorX, -3);
}
void SecondCursorRight() {
  Cursor(SecondCursorX, 3);
}
void OtherTriggerChannel() {
  Settings.triggerChannel ^= 1;
  ApplySteps();
}
void OtherSlope() {
  Settings.risingSlope = !Settings.risingSlope;
  ApplySteps();
}
void TriggerBy(float divisions) {
  Settings.triggerVolts += divisions * Settings.voltsPerDivision[0];
  ApplySteps();
}
void TriggerUp() {
  TriggerBy(0.5f);
}
void TriggerDown() {
  TriggerBy(-0.5f);
}
void SingleShot() {
  Settings.singleShot = !Settings.singleShot;
  ApplySteps();
}
void HoldTrace() {
  Hold = !Hold;
  ApplySteps();
}

constexpr ScreenKey kKeys[] = {
    {platform::ScanKey(platform::kScanUp), MoreVolts},
    {platform::ScanKey(platform::kScanDown), FewerVolts},
    {platform::ScanKey(platform::kScanPageUp), LongerTime},
    {platform::ScanKey(platform::kScanPageDown), ShorterTime},
    {platform::ScanKey(platform::kScanLeft), CursorLeft},
    {platform::ScanKey(platform::kScanRight), CursorRight},
    {platform::ScanKey(platform::kScanCtrlLeft), SecondCursorLeft},
    {platform::ScanKey(platform::kScanCtrlRight), SecondCursorRight},
    {platform::AltKey('T'), OtherTriggerChannel},
    {platform::AltKey('L'), OtherSlope},
    {platform::kKeyPlus, TriggerUp},
    {platform::kKeyMinus, TriggerDown},
    {platform::ScanKey(platform::kScanAlt1), SingleShot},
    {platform::AltKey('D'), HoldTrace},
};

bool IsValid() {
  return Valid;
}
bool Save(const char* path) {
  return SaveScopeFile(path, Settings, Trace);
}
bool Load(const char* path, std::string& why) {
  if (!LoadScopeFile(path, Settings, Trace, why)) return false;
  Valid = true;
  return true;
}
std::string Export() {
  return ScopeText(Settings, Trace);
}

const PanelScreen& Panel() {
  static const PanelScreen panel{DrawGraph,
                                 Status,
                                 Go,
                                 nullptr,
                                 {"SCP", "TXT", FileName, ExportName, IsValid, Save, Load, Export}};
  return panel;
}

}  // namespace

void OscilloscopeWindow() {
  ApplySteps();
  static const MeasurementScreen screen =
      PanelMeasurementScreen("VARO - OSCILLOSCOPE", "SCOPE", KindScope, kKeys, Panel());
  RunMeasurementScreen(screen);
}

void DrawOscilloscopeScreen(const ScopeSettings& s, const ScopeTrace& t) {
  Settings = s;
  Trace = t;
  Valid = true;
  RedrawPanel(Panel());
}
