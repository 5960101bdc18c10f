// The cumulative spectral decay window: the slices of the last MLS measurement's gated impulse,
// later slices further back, a marker on one slice with its frequency, time and level, and the
// waterfall's own files. "&Measure" leaves with WaterfallAgain set for one more MLS run.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "board/board_registers.h"
#include "dialogs/notices.h"
#include "measurements/measurement_entries.h"
#include "measurements/screen/graph_marker.h"
#include "measurements/screen/job_prompts.h"
#include "measurements/screen/measurement_screen.h"
#include "measurements/screen/paper_graph.h"
#include "measurements/waterfall/waterfall_analysis.h"
#include "measurements/waterfall/waterfall_file.h"
#include "measurements/waterfall/waterfall_marker.h"
#include "modules/generator/generator_service.h"
#include "modules/help/help_topic.h"
#include "modules/mls/mls_measurement.h"
#include "modules/mls/mls_session.h"
#include "modules/printing.h"
#include "platform/dos.h"
#include "platform/graphics.h"
#include "platform/key_words.h"
#include "toolkit/toolkit.h"

using namespace toolkit;

namespace {

// The codes tie the buttons in WaterfallControls to their handlers in kButtons, so both tables
// must use the same ones.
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

struct WaterfallView {
  WaterfallResult result;
  std::string name;
  int markerX = 0;  // screen x on the front slice's frequency axis
  int slice = 0;    // the slice the marker reads
  bool again = false;
};
// One view for the whole run: the result, its name and the marker outlive the window, and Enter
// resets only what must start anew.
WaterfallView& View() {
  static WaterfallView view;
  return view;
}

// Each slice later in time stands further back: up and to the right by a fixed step; a slice
// hides what lies behind it, so the slices are drawn front to back above a running horizon.
constexpr double kRangeDb = kWaterfallRangeDb;
constexpr int kDepth = 150;  // pixels the last slice stands back, both ways

// Slice k is the front plot moved by k * dx to the right and k * dy up. Drawing, marker and clicks
// all rely on this one rule.
struct Geometry {
  int slices, dx, dy;
  int frontX1, frontY0;  // the front slice's plot: kPaperX0 .. frontX1, frontY0 .. kPaperY1
};
// Whole pixels per slice: 31 slices give 150 / 30 = 5, a front plot ending at x 460 and starting
// at y 210. 20 slices give 7, so the last one stands back 133 pixels, not 150. A single slice gets
// the full area, which also avoids dividing by zero.
Geometry Layout() {
  const int slices = static_cast<int>(View().result.sliceDb.size());
  const bool deep = slices > 1;
  return {slices, deep ? kDepth / (slices - 1) : 0, deep ? kDepth / (slices - 1) : 0,
          kPaperX1 - (deep ? kDepth : 0), kPaperY0 + (deep ? kDepth : 0)};
}
// The front slice's frequency axis, over the frequencies of the result.
LogFrequencyAxis FrontAxis(const Geometry& g) {
  // Needs a result with frequencies: front() and back() of an empty vector are undefined, so
  // callers check for an empty result first.
  const WaterfallResult& w = View().result;
  return {w.frequency.front(), w.frequency.back(), kPaperX0, g.frontX1};
}

// Shows the current settings, not those of the slices on screen: after a load the two can differ.
// The line above the graph tells what the result itself holds.
void StatusLine() {
  char line[100];
  const WaterfallSettings& s = ModuleWaterfallSettings;
  std::snprintf(line, sizeof line, "Level %.1f dB  %d slices of %.2f ms  %g - %g Hz",
                ModuleMlsSettings.levelDb, s.sliceCount, s.stepMs, s.lowHz, s.highHz);
  PaperStatusLine(line);
}

// top is the level at the upper edge of each slice's plot; kRangeDb below it is the floor.
void DrawSlices(const Geometry& g, double top) {
  const WaterfallResult& w = View().result;
  const LogFrequencyAxis axis = FrontAxis(g);
  // For each screen column, the highest row drawn so far (a smaller y is higher). It starts one
  // row below the floor so that the front slice can still draw on the floor itself.
  std::vector<int> horizon(gfx::kMaxX + 1, kPaperY1 + 1);
  for (int k = 0; k < g.slices; ++k) {
    const int ox = k * g.dx, oy = -k * g.dy;
    // Slices 0, 3, 6 take the measurement's colour (entry 0), the ones after them entries 8 and 7
    // in turn, so neighbours can be told apart.
    gfx::SetColor(kPaperCurveColours[k % 3 == 0 ? 0 : 9 - k % 3]);
    int lastX = -1, lastY = 0;
    bool lastBelow = false;
    for (size_t i = 0; i < w.frequency.size(); ++i) {
      const int x = ox + axis.X(w.frequency[i]);
      // With top at 85 dB, 60 dB gives 0.5, half way down the plot. Levels above top are held at
      // its upper edge.
      const double fraction = std::clamp((top - w.sliceDb[k][i]) / kRangeDb, 0.0, 1.0);
      const int y =
          g.frontY0 + oy + static_cast<int>(std::lrint(fraction * (kPaperY1 - g.frontY0)));
      // Where a slice has decayed below the range it is not drawn: a line along the floor of
      // its row would read as a level.
      const bool below = fraction >= 1.0;
      // A segment is left out only when both its ends are below the range; with one end inside,
      // the curve still runs down to the floor or up from it.
      const bool drawn = !(below && lastBelow);
      lastBelow = below;
      if (lastX >= 0 && drawn) {
        // One pixel column at a time, drawn only where it stands above what is in front.
        for (int px = lastX; px <= x; ++px) {
          // Straight line between the two points: from (100, 300) to (104, 320), column 101 gets
          // row 305. Two frequencies on the same column would divide by zero, so there the new
          // point's row is taken.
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
  return FrontAxis(g).Hz(View().markerX);
}

// When the slice or the frequency cannot be read, an empty read-out is written in place of the old
// values.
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
  // markerX belongs to the front slice, so the line is shifted like the slice it reads: with dx
  // and dy 5, slice 3 and markerX 265 put it at x 280.
  DrawMarkerLine(View().markerX + k * g.dx, g.frontY0 - k * g.dy, kPaperY1 - k * g.dy, kPaperX0,
                 kPaperX1);
  WriteReadOut();
}

// The first call must run while the view still holds the old position: it takes the old line off
// by XOR. Changing the view first would leave that line on the graph and draw a second one.
void MoveMarker(int x, int slice) {
  DrawMarker();
  View().markerX = x;
  View().slice = slice;
  DrawMarker();
}

void MarkerBy(int step) {
  const int x = View().markerX;
  if (!View().result.sliceDb.empty() && MarkerStepStaysInside(x, step, kPaperX0, Layout().frontX1))
    MoveMarker(x + step, View().slice);
}

// The marker keeps its place on the front axis, so the frequency stays the same from slice to
// slice. With no slices the upper bound is 0 and nothing moves.
void SliceBy(int step) {
  const int to = View().slice + step;
  if (to >= 0 && to < Layout().slices) MoveMarker(View().markerX, to);
}

void DrawWaterfall() {
  ClearPaperGraph();
  StatusLine();
  PaperFileStrip(View().name);
  // The calls above each end by showing the pointer, so it has to be hidden again before drawing
  // goes on.
  HidePointer();
  const WaterfallResult& w = View().result;
  if (w.frequency.empty() || w.sliceDb.empty()) {
    PaperText((kPaperX0 + kPaperX1) / 2, (kPaperY0 + kPaperY1) / 2,
              "No MLS measurement: press Measure", gfx::CenterText);
    ShowPointer();
    return;
  }
  const Geometry g = Layout();
  // The scale comes from the first slice alone and is rounded up to a multiple of 5 dB: a peak of
  // 83.2 gives 85, and the six labels run from 85 down to 35.
  double top = -200.0;
  for (float v : w.sliceDb.front()) top = std::max<double>(top, v);
  top = 5.0 * std::ceil(top / 5.0) + 0.0;  // no "-0"
  DrawPaperFrequencyAxis(FrontAxis(g), g.frontY0, kPaperY1);
  char line[96];
  for (int d = 0; d <= 5; ++d) {
    const int y = g.frontY0 + d * (kPaperY1 - g.frontY0) / 5;
    std::snprintf(line, sizeof line, "%g", top - kRangeDb * d / 5 + 0.0);
    PaperText(kPaperX0 - 6, y - 3, line, gfx::RightText);
  }
  std::snprintf(line, sizeof line, "%d slices of %.2f ms from %.2f ms", g.slices, w.stepMs,
                w.firstMs);
  PaperText(kPaperX0, kPaperY0 - 14,
            w.spl ? "SPL [dB re 20 \xE6Pa at 1 V]" : "MAGNITUDE [dB re 1 V/V]", gfx::LeftText);
  PaperText(kPaperX1, kPaperY0 - 14, line, gfx::RightText);
  DrawSlices(g, top);
  ShowPointer();
  // A new result may have fewer slices or a narrower front plot than the last one, so the old
  // marker position is brought inside before use. The marker comes last, on a freshly cleared
  // graph, where one XOR call puts it on.
  View().slice = std::clamp(View().slice, 0, g.slices - 1);
  View().markerX = std::clamp(View().markerX, kPaperX0 + 1, g.frontX1 - 1);
  DrawMarker();
}

// ---------------------------------------------------------------------------------------------
// Actions

void SettingsDialog() {
  WaterfallSettings& s = ModuleWaterfallSettings;
  // The prompts work on copies, so cancelling any of them leaves all the settings as they were.
  float step = s.stepMs, count = static_cast<float>(s.sliceCount), low = s.lowHz, high = s.highHz;
  if (!PromptNumber("WATERFALL", "Time step [ms]:", step, 0.02f, 20.0f)) return;
  if (!PromptNumber("WATERFALL", "Number of slices:", count, 2.0f, 60.0f)) return;
  if (!PromptNumber("WATERFALL", "Lowest frequency [Hz]:", low, 10.0f, 10000.0f)) return;
  // The top must lie at least an octave above the bottom: 200 Hz asks for 400 Hz or more. The
  // limit of 10000 Hz on the lowest frequency keeps this range from being empty.
  if (!PromptNumber("WATERFALL", "Highest frequency [Hz]:", high, low * 2.0f, 22000.0f)) return;
  s.stepMs = step, s.sliceCount = static_cast<int>(count), s.lowHz = low, s.highHz = high;
  // Without a valid MLS result the waterfall on screen stays, and the new settings show only in
  // the status line.
  if (LastMlsValid) ComputeWaterfall(LastMlsResult, s, View().result);
  DrawWaterfall();
}

void Measure() {
  if (NoBoard) {
    ErrorBeep();
  } else {
    View().again = true;
    LeaveMeasurementScreen();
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
  // The view takes the new name only once the file is written.
  if (SaveJobFile(name, ".WTF", bytes.data(), bytes.size())) View().name = name;
  PaperFileStrip(View().name);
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
  // Decoded into a local result, so a refused file leaves the window's data and name alone.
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
  // A copy that is not stored back: exporting does not rename the data, as saving does.
  std::string name = View().name;
  if (!PromptJobName("EXPORT WATERFALL TEXT", name)) return;
  const std::string text = WaterfallText(View().result, name.c_str());
  WriteJobFile(name, ".TXT", text.data(), text.size());
}

void SliceBack() {
  SliceBy(1);
}
void SliceFront() {
  SliceBy(-1);
}

// A click moves the marker to the clicked column of the slice it reads.
void ClickInGraph(int x, int y) {
  if (View().result.sliceDb.empty() || x <= kPaperX0 || x >= kPaperX1 || y <= kPaperY0 ||
      y >= kPaperY1)
    return;
  const Geometry g = Layout();
  // Takes the slice's shift off again: on slice 4 with dx 5, a click at 300 means 280 on the front
  // axis. Clicks beside that slice's own plot are ignored.
  const int onSlice = x - View().slice * g.dx;
  if (onSlice > kPaperX0 && onSlice < g.frontX1) MoveMarker(onSlice, View().slice);
}

const char* Name() {
  return View().name.c_str();
}

void Enter() {
  // Must come before LastMlsValid is tested, as the scratch data may supply the last result.
  LoadMlsScratchOnce();
  WaterfallView& v = View();
  v.again = false;
  if (LastMlsValid) ComputeWaterfall(LastMlsResult, ModuleWaterfallSettings, v.result);
  v.slice = 0;
  // Set after the computation, because the front plot's width depends on the number of slices: 31
  // slices put the marker at (70 + 460) / 2 = 265.
  v.markerX = (kPaperX0 + Layout().frontX1) / 2;
}

constexpr ScreenButton kButtons[] = {{kSettCode, SettingsDialog}, {kMeasureCode, Measure}};

// Up goes to the later slice, which stands higher on the screen.
constexpr ScreenKey kKeys[] = {
    {platform::ScanKey(platform::kScanUp), SliceBack},
    {platform::ScanKey(platform::kScanDown), SliceFront},
};

const MeasurementScreen kScreen{.title = "VARO - CUMULATIVE SPECTRAL DECAY",
                                .helpTopic = "WTF",
                                .kind = KindWaterfall,
                                .controls = WaterfallControls,
                                .buttons = kButtons,
                                .keys = kKeys,
                                .enter = Enter,
                                .shown = DrawWaterfall,
                                .redraw = DrawWaterfall,
                                .levelShown = StatusLine,
                                .markerBy = MarkerBy,
                                .toggleMarker = DrawMarker,
                                .click = ClickInGraph,
                                .files = {Save, Load, Export},
                                .name = Name,
                                .paperColour = kPaperColour,
                                .exit = SaveMlsScratch,
                                .settingsSlot = kMlsModuleSettings,
                                .level = {&ModuleMlsSettings.levelDb, false}};

}  // namespace

void WaterfallModule(bool& again) {
  RunMeasurementScreen(kScreen);
  // Read after the window has closed: Enter clears the flag and Measure sets it on the way out.
  again = View().again;
}
