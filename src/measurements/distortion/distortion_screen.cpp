// The distortion screen: three views of one measurement on the log frequency axis (Alt+V): the
// fundamental in dBV with each harmonic's level under it, THD and THD+N in percent, and H2..H9
// in percent, both on a logarithmic percent axis; ten overlays of earlier measurements, a marker
// whose read-out carries the rub-and-buzz figures of its point.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "board/board_registers.h"
#include "measurements/distortion/distortion_file.h"
#include "measurements/distortion/distortion_imd.h"
#include "measurements/distortion/distortion_measurement.h"
#include "measurements/screen/panel_screen.h"
#include "measurements/screen/screen_graphs.h"
#include "platform/graphics.h"
#include "platform/key_words.h"
#include "state/setup_record.h"

namespace {

constexpr int kOverlaySlots = 10;
enum View { kLevels, kThd, kHarmonicPercent, kViewCount };
constexpr const char* kViewNames[] = {"levels", "THD", "harmonics %"};
// H2..H9, in the order of the legend.
constexpr int kHarmonicColours[kHarmonicSlots] = {14, 10, 6, 11, 12, 4, 3, 1};
// The percent axis: 100 % at the top down to 0.001 %.
constexpr double kTopPercentDecade = 2.0;
constexpr int kPercentDecades = 5;

DistortionCurve Curve;
DistortionCurve Overlays[kOverlaySlots];
int OverlayTotal = 0;
bool OverlaysOn = false;
int MarkerIndex = 0;
int ViewShown = kLevels;
DistortionSettings Settings;
double TopDbv = 10.0;
ImdResult Imd;
bool ImdAsked = false;
char FileName[9] = "NONAME";
char ExportName[9] = "        ";

LogFrequencyAxis XAxis() {
  return {Settings.startHz, Settings.stopHz, kAxisLeft, kAxisRight};
}
LevelAxis DbvAxis() {
  return {TopDbv, 10.0, 12, kAxisTop, kAxisBottom};
}
int PercentY(double percent) {
  const double decades = kTopPercentDecade - std::log10(std::max(percent, 1e-9));
  return kAxisTop + int(std::lrint(decades / kPercentDecades * (kAxisBottom - kAxisTop)));
}

void DrawPercentGrid() {
  static const char* const kLabels[] = {"100%", "10%", "1%", "0.1%", "0.01%", "0.001%"};
  gfx::SetColor(kGridColour);
  gfx::SetTextJustify(gfx::RightText, gfx::CenterText);
  for (int d = 0; d <= kPercentDecades; ++d) {
    const int py = PercentY(std::pow(10.0, kTopPercentDecade - d));
    gfx::SetLineStyle(d == 0 || d == kPercentDecades ? gfx::SolidLn : gfx::DottedLn, 0, 1);
    gfx::Line(kAxisLeft, py, kAxisRight, py);
    gfx::OutTextXY(kAxisLeft - 3, py, kLabels[d]);
  }
  gfx::SetLineStyle(gfx::SolidLn, 0, 1);
}

// The value a view draws for point p on trace `trace` (0 the main one), in the view's unit; NaN
// where there is none.
double TraceValue(const DistortionPoint& p, int view, int trace) {
  // A point outside the log sweep's band has no reading.
  if (!(p.fundamentalVolts > 0.0f)) return NAN;
  const double fundamental = FundamentalLevelDb(p, Settings);
  switch (view) {
    case kLevels:
      if (trace == 0) return fundamental;
      if (p.harmonics[trace - 1] == kNotMeasured) return NAN;
      return fundamental + RatioDb(p.harmonics[trace - 1]);
    case kThd:
      return trace == 0 ? Percent(p.thd) : p.thdn < 0 ? NAN : Percent(p.thdn);
    default:
      return p.harmonics[trace] == kNotMeasured ? NAN : Percent(p.harmonics[trace]);
  }
}

int TraceY(double v) {
  return ViewShown == kLevels ? DbvAxis().Y(v) : PercentY(v);
}

// One trace of a curve, clipped to the plot, broken where a point has no value.
void Polyline(const DistortionCurve& c, int trace, int colour) {
  const LogFrequencyAxis x = XAxis();
  const gfx::ViewPortKeeper keep;
  const gfx::ViewPort panel = gfx::GetViewSettings();
  gfx::SetViewPort(panel.left + kAxisLeft, panel.top + kAxisTop, panel.left + kAxisRight,
                   panel.top + kAxisBottom, true);
  gfx::SetColor(colour);
  bool drawing = false;
  for (int i = 0; i < c.count; ++i) {
    const double v = TraceValue(c.points[i], ViewShown, trace);
    if (std::isnan(v)) {
      drawing = false;
      continue;
    }
    const int px = x.X(c.points[i].frequency) - kAxisLeft, py = TraceY(v) - kAxisTop;
    if (drawing)
      gfx::LineTo(px, py);
    else
      gfx::MoveTo(px, py);
    drawing = true;
  }
}

// The traces of a view and their colours; the legend names them above the plot.
struct Trace {
  int index, colour;
  const char* label;
};
std::vector<Trace> Traces() {
  static const char* const kNames[] = {"H2", "H3", "H4", "H5", "H6", "H7", "H8", "H9"};
  std::vector<Trace> traces;
  if (ViewShown == kThd) return {{0, kTraceColour, "THD"}, {1, kSecondTraceColour, "THD+N"}};
  if (ViewShown == kLevels) traces.push_back({0, kTraceColour, "H1"});
  const int first = ViewShown == kLevels ? 1 : 0;
  for (int h = 2; h <= Settings.harmonics; ++h)
    traces.push_back({first + h - 2, kHarmonicColours[h - 2], kNames[h - 2]});
  return traces;
}

// The legend on the row above the plot, and the two intermodulation figures after it once
// Alt+I measured them.
void DrawLegend(const std::vector<Trace>& traces) {
  gfx::SetTextJustify(gfx::LeftText, gfx::TopText);
  int x = 60;
  for (const Trace& t : traces) {
    gfx::SetColor(t.colour);
    gfx::OutTextXY(x, 0, t.label);
    x += 8 * int(std::string(t.label).size()) + 12;
  }
  if (!ImdAsked) return;
  char text[48];
  if (Imd.valid)
    std::snprintf(text, sizeof text, "IMD SMPTE %.3g%% CCIF %.3g%%", Imd.smptePercent,
                  Imd.ccifPercent);
  else
    std::snprintf(text, sizeof text, "IMD needs 51.2 kHz");
  gfx::SetColor(kTextColour);
  gfx::OutTextXY(330, 0, text);
}

void DrawGraph() {
  DrawFrequencyGrid(XAxis(), kAxisTop, kAxisBottom);
  if (ViewShown == kLevels)
    DrawLevelGrid(DbvAxis(), kAxisLeft, kAxisRight, SplUnits(Settings) ? "dB SPL" : "dBV");
  else
    DrawPercentGrid();
  const std::vector<Trace> traces = Traces();
  DrawLegend(traces);
  if (OverlaysOn)
    for (int k = 0; k < OverlayTotal; ++k) Polyline(Overlays[k], traces[0].index, kOverlayColour);
  if (Curve.count == 0) return;
  for (auto t = traces.rbegin(); t != traces.rend(); ++t) Polyline(Curve, t->index, t->colour);
  MarkerIndex = std::min(MarkerIndex, Curve.count - 1);
  gfx::SetColor(kMarkerColour);
  const int mx = XAxis().X(Curve.points[MarkerIndex].frequency);
  gfx::Line(mx, kAxisTop, mx, kAxisBottom);
}

std::string HarmonicText(float ratio) {
  return ratio == kNotMeasured ? "-" : FormatNumber(RatioDb(ratio), 0);
}

// Two significant digits: a THD of 17 % and one of 0.0012 % both fit the line.
std::string PercentText(float ratio) {
  char text[24];
  std::snprintf(text, sizeof text, "%.2g%%", Percent(ratio));
  return text;
}

std::string Status() {
  if (Curve.count == 0)
    return "Enter or Go: distortion of input A, view " + std::string(kViewNames[ViewShown]) +
           " (Alt+V)";
  return DistortionReadout(Curve.points[MarkerIndex], Settings);
}

bool Go() {
  if (Curve.count > 0 && OverlaysOn) {
    std::move_backward(Overlays, Overlays + kOverlaySlots - 1, Overlays + kOverlaySlots);
    Overlays[0] = Curve;
    OverlayTotal = std::min(OverlayTotal + 1, kOverlaySlots);
  }
  Settings.levelDb = OutputLevelDb;
  // The microphone on input A, as the response measurement takes it.
  const AcquisitionSettings& a = ModuleSettings[kSineModuleSettings];
  Settings.micCorrection = a.MicCorrection != 0;
  Settings.sensitivityDb = a.SensitivityA;
  MeasureDistortion(Settings, Curve);
  MarkerIndex = Curve.count / 2;
  double most = -200;
  for (int i = 0; i < Curve.count; ++i)
    if (const double level = FundamentalLevelDb(Curve.points[i], Settings); level > most)
      most = level;
  // + 0.0 makes a -0 top read 0.
  TopDbv = 10.0 * std::ceil((most + 1.0) / 10.0) + 0.0;
  return Curve.count > 0;
}

void Redraw();

void MarkerBy(int step) {
  if (Curve.count == 0) return;
  MarkerIndex = std::clamp(MarkerIndex + step, 0, Curve.count - 1);
  Redraw();
}

void NextView() {
  ViewShown = (ViewShown + 1) % kViewCount;
}
void LevelsUp() {
  TopDbv += 10.0;
}
void LevelsDown() {
  TopDbv -= 10.0;
}
void MeasureIntermodulation() {
  Imd = MeasureImd();
  ImdAsked = true;
}
void OverlaysOnOff() {
  OverlaysOn = !OverlaysOn;
  if (!OverlaysOn) OverlayTotal = 0;
}

constexpr ScreenKey kKeys[] = {
    {platform::ScanKey(platform::kScanUp), LevelsUp},
    {platform::ScanKey(platform::kScanDown), LevelsDown},
    {platform::AltKey('V'), NextView},
    {platform::AltKey('O'), OverlaysOnOff},
    {platform::AltKey('I'), MeasureIntermodulation},
};

bool IsValid() {
  return Curve.count > 0;
}
bool Save(const char* path) {
  return SaveDistortionFile(path, {Settings, "", Curve});
}
bool Load(const char* path, std::string& why) {
  static DistortionFileData data;
  const FileCheck check = LoadDistortionFile(path, data);
  if (!check) {
    why = check.reason;
    return false;
  }
  Settings = data.settings;
  Curve = data.curve;
  MarkerIndex = 0;
  return true;
}
std::string Export() {
  return DistortionText(Curve, Settings, "");
}

void EditSettings() {
  DistortionSettingsDialog(Settings);
}

const PanelScreen kPanel{DrawGraph,
                         Status,
                         Go,
                         EditSettings,
                         {"DST", "TXT", FileName, ExportName, IsValid, Save, Load, Export}};

void Redraw() {
  RedrawPanel(kPanel);
}

}  // namespace

void DistortionWindow() {
  static const MeasurementScreen screen = PanelMeasurementScreen(
      "VARO - DISTORTION ANALYSIS", "DST", KindDistortion, kKeys, kPanel, MarkerBy);
  RunMeasurementScreen(screen);
}

std::string DistortionReadout(const DistortionPoint& p, const DistortionSettings& settings) {
  std::string s = FormatNumber(p.frequency, p.frequency < 100.0f ? 1 : 0) + " Hz " +
                  FormatNumber(FundamentalLevelDb(p, settings), 1) +
                  (SplUnits(settings) ? " dBSPL" : " dBV") + " H2 " + HarmonicText(p.harmonics[0]) +
                  " H3 " + HarmonicText(p.harmonics[1]) + " THD " + PercentText(p.thd);
  if (p.thdn >= 0) s += " +N " + PercentText(p.thdn);
  if (settings.method != DistortionMethod::Stepped) return s;
  // Rub and buzz: the high harmonics' share, and the residual's crest factor after the slash;
  // the crest factor, then the share, give way when the line would run out of its box.
  const std::string share = " R&B " + PercentText(p.highHarmonics);
  const std::string crest = "/" + FormatNumber(p.residualCrest, 0);
  if (s.size() + share.size() + crest.size() <= size_t(kDistortionReadoutChars))
    return s + share + crest;
  return s.size() + share.size() <= size_t(kDistortionReadoutChars) ? s + share : s;
}
