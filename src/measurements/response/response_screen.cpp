// The frequency response module's screen: magnitude (curve colour) and phase (yellow) on the log
// frequency axis, up to ten overlays of earlier sweeps, and a marker with its read-out.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "board/board_registers.h"
#include "dialogs/notices.h"
#include "measurements/response/frequency_response.h"
#include "measurements/screen/panel_screen.h"
#include "measurements/screen/screen_graphs.h"
#include "platform/graphics.h"
#include "platform/key_words.h"
#include "state/run_state.h"
#include "state/setup_record.h"

namespace {

constexpr int kOverlaySlots = 10;

// The current sweep, with any microphone correction already in its points; it counts as measured
// only while CurveValid is true.
ImpedanceCurve Curve;
bool CurveValid = false;
// Slot 0 holds the newest earlier sweep; only the first OverlayTotal slots are in use.
ImpedanceCurve Overlays[kOverlaySlots];
int OverlayTotal = 0;
bool OverlaysOn = false;
int MarkerIndex = 0;
ResponseSettings Settings;
// Level at the top edge of the plot; the axis runs 60 dB down from it in six divisions.
double TopDb = 10.0;
char FileName[9] = "NONAME";
char ExportName[9] = "        ";

int PointCount(const CurvePoint* c) {
  int n = 0;
  while (n < kCurvePoints && c[n].Frequency != 0.0f) ++n;
  return n;
}

LogFrequencyAxis XAxis() {
  return {Settings.startHz, Settings.stopHz, kAxisLeft, kAxisRight};
}
LevelAxis YAxis() {
  return {TopDb, 10.0, 6, kAxisTop, kAxisBottom};
}

// Draws one curve as a connected line, as phase or as magnitude. Overlays go through the present
// Settings too, so a change of unit moves them together with the current curve.
void Polyline(const CurvePoint* c, bool phase, int colour) {
  const LogFrequencyAxis x = XAxis();
  const LevelAxis y = YAxis();
  // Clipped to the plot: an overlay swept over a wider range, or a level off the axis, ends at
  // its edge instead of running over the labels.
  const gfx::ViewPortKeeper keep;
  const gfx::ViewPort panel = gfx::GetViewSettings();
  gfx::SetViewPort(panel.left + kAxisLeft, panel.top + kAxisTop, panel.left + kAxisRight,
                   panel.top + kAxisBottom, true);
  gfx::SetColor(colour);
  const int n = PointCount(c);
  for (int i = 0; i < n; ++i) {
    // Phase is turned into a level that falls on the same axis: 180 degrees gives TopDb, 0 gives
    // TopDb - 30 and -180 gives TopDb - 60. It therefore stays in place when TopDb moves.
    const double v = phase ? ResponseDegrees(c[i]) : ResponseDb(c[i], Settings);
    // Phase uses the same divisions: -180 .. 180 over the level axis.
    const double db = phase ? TopDb - (180.0 - v) / 360.0 * 60.0 : v;
    // The viewport's origin is the plot's corner, so the axis offsets come off the panel
    // coordinates.
    const int px = x.X(c[i].Frequency) - kAxisLeft, py = y.Y(db) - kAxisTop;
    if (i == 0)
      gfx::MoveTo(px, py);
    else
      gfx::LineTo(px, py);
  }
}

// Overlays are drawn first and the magnitude last, so the current magnitude lies on top where
// lines cross.
void DrawGraph() {
  const LogFrequencyAxis x = XAxis();
  const LevelAxis y = YAxis();
  DrawFrequencyGrid(x, kAxisTop, kAxisBottom);
  DrawLevelGrid(y, kAxisLeft, kAxisRight, Settings.splUnits ? "dB SPL" : "dB");
  DrawPhaseLabels(y, kAxisRight);
  if (OverlaysOn)
    for (int k = 0; k < OverlayTotal; ++k) Polyline(Overlays[k], false, kOverlayColour);
  if (!CurveValid) return;
  Polyline(Curve, true, kSecondTraceColour);
  Polyline(Curve, false, kTraceColour);
  const int n = PointCount(Curve);
  if (n == 0) return;
  // Keeps the marker on a measured point when the curve has become shorter.
  if (MarkerIndex >= n) MarkerIndex = n - 1;
  gfx::SetColor(kMarkerColour);
  const int mx = x.X(Curve[MarkerIndex].Frequency);
  gfx::Line(mx, kAxisTop, mx, kAxisBottom);
}

std::string Status() {
  if (!CurveValid) return "Enter or Go: sweep A against the generator on B";
  const CurvePoint& p = Curve[MarkerIndex];
  return "Marker " + FormatNumber(p.Frequency, 1) + " Hz  " +
         FormatNumber(ResponseDb(p, Settings), 2) + (Settings.splUnits ? " dB SPL  " : " dB  ") +
         FormatNumber(ResponseDegrees(p), 1) + " deg   Over " + (OverlaysOn ? "on" : "off");
}

// Keeps the previous curve as an overlay if asked, sweeps, then places the marker and the axis for
// the new curve. Returns false when the sweep gave no point.
bool Go() {
  if (CurveValid && OverlaysOn) {
    // The slots move down one before the curve goes into slot 0, and the ranges overlap, hence
    // memmove. With ten in use the oldest drops out.
    std::memmove(Overlays[1], Overlays[0], sizeof(ImpedanceCurve) * (kOverlaySlots - 1));
    std::memcpy(Overlays[0], Curve, sizeof Curve);
    if (OverlayTotal < kOverlaySlots) ++OverlayTotal;
  }
  // These are taken afresh before each sweep because the correction is worked into the points and
  // the level is saved with them.
  const AcquisitionSettings& a = ModuleSettings[kSineModuleSettings];
  Settings.micCorrection = a.MicCorrection != 0;
  Settings.sensitivityDb = a.SensitivityA;
  Settings.levelDb = OutputLevelDb;
  SweepFrequencyResponse(Curve, Settings);
  WarnSweepStopped();
  CurveValid = PointCount(Curve) > 0;
  MarkerIndex = PointCount(Curve) / 2;
  // The curve's loudest point a little below the top of the axis.
  double most = -200;
  for (int i = 0; i < PointCount(Curve); ++i)
    most = std::max(most, double(ResponseDb(Curve[i], Settings)));
  // At least 1 dB is left above the loudest point, rounded up to a whole division: 3.2 dB gives a
  // top of 10, and 9.5 dB gives 20.
  TopDb = 10.0 * std::ceil((most + 1.0) / 10.0);
  return CurveValid;
}

// Declared ahead for MarkerBy: its body needs kPanel, which is built from functions further down.
void Redraw();

// The marker steps from point to point.
void MarkerBy(int step) {
  if (!CurveValid) return;
  // CurveValid means at least one point, so the upper bound is never below 0.
  MarkerIndex = std::clamp(MarkerIndex + step, 0, PointCount(Curve) - 1);
  Redraw();
}

void LevelsUp() {
  TopDb += 10.0;
}
void LevelsDown() {
  TopDb -= 10.0;
}
// dB SPL per volt of generator through channel A's sensitivity, or dB re the generator.
void OtherUnit() {
  Settings.splUnits = !Settings.splUnits;
  // The axis shifts by the sensitivity rounded to whole divisions, so the curve stays in view: 94
  // dB moves it by 90. Switching back takes the same amount off as long as the sensitivity is
  // unchanged.
  TopDb += Settings.splUnits ? 10.0 * std::round(Settings.sensitivityDb / 10.0)
                             : -10.0 * std::round(Settings.sensitivityDb / 10.0);
}
// Switching off also empties the stack, so switching on again starts with no overlays; Go adds
// curves only while they are on.
void OverlaysOnOff() {
  OverlaysOn = !OverlaysOn;
  if (!OverlaysOn) OverlayTotal = 0;
}

constexpr ScreenKey kKeys[] = {
    {platform::ScanKey(platform::kScanUp), LevelsUp},
    {platform::ScanKey(platform::kScanDown), LevelsDown},
    {platform::AltKey('U'), OtherUnit},
    {platform::AltKey('O'), OverlaysOnOff},
};

bool IsValid() {
  return CurveValid;
}
bool Save(const char* path) {
  return SaveResponseFile(path, Curve, Settings, "");
}
// The file's settings replace the present ones, so the frequency axis takes the file's range. The
// stored comment is read but not kept, and a failed load changes nothing here.
bool Load(const char* path, std::string& why) {
  std::string comment;
  if (!LoadResponseFile(path, Curve, Settings, comment, why)) return false;
  CurveValid = PointCount(Curve) > 0;
  MarkerIndex = 0;
  return true;
}
std::string Export() {
  return FrdText(Curve, Settings, "");
}

void EditSettings() {
  ResponseSettingsDialog(Settings);
}

const PanelScreen kPanel{DrawGraph,
                         Status,
                         Go,
                         EditSettings,
                         {"FRQ", "FRD", FileName, ExportName, IsValid, Save, Load, Export}};

void Redraw() {
  RedrawPanel(kPanel);
}

}  // namespace

// The screen description is built once, at the first call; curve, overlays and settings live in
// this file's variables and outlast a call.
void FrequencyResponseWindow() {
  static const MeasurementScreen screen = PanelMeasurementScreen(
      "VARO - FREQUENCY RESPONSE", "FRS", KindFrequencyResponse, kKeys, kPanel, MarkerBy);
  RunMeasurementScreen(screen);
}
