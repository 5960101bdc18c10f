// The MLS analysis window: the response (magnitude or phase, overlays) or the impulse with its
// gate, the marker and its read-out, the buttons and keys, and the module's files in the job
// folder. The measurement itself is mls_measurement; the last one and the view live on in the
// MLS session (mls_session), which the scratch file keeps across restarts.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "board/board_registers.h"
#include "dialogs/input_settings.h"
#include "dialogs/notices.h"
#include "measurements/measurement_entries.h"
#include "measurements/mls/mls_export.h"
#include "measurements/screen/graph_marker.h"
#include "measurements/screen/job_prompts.h"
#include "measurements/screen/measurement_screen.h"
#include "measurements/screen/paper_graph.h"
#include "modules/generator/generator_level.h"
#include "modules/generator/generator_service.h"
#include "modules/help/help_topic.h"
#include "modules/mls/mls_measurement.h"
#include "modules/mls/mls_result_file.h"
#include "modules/mls/mls_scratch.h"
#include "modules/mls/mls_session.h"
#include "modules/printing.h"
#include "platform/dos.h"
#include "platform/graphics.h"
#include "platform/key_words.h"
#include "state/setup_record.h"
#include "toolkit/toolkit.h"

using namespace toolkit;

namespace {

// Counts the current curve too, which leaves room for nine overlays.
constexpr int kMaxOverlays = 10;
constexpr double kLowHz = 10.0, kHighHz = 20000.0;
constexpr int kGraphWidth = kPaperX1 - kPaperX0;
// The curves, the axis and the marker all convert through this one object, so a marker position
// reads the frequency drawn at that x.
constexpr LogFrequencyAxis kAxis{kLowHz, kHighHz, kPaperX0, kPaperX1};

constexpr int16_t kGateCode = 101, kImpulseCode = 102, kPhaseCode = 103, kOverCode = 104,
                  kAboutCode = 105, kGoCode = 106;
char kGateLabel[] = "Ga&te";
char kImpulseLabel[] = "&Impulse";
char kPhaseLabel[] = "&Phase";
char kOverLabel[] = "&Over";
char kAboutLabel[] = "&About";
char kGoLabel[] = "&Go";
ButtonData GateButton{93, 12, kGateLabel, kGateCode, 0, 0};
ButtonData ImpulseButton{93, 12, kImpulseLabel, kImpulseCode, 0, 1};
ButtonData PhaseButton{93, 12, kPhaseLabel, kPhaseCode, 0, 1};
ButtonData OverButton{93, 12, kOverLabel, kOverCode, 0, 1};
ButtonData AboutButton{93, 12, kAboutLabel, kAboutCode, 0, 0};
ButtonData GoButton{93, 12, kGoLabel, kGoCode, 0, 0};
ControlRecord MlsControls[] = {
    {PushButton, 439, 20, TabStop | Enabled, &GateButton, 'T'},
    {LatchButton, 439, 122, TabStop | Enabled, &ImpulseButton, 'I'},
    {LatchButton, 439, 224, TabStop | Enabled, &PhaseButton, 'P'},
    {LatchButton, 439, 326, TabStop | Enabled, &OverButton, 'O'},
    {PushButton, 439, 428, TabStop | Enabled, &AboutButton, 'A'},
    {PushButton, 439, 530, TabStop | Enabled | Default, &GoButton, 'G'},
    EndOfControls(),
};
MlsView& View() {
  return MlsWindowView;
}
int MarkerX = 0;  // screen x; the middle of the graph at each visit

// ---------------------------------------------------------------------------------------------
// Drawing

void StatusLine() {
  // The level is the present setting, whereas the gate, rate and input are those of the result on
  // screen; after a change of level the line can therefore show a level the curve was not measured
  // with.
  char line[100];
  const MlsResult& r = LastMlsResult;
  if (!LastMlsValid) {
    std::snprintf(line, sizeof line, "Level %.1f dB   no measurement", ModuleMlsSettings.levelDb);
  } else {
    std::snprintf(line, sizeof line, "Level %.1f dB  Gate %.2f - %.2f ms  %u Hz  input %c%s%s",
                  ModuleMlsSettings.levelDb, r.gateStartMs, r.gateEndMs,
                  static_cast<unsigned>(r.sampleRate), r.channel ? 'B' : 'A',
                  r.micCorrected ? "  mic.cal" : "", r.spl ? " SPL" : "");
  }
  PaperStatusLine(line);
}

double ValueOf(const MlsResult& r, size_t i) {
  return View().phase ? ResponseDegrees(r.response[i]) : MlsLevelDb(r, r.response[i]);
}

void DrawResponseCurve(const MlsResult& r, int colour, double topDb) {
  gfx::SetColor(colour);
  // From here coordinates count from one pixel inside the graph, hence the - 1 in x and y, and
  // lines are clipped at its edges. The full-screen viewport has to come back at the end, because
  // the other drawing uses screen coordinates.
  gfx::SetViewPort(kPaperX0 + 1, kPaperY0 + 1, kPaperX1 - 1, kPaperY1 - 1, true);
  bool first = true;
  for (size_t i = 0; i < r.frequency.size(); ++i) {
    const double hz = r.frequency[i];
    if (hz < kLowHz || hz > kHighHz) continue;
    const double value = ValueOf(r, i);
    // 0 is the top edge and 1 the bottom: phase runs from 180 down to -180 degrees, the level over
    // 50 dB down from topDb. With topDb at 95, a value of 70 dB gives 0.5, half-way down.
    const double fraction = View().phase ? (180.0 - value) / 360.0 : (topDb - value) / 50.0;
    const int x = kAxis.X(hz) - kPaperX0 - 1;
    const int y = static_cast<int>(std::lrint(fraction * (kPaperY1 - kPaperY0))) - 1;
    // A flag rather than i == 0, since points below 10 Hz may have been skipped before the first
    // one that is drawn.
    if (first)
      gfx::MoveTo(x, y);
    else
      gfx::LineTo(x, y);
    first = false;
  }
  gfx::SetViewPort(0, 0, gfx::kMaxX, gfx::kMaxY, true);
}

// The graph's upper edge: the highest level plus at least 2 dB, rounded up to whole 5 dB. A peak
// of 91.3 dB gives 93.3 and so 95; one of 93.5 gives 95.5 and so 100. Only the last result counts,
// with its points outside the drawn range included, so a higher overlay can run off the top.
double TopDb() {
  double top = -200.0;
  for (const ComplexValue& v : LastMlsResult.response)
    top = std::max<double>(top, MlsLevelDb(LastMlsResult, v));
  return 5.0 * std::ceil((top + 2.0) / 5.0);
}

void DrawResponse() {
  ClearPaperGraph();
  // Matched by ShowPointer at the end; an early return in between would leave the pointer hidden.
  HidePointer();
  DrawPaperFrequencyAxis(kAxis, kPaperY0, kPaperY1);
  // Without a measurement the empty graph is labelled from 0 down to -50 dB.
  const double top = LastMlsValid ? TopDb() : 0.0;
  gfx::SetLineStyle(gfx::DottedLn, 0, 1);
  // Ten divisions of 36 degrees or 5 dB need eleven labels, but only the nine inner ones get a
  // grid line, as the outer two lie on the graph's edges.
  for (int d = 0; d <= 10; ++d) {
    const int y = kPaperY0 + d * (kPaperY1 - kPaperY0) / 10;
    gfx::SetColor(kPaperGrid);
    if (d > 0 && d < 10) gfx::Line(kPaperX0 + 1, y, kPaperX1 - 1, y);
    char label[16];
    // Adding 0.0 turns a negative zero into a plain one: a peak of -3 dB makes TopDb take
    // ceil(-0.2), and the label would otherwise read "-0".
    if (View().phase)
      std::snprintf(label, sizeof label, "%d", 180 - 36 * d);
    else
      std::snprintf(label, sizeof label, "%g", top - 5.0 * d + 0.0);
    PaperText(kPaperX0 - 6, y - 3, label, gfx::RightText);
  }
  gfx::SetLineStyle(gfx::SolidLn, 0, 1);
  const char* unit = LastMlsValid && LastMlsResult.spl ? "SPL [dB re 20 \xE6Pa at 1 V]"
                                                       : "MAGNITUDE [dB re 1 V/V]";
  PaperText(kPaperX0, kPaperY0 - 14, View().phase ? "PHASE [\xF8]" : unit, gfx::LeftText);
  PaperText(kPaperX1, kPaperY0 - 14, "FREQUENCY [Hz]", gfx::RightText);
  if (LastMlsValid) {
    // Overlays go first so that the current curve lies on top of them. Colour 0 is kept for the
    // current curve and the overlays take 1 to 9 by position, so when the oldest is dropped the
    // others each move down one colour.
    const auto& overlays = View().overlays;
    for (size_t i = 0; i < overlays.size(); ++i)
      DrawResponseCurve(overlays[i], kPaperCurveColours[1 + i % (kMaxOverlays - 1)], top);
    DrawResponseCurve(LastMlsResult, kPaperCurveColours[0], top);
  }
  ShowPointer();
}

// The impulse view's time axis: a little past the gate's end, in whole 5 ms.
double ImpulseSpanMs() {
  // A gate end of 21 ms gives 26.25, rounded up to 30 ms; a short gate still shows 10 ms. The
  // marker's read-out uses this span too, so it has to stay the one the plot was drawn with.
  return LastMlsValid ? std::max(10.0, std::ceil(1.25 * LastMlsResult.gateEndMs / 5.0) * 5.0)
                      : 20.0;
}

void DrawImpulse() {
  ClearPaperGraph();
  HidePointer();
  const MlsResult& r = LastMlsResult;
  const double spanMs = ImpulseSpanMs();
  // Starting just above zero keeps the division by the peak defined for an all-zero impulse, which
  // then plots as a flat line.
  double peak = 1e-9;
  // The span can be longer than the impulse held in the result, so the count is limited to the
  // taps there are.
  const int taps = LastMlsValid ? std::min<int>(kImpulseLength, spanMs * 1e-3 * r.sampleRate) : 0;
  for (int t = 0; t < taps; ++t) peak = std::max<double>(peak, std::abs(r.impulse[t]));
  const int yMid = (kPaperY0 + kPaperY1) / 2;
  gfx::SetLineStyle(gfx::DottedLn, 0, 1);
  gfx::SetColor(kPaperGrid);
  gfx::Line(kPaperX0 + 1, yMid, kPaperX1 - 1, yMid);
  for (int d = 1; d < 10; ++d) {
    const int x = kPaperX0 + d * kGraphWidth / 10;
    gfx::Line(x, kPaperY0 + 1, x, kPaperY1 - 1);
  }
  gfx::SetLineStyle(gfx::SolidLn, 0, 1);
  for (int d = 0; d <= 10; d += 2) {
    char label[16];
    std::snprintf(label, sizeof label, "%g", spanMs * d / 10);
    PaperText(kPaperX0 + d * kGraphWidth / 10, kPaperY1 + 6, label, gfx::CenterText);
  }
  PaperText(kPaperX0, kPaperY0 - 14, "IMPULSE RESPONSE", gfx::LeftText);
  PaperText(kPaperX1, kPaperY0 - 14, "TIME [ms]", gfx::RightText);
  if (LastMlsValid) {
    // The gate as two lines, then the impulse scaled to its peak.
    gfx::SetColor(4);
    gfx::SetLineStyle(gfx::DashedLn, 0, 1);
    // A gate edge on or beyond the graph's border is left out: a gate that starts at 0 ms shows
    // only its end line.
    for (float ms : {r.gateStartMs, r.gateEndMs}) {
      const int x = kPaperX0 + static_cast<int>(std::lrint(kGraphWidth * ms / spanMs));
      if (x > kPaperX0 && x < kPaperX1) gfx::Line(x, kPaperY0 + 1, x, kPaperY1 - 1);
    }
    gfx::SetLineStyle(gfx::SolidLn, 0, 1);
    gfx::SetColor(kPaperCurveColours[0]);
    gfx::SetViewPort(kPaperX0 + 1, kPaperY0 + 1, kPaperX1 - 1, kPaperY1 - 1, true);
    // The peak reaches 45 % of the height from the middle, which leaves a margin of 5 % above or
    // below it. In the loop the term is subtracted because screen y grows downwards.
    const double half = 0.45 * (kPaperY1 - kPaperY0);
    for (int t = 0; t < taps; ++t) {
      const int x = static_cast<int>(std::lrint(kGraphWidth * (1e3 * t / r.sampleRate) / spanMs));
      const int y = yMid - kPaperY0 - 1 - static_cast<int>(std::lrint(half * r.impulse[t] / peak));
      if (t == 0)
        gfx::MoveTo(x, y);
      else
        gfx::LineTo(x, y);
    }
    gfx::SetViewPort(0, 0, gfx::kMaxX, gfx::kMaxY, true);
  }
  ShowPointer();
}

// ---------------------------------------------------------------------------------------------
// The marker

ReadOut MarkerReadOut() {
  // The impulse needs the distance from the graph's left edge, while kAxis takes the screen x as
  // it is. When the reader returns false, an empty read-out goes back.
  const double xr = MarkerX - kPaperX0;
  if (View().impulse) {
    ImpulseReading reading;
    if (ReadImpulse(LastMlsResult, MarkerMs(xr, kGraphWidth, ImpulseSpanMs()), reading))
      return ImpulseReadOut(reading);
    return {};
  }
  ResponseReading reading;
  if (ReadResponse(LastMlsResult, kAxis.Hz(MarkerX), reading))
    return ResponseReadOut(reading, LastMlsResult.spl);
  return {};
}

// XOR: the same call again takes the line off; the read-out is written anew each time.
void DrawMarker() {
  // DrawMls calls this without a test of its own, so the case of no measurement is settled here.
  if (!LastMlsValid) return;
  DrawMarkerLine(MarkerX, kPaperY0 + 1, kPaperY1 - 1, kPaperX0, kPaperX1);
  WriteMarkerReadOut(MarkerReadOut());
}

// The first call takes the line off at its old place, so it has to run before MarkerX changes;
// otherwise the old line would stay behind. This counts on the line being on screen at the time.
void MoveMarker(int to) {
  DrawMarker();
  MarkerX = to;
  DrawMarker();
}

void MarkerBy(int step) {
  // A step that does not stay inside is dropped whole, not shortened to reach the edge.
  if (LastMlsValid && MarkerStepStaysInside(MarkerX, step, kPaperX0, kPaperX1))
    MoveMarker(MarkerX + step);
}

// Rebuilds the window's content from the session state. The marker comes last, on a freshly
// cleared graph, so that its XOR puts the line on instead of taking an old one off.
void DrawMls() {
  if (View().impulse)
    DrawImpulse();
  else
    DrawResponse();
  StatusLine();
  PaperFileStrip(View().name);
  DrawMarker();
}

// ---------------------------------------------------------------------------------------------
// Actions

void Notice(MlsOutcome outcome) {
  const char* line1;
  const char* line2;
  MlsOutcomeText(outcome, line1, line2);
  ShowWarning(line1, line2);
}

// Before a new curve takes the place of the last one: with "&Over" the last one stays on screen
// (the oldest of them goes beyond nine), without it the screen starts afresh.
void KeepAsOverlay() {
  MlsView& v = View();
  if (v.over && LastMlsValid) {
    v.overlays.push_back(LastMlsResult);
    if (v.overlays.size() > kMaxOverlays - 1) v.overlays.erase(v.overlays.begin());
  } else {
    v.overlays.clear();
  }
}

void Measure() {
  if (NoBoard) {
    ErrorBeep();
    return;
  }
  // Input, microphone correction, sensitivity and rate come from the module's acquisition
  // settings.
  const AcquisitionSettings& a = ModuleSettings[kMlsModuleSettings];
  // Only the value 1 selects input B, and the sensitivity follows the same test, so that channel
  // and sensitivity belong to the same input.
  ModuleMlsSettings.channel = a.InputChannel == 1 ? 1 : 0;
  ModuleMlsSettings.micCorrection = a.MicCorrection != 0;
  ModuleMlsSettings.sensitivityDb = a.InputChannel == 1 ? a.SensitivityB : a.SensitivityA;
  // The module's rate is set for this run only; 0 in its settings means the present rate is used.
  const uint16_t keptRate = GetSampleRate();
  if (a.SampleRate != 0 && a.SampleRate != keptRate) SetSampleRate(a.SampleRate);
  MlsResult result;
  const MlsOutcome outcome = MeasureMls(ModuleMlsSettings, result);
  // Comes before the outcome is looked at, so that a failed run gives the rate back as well.
  if (GetSampleRate() != keptRate && keptRate != 0) SetSampleRate(keptRate);
  if (outcome != MlsOutcome::Ok) {
    Notice(outcome);
    return;
  }
  MlsView& v = View();
  // Reached only with a good result, so a failed run leaves the curve, overlays, name and comment
  // as they were. KeepAsOverlay copies LastMlsResult and must therefore run before the move that
  // replaces it.
  KeepAsOverlay();
  LastMlsResult = std::move(result);
  LastMlsValid = true;
  // The comment and file name belonged to the previous result; with the name emptied, the next
  // save does not propose the old file.
  v.comment[0] = 0;
  v.name.clear();
  DrawMls();
}

void GateDialog() {
  MlsSettings& s = ModuleMlsSettings;
  // The answers are held in locals until all three prompts have succeeded, so giving up at any of
  // them leaves the settings untouched.
  float start = s.gateStartMs, end = s.gateEndMs, level = s.levelDb;
  if (!PromptNumber("MLS GATE", "Gate start [ms]:", start, 0.0f, 300.0f)) return;
  // The lower limit follows the start just entered and keeps the gate at least 0.5 ms long: a
  // start of 5 ms allows 5.5 to 320 ms.
  if (!PromptNumber("MLS GATE", "Gate end [ms]:", end, start + 0.5f, 320.0f)) return;
  if (!PromptNumber("MLS GATE", "Generator level [dB]:", level, kGeneratorMinLevelDb,
                    kGeneratorMaxLevelDb))
    return;
  s.gateStartMs = start, s.gateEndMs = end, s.levelDb = level;
  if (LastMlsValid) {
    // The impulse is already measured, so a new gate needs only a new computation and no new run.
    // It works on a copy: if it fails, the curve on screen keeps its old gate, while the settings
    // hold the new one for the next measurement.
    MlsResult r = LastMlsResult;
    r.gateStartMs = start, r.gateEndMs = end;
    const MlsOutcome outcome = ComputeMlsResponse(r);
    if (outcome != MlsOutcome::Ok) {
      Notice(outcome);
    } else {
      LastMlsResult = std::move(r);
    }
  }
  DrawMls();
}

void SaveMls() {
  if (!LastMlsValid) {
    ErrorBeep();
    return;
  }
  // A copy, so that the view takes the new name only once the file has been saved.
  std::string name = View().name;
  if (!PromptJobName("SAVE MLS RESPONSE", name)) return;
  const std::vector<uint8_t> bytes = EncodeMlsResult(LastMlsResult, View().comment);
  if (SaveJobFile(name, ".MLR", bytes.data(), bytes.size())) View().name = name;
  PaperFileStrip(View().name);
  // Writes just the text. DrawMarker would also XOR the line and so take it off the graph.
  if (LastMlsValid) WriteMarkerReadOut(MarkerReadOut());
}

void LoadMls() {
  std::string name = View().name;
  if (!PromptJobName("LOAD MLS RESPONSE", name)) return;
  std::vector<uint8_t> bytes;
  if (!dos::ReadFile(JobFile(name, ".MLR").c_str(), bytes)) {
    ShowWarning("The file cannot be read:", (name + ".MLR").c_str());
    return;
  }
  // Decoded into locals and taken over only when accepted, so a refused file leaves the current
  // result, overlays and name alone.
  MlsResult r;
  std::string comment, why;
  if (!DecodeMlsResult(bytes, r, comment, why)) {
    ShowWarning((name + ".MLR is refused:").c_str(), why.c_str());
    return;
  }
  KeepAsOverlay();
  LastMlsResult = std::move(r);
  LastMlsValid = true;
  // A comment longer than the view's buffer is cut to fit and still ends with a zero.
  std::snprintf(View().comment, sizeof View().comment, "%s", comment.c_str());
  View().name = name;
  DrawMls();
}

void ExportText(bool frd) {
  if (!LastMlsValid) {
    ErrorBeep();
    return;
  }
  // The view's name is only the suggestion here and is not changed by an export, unlike in
  // SaveMls. The name chosen also goes into the text's header.
  std::string name = View().name;
  if (!PromptJobName(frd ? "EXPORT .FRD" : "EXPORT IMPULSE TEXT", name)) return;
  const std::string text = frd ? MlsFrdText(LastMlsResult, name.c_str(), View().comment)
                               : MlsImpulseText(LastMlsResult, name.c_str(), View().comment);
  WriteJobFile(name, frd ? ".FRD" : ".TXT", text.data(), text.size());
}

void FrdText() {
  ExportText(true);
}
void ImpulseText() {
  ExportText(false);
}
void InputSettings() {
  // Needed for the call but not looked at. Measure reads the settings anew at each run, so a
  // change counts from the next measurement, not for the curve on screen.
  uint8_t result = kSettingsKept;
  EditAcquisitionSettings(ModuleSettings[kMlsModuleSettings], result);
}

void ToggleImpulse() {
  // Takes over the button's state instead of flipping the view's own flag, which keeps the two in
  // step.
  View().impulse = ImpulseButton.state != 0;
  DrawMls();
}
void TogglePhase() {
  View().phase = PhaseButton.state != 0;
  // The impulse plot does not depend on this flag, so there the choice is only noted and shows
  // when the response is drawn again.
  if (!View().impulse) DrawMls();
}
void ToggleOver() {
  View().over = OverButton.state != 0;
  // Switching off drops the kept curves at once, without waiting for the next measurement.
  if (!View().over) View().overlays.clear();
  DrawMls();
}
void About() {
  // The comment belongs to a result: Measure clears it, and SaveMls and the exports write it out.
  if (LastMlsValid)
    EditComment(View().comment);
  else
    ErrorBeep();
}

void ClickInGraph(int x, int y) {
  // The comparisons are strict, so a click on the graph's border does not move the marker.
  if (LastMlsValid && x > kPaperX0 && x < kPaperX1 && y > kPaperY0 && y < kPaperY1) MoveMarker(x);
}

const char* Name() {
  // Points into the view's string, so it holds only until the name is next changed.
  return View().name.c_str();
}
const char* Comment() {
  return View().comment;
}

void Enter() {
  // Has to come first: it can bring back a saved view, and the button states below are taken from
  // that view.
  LoadMlsScratchOnce();
  MlsView& v = View();
  MarkerX = kPaperX0 + kGraphWidth / 2;
  ImpulseButton.state = v.impulse ? 1 : 0;
  PhaseButton.state = v.phase ? 1 : 0;
  OverButton.state = v.over ? 1 : 0;
}

// Ties each code to its action; the codes have to agree with those in the ButtonData records
// above.
constexpr ScreenButton kButtons[] = {
    {kGateCode, GateDialog}, {kImpulseCode, ToggleImpulse}, {kPhaseCode, TogglePhase},
    {kOverCode, ToggleOver}, {kAboutCode, About},           {kGoCode, Measure},
};

constexpr ScreenKey kKeys[] = {
    {platform::kKeyShiftF1, InputSettings},
    {platform::kKeyShiftF3, ImpulseText},
};

// Both `shown` and `redraw` are DrawMls, as it rebuilds everything from the session state, while a
// change of level needs only the status line. DrawMarker serves as the toggle because it XORs.
// `level` points at the very setting that StatusLine prints and Measure passes on.
const MeasurementScreen kScreen{.title = "VARO - MLS ANALYSIS",
                                .helpTopic = "MLS",
                                .kind = KindMls,
                                .controls = MlsControls,
                                .buttons = kButtons,
                                .keys = kKeys,
                                .enter = Enter,
                                .shown = DrawMls,
                                .redraw = DrawMls,
                                .levelShown = StatusLine,
                                .markerBy = MarkerBy,
                                .toggleMarker = DrawMarker,
                                .click = ClickInGraph,
                                .files = {SaveMls, LoadMls, FrdText},
                                .name = Name,
                                .comment = Comment,
                                .paperColour = kPaperColour,
                                .exit = SaveMlsScratch,
                                .settingsSlot = kMlsModuleSettings,
                                .level = {&ModuleMlsSettings.levelDb, false}};

}  // namespace

void MlsModule() {
  RunMeasurementScreen(kScreen);
}
