// The cumulative spectral decay window: the slices of the last MLS measurement's gated impulse,
// later slices further back, a marker on one slice with its frequency, time and level, and the
// waterfall's own files. "&Measure" leaves with WaterfallAgain set for one more MLS run.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "board/board_registers.h"
#include "dialogs/notices.h"
#include "measurements/measurement_entries.h"
#include "measurements/mls/mls_module.h"
#include "measurements/screen/mls_frame.h"
#include "measurements/screen/mls_marker.h"
#include "measurements/waterfall/waterfall_analysis.h"
#include "measurements/waterfall/waterfall_file.h"
#include "modules/generator/generator_service.h"
#include "modules/help/help_topic.h"
#include "modules/mls/mls_measurement.h"
#include "modules/printing.h"
#include "platform/dos.h"
#include "platform/graphics.h"
#include "platform/key_words.h"
#include "toolkit/toolkit.h"

using namespace toolkit;

namespace {

constexpr uint16_t kKeyUp = platform::ScanKey(platform::kScanUp);
constexpr uint16_t kKeyDown = platform::ScanKey(platform::kScanDown);

constexpr int16_t kSettCode = 101, kMeasureCode = 102;
char kSettLabel[] = "&Sett";
char kMeasureLabel[] = "&Measure";
ButtonData SettButton{93, 12, kSettLabel, kSettCode, 0, 0};
ButtonData MeasureButton{93, 12, kMeasureLabel, kMeasureCode, 0, 0};
ControlRecord WaterfallControls[] = {
    {PushButton, 439, 20, TabStop | Enabled, &SettButton, 'S'},
    {PushButton, 439, 530, TabStop | Enabled | Default, &MeasureButton, 'M'},
    EndOfControls(),
};
WindowRecord WaterfallWindow{
    0, 0, 479, 639, "VARO - CUMULATIVE SPECTRAL DECAY", 0, WaterfallControls, 0, 0, 0, 0, 0,
    0, 0, 0,   0};

struct WaterfallView {
  WaterfallResult result;
  std::string name;
  int markerX = 0;  // screen x on the front slice's frequency axis
  int slice = 0;    // the slice the marker reads
  bool leave = false;
  bool again = false;
};
WaterfallView& View() {
  static WaterfallView view;
  return view;
}

// Each slice later in time stands further back: up and to the right by a fixed step; a slice
// hides what lies behind it, so the slices are drawn front to back above a running horizon.
constexpr double kRangeDb = 50.0;
constexpr int kDepth = 150;  // pixels the last slice stands back, both ways

struct Geometry {
  int slices, dx, dy;
  int frontX1, frontY0;  // the front slice's plot: kMlsX0 .. frontX1, frontY0 .. kMlsY1
};
Geometry Layout() {
  const int slices = static_cast<int>(View().result.sliceDb.size());
  const bool deep = slices > 1;
  return {slices, deep ? kDepth / (slices - 1) : 0, deep ? kDepth / (slices - 1) : 0,
          kMlsX1 - (deep ? kDepth : 0), kMlsY0 + (deep ? kDepth : 0)};
}

void StatusLine() {
  char line[100];
  const WaterfallSettings& s = ModuleWaterfallSettings;
  std::snprintf(line, sizeof line, "Level %.1f dB  %d slices of %.2f ms  %g - %g Hz",
                ModuleMlsSettings.levelDb, s.sliceCount, s.stepMs, s.lowHz, s.highHz);
  HidePointer();
  gfx::SetFillStyle(gfx::SolidFill, kMlsPaper);
  gfx::Bar(10, 418, 629, 430);
  MlsText(kMlsX0, 420, line, gfx::LeftText);
  ShowPointer();
}

void DrawSlices(const Geometry& g, double top) {
  const WaterfallResult& w = View().result;
  const double lowHz = w.frequency.front(), highHz = w.frequency.back();
  std::vector<int> horizon(gfx::kMaxX + 1, kMlsY1 + 1);
  for (int k = 0; k < g.slices; ++k) {
    const int ox = k * g.dx, oy = -k * g.dy;
    gfx::SetColor(kMlsCurveColours[k % 3 == 0 ? 0 : 9 - k % 3]);
    int lastX = -1, lastY = 0;
    for (size_t i = 0; i < w.frequency.size(); ++i) {
      const int x = ox + LogAxisX(w.frequency[i], lowHz, highHz, kMlsX0, g.frontX1);
      const double fraction = std::clamp((top - w.sliceDb[k][i]) / kRangeDb, 0.0, 1.0);
      const int y = g.frontY0 + oy + static_cast<int>(std::lrint(fraction * (kMlsY1 - g.frontY0)));
      if (lastX >= 0) {
        // One pixel column at a time, drawn only where it stands above what is in front.
        for (int px = lastX; px <= x; ++px) {
          const int py = x == lastX ? y : lastY + (y - lastY) * (px - lastX) / (x - lastX);
          if (px < 0 || px > gfx::kMaxX) continue;
          if (py < horizon[px]) {
            gfx::PutPixel(px, py, gfx::GetColor());
            horizon[px] = py;
          }
        }
      }
      lastX = x, lastY = y;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// The marker: a line through the chosen slice at the marker's frequency

double MarkerFrequency(const Geometry& g) {
  const WaterfallResult& w = View().result;
  return MarkerHz(View().markerX - kMlsX0, g.frontX1 - kMlsX0, w.frequency.front(),
                  w.frequency.back());
}

void WriteReadOut() {
  const WaterfallResult& w = View().result;
  DecayReading reading;
  WriteMarkerReadOut(ReadDecay(w, View().slice, MarkerFrequency(Layout()), reading)
                         ? DecayReadOut(reading, w.spl)
                         : ReadOut{});
}

// XOR: the same call again takes the line off; the read-out is written anew each time.
void DrawMarker() {
  if (View().result.sliceDb.empty()) return;
  const Geometry g = Layout();
  const int k = View().slice;
  DrawMarkerLine(View().markerX + k * g.dx, g.frontY0 - k * g.dy, kMlsY1 - k * g.dy, kMlsX0,
                 kMlsX1);
  WriteReadOut();
}

void MoveMarker(int x, int slice) {
  DrawMarker();
  View().markerX = x;
  View().slice = slice;
  DrawMarker();
}

void MarkerBy(int step) {
  if (View().result.sliceDb.empty()) return;
  const int x = View().markerX;
  const bool inside = step < 0 ? x > kMlsX0 - step : x < Layout().frontX1 - step;
  if (inside) MoveMarker(x + step, View().slice);
}

void SliceBy(int step) {
  const int to = View().slice + step;
  if (to >= 0 && to < Layout().slices) MoveMarker(View().markerX, to);
}

void DrawWaterfall() {
  ClearMlsGraph();
  StatusLine();
  MlsFileStrip(View().name);
  HidePointer();
  const WaterfallResult& w = View().result;
  if (w.frequency.empty() || w.sliceDb.empty()) {
    MlsText((kMlsX0 + kMlsX1) / 2, (kMlsY0 + kMlsY1) / 2, "No MLS measurement: press Measure",
            gfx::CenterText);
    ShowPointer();
    return;
  }
  const Geometry g = Layout();
  double top = -200.0;
  for (float v : w.sliceDb.front()) top = std::max<double>(top, v);
  top = 5.0 * std::ceil(top / 5.0) + 0.0;  // no "-0"
  DrawLogFrequencyAxis(w.frequency.front(), w.frequency.back(), kMlsX0, g.frontX1, g.frontY0,
                       kMlsY1);
  char line[96];
  for (int d = 0; d <= 5; ++d) {
    const int y = g.frontY0 + d * (kMlsY1 - g.frontY0) / 5;
    std::snprintf(line, sizeof line, "%g", top - kRangeDb * d / 5 + 0.0);
    MlsText(kMlsX0 - 6, y - 3, line, gfx::RightText);
  }
  std::snprintf(line, sizeof line, "%d slices of %.2f ms from %.2f ms", g.slices, w.stepMs,
                w.firstMs);
  MlsText(kMlsX0, kMlsY0 - 14, w.spl ? "SPL [dB re 20 \xE6Pa at 1 V]" : "MAGNITUDE [dB re 1 V/V]",
          gfx::LeftText);
  MlsText(kMlsX1, kMlsY0 - 14, line, gfx::RightText);
  DrawSlices(g, top);
  ShowPointer();
  View().slice = std::clamp(View().slice, 0, g.slices - 1);
  View().markerX = std::clamp(View().markerX, kMlsX0 + 1, g.frontX1 - 1);
  DrawMarker();
}

// ---------------------------------------------------------------------------------------------
// Actions

void SettingsDialog() {
  WaterfallSettings& s = ModuleWaterfallSettings;
  float step = s.stepMs, count = static_cast<float>(s.sliceCount), low = s.lowHz, high = s.highHz;
  if (!PromptNumber("WATERFALL", "Time step [ms]:", step, 0.02f, 20.0f)) return;
  if (!PromptNumber("WATERFALL", "Number of slices:", count, 2.0f, 60.0f)) return;
  if (!PromptNumber("WATERFALL", "Lowest frequency [Hz]:", low, 10.0f, 10000.0f)) return;
  if (!PromptNumber("WATERFALL", "Highest frequency [Hz]:", high, low * 2.0f, 22000.0f)) return;
  s.stepMs = step, s.sliceCount = static_cast<int>(count), s.lowHz = low, s.highHz = high;
  if (LastMlsValid) ComputeWaterfall(LastMlsResult, s, View().result);
  DrawWaterfall();
}

void Measure() {
  if (NoBoard) {
    ErrorBeep();
  } else {
    View().again = true;
    View().leave = true;
  }
}

void Save() {
  if (View().result.sliceDb.empty()) {
    ErrorBeep();
    return;
  }
  std::string name = View().name;
  if (!PromptJobName("SAVE WATERFALL", name)) return;
  const std::vector<uint8_t> bytes = EncodeWaterfall(View().result);
  if (WriteJobFile(name, ".WTF", bytes.data(), bytes.size())) View().name = name;
  MlsFileStrip(View().name);
  if (!View().result.sliceDb.empty()) WriteReadOut();
}

void Load() {
  std::string name = View().name;
  if (!PromptJobName("LOAD WATERFALL", name)) return;
  std::vector<uint8_t> bytes;
  if (!dos::ReadFile(JobFile(name, ".WTF").c_str(), bytes)) {
    ShowWarning("The file cannot be read:", (name + ".WTF").c_str());
    return;
  }
  WaterfallResult w;
  std::string why;
  if (!DecodeWaterfall(bytes, w, why)) {
    ShowWarning((name + ".WTF is refused:").c_str(), why.c_str());
    return;
  }
  View().result = std::move(w);
  View().name = name;
  DrawWaterfall();
}

void Export() {
  if (View().result.sliceDb.empty()) {
    ErrorBeep();
    return;
  }
  std::string name = View().name;
  if (!PromptJobName("EXPORT WATERFALL TEXT", name)) return;
  const std::string text = WaterfallText(View().result, name.c_str());
  WriteJobFile(name, ".TXT", text.data(), text.size());
}

void Print() {
  // Only the line comes off: the read-out lies outside the printed rectangle.
  const bool marked = !View().result.sliceDb.empty();
  if (marked) DrawMarker();
  PrintScreen(20, 28, 619, 428, kMlsPaper, 9, "", View().name.c_str(), "");
  if (marked) DrawMarker();
}

void Help() {
  HelpTopic("WTF");
}
void Leave() {
  View().leave = true;
}
void SliceBack() {
  SliceBy(1);
}
void SliceFront() {
  SliceBy(-1);
}

constexpr MlsKeyAction kKeys[] = {
    {platform::kKeyEsc, Leave},  {platform::kKeyCtrlF1, Help}, {platform::kKeyF1, ModuleF1Service},
    {platform::kKeyF2, Save},    {platform::kKeyF3, Load},     {platform::kKeyShiftF2, Export},
    {platform::kKeyAltP, Print}, {kKeyUp, SliceBack},          {kKeyDown, SliceFront},
};

const MlsScreenActions kShared = {Load, Save, Print, Help, Leave, DrawWaterfall, StatusLine};

// A click moves the marker to the clicked column of the slice it reads.
void ClickInGraph(int x, int y) {
  if (View().result.sliceDb.empty() || x <= kMlsX0 || x >= kMlsX1 || y <= kMlsY0 || y >= kMlsY1)
    return;
  const Geometry g = Layout();
  const int onSlice = x - View().slice * g.dx;
  if (onSlice > kMlsX0 && onSlice < g.frontX1) MoveMarker(onSlice, View().slice);
}

const MlsInput kInput = {kKeys, std::size(kKeys), MarkerBy, ClickInGraph, &kShared};

void ActOn(const WindowRecord& w) {
  if (w.resultKind == Command) {
    if (w.resultCode == kSettCode) SettingsDialog();
    if (w.resultCode == kMeasureCode) Measure();
  } else {
    MlsKeyOrClick(w, kInput);
  }
}

}  // namespace

void WaterfallModule(bool& again) {
  LoadMlsScratchOnce();
  WaterfallView& v = View();
  v.again = false;
  v.leave = false;
  if (LastMlsValid) ComputeWaterfall(LastMlsResult, ModuleWaterfallSettings, v.result);
  v.slice = 0;
  v.markerX = (kMlsX0 + Layout().frontX1) / 2;
  ShowWindow(WaterfallWindow);
  DrawFrameIcons(WaterfallWindow, true, true);
  DrawWaterfall();
  while (!v.leave) {
    EventStep(WaterfallWindow);
    ActOn(WaterfallWindow);
    FinishEventStep(WaterfallWindow);
  }
  SaveMlsScratch();
  again = v.again;
}
