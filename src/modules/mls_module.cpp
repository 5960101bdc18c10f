// The windows of the MLS analysis and of the cumulative spectral decay: the graph, the buttons
// and keys, and the module's files in the job folder. The measurement itself is mls_analysis.
#include "modules/mls_module.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "board/board_registers.h"
#include "dialogs/input_settings.h"
#include "dialogs/notices.h"
#include "modules/help_topic.h"
#include "modules/job_directory.h"
#include "modules/mls_analysis.h"
#include "modules/printing.h"
#include "modules/sine_services.h"
#include "platform/dos.h"
#include "platform/graphics.h"
#include "platform/key_words.h"
#include "state/setup_record.h"
#include "toolkit/toolkit.h"

using namespace toolkit;

// Level and gate are changed in this window; channel and microphone correction are overwritten
// from the acquisition settings at each Measure.
MlsSettings ModuleMlsSettings;
WaterfallSettings ModuleWaterfallSettings;

namespace {

constexpr uint16_t kKeyF3 = platform::ScanKey(0x3D);
constexpr uint16_t kKeyF7 = platform::ScanKey(0x41);
constexpr uint16_t kKeyF8 = platform::ScanKey(0x42);
constexpr uint16_t kKeyShiftF2 = platform::ScanKey(0x55);
constexpr uint16_t kKeyShiftF3 = platform::ScanKey(0x56);
constexpr uint16_t kKeyCtrlF1 = platform::ScanKey(0x5E);
constexpr uint16_t kKeyAltP = platform::ScanKey(0x19);

// The graph area, as the impedance graph has it.
constexpr int kX0 = 70, kY0 = 60, kX1 = 610, kY1 = 400;
constexpr int kPaper = 15, kGrid = 7, kAxisText = 0;
// Entry 0 is the last measurement, entries 1 to 9 are the overlays in list order; the waterfall
// takes entries 0, 8 and 7 in turn.
constexpr int kCurveColours[] = {1, 4, 2, 5, 6, 3, 9, 12, 10, 13};
constexpr int kMaxOverlays = 10;
// The MLS module's own acquisition settings among the setup's module copies (51200 Hz at start).
constexpr int kMlsModuleSettings = 2;

// ---------------------------------------------------------------------------------------------
// Shared drawing

void ClearGraph() {
  HidePointer();
  gfx::SetViewPort(0, 0, gfx::kMaxX, gfx::kMaxY, true);
  gfx::SetFillStyle(gfx::SolidFill, kPaper);
  // The bar reaches beyond the frame, from 10,38 to 635,430, so that old titles and axis labels go
  // with the old curves. It also wipes the status line, which is why DrawMls writes that line
  // last.
  gfx::Bar(kX0 - 60, kY0 - 22, kX1 + 25, kY1 + 30);
  gfx::SetColor(kAxisText);
  gfx::SetLineStyle(gfx::SolidLn, 0, 1);
  gfx::Rectangle(kX0, kY0, kX1, kY1);
  ShowPointer();
}

void Text(int x, int y, const char* text, int horiz = gfx::LeftText) {
  gfx::SetTextStyle(gfx::DefaultFont, gfx::HorizDir, 1);
  gfx::SetTextJustify(horiz, gfx::TopText);
  gfx::SetColor(kAxisText);
  gfx::OutTextXY(x, y, text);
  // Left justification is put back for the next caller, but the colour stays kAxisText, so lines
  // drawn after a text must set their own colour first.
  gfx::SetTextJustify(gfx::LeftText, gfx::TopText);
}

// Position on a logarithmic axis across the full graph width: with limits 10 and 20000 Hz, 1000 Hz
// lies at ln 100 / ln 2000 = 0.606 of 540 pixels, so at 70 + 327 = 397. All three frequencies must
// be above zero and the limits must differ.
int FrequencyX(double hz, double lowHz, double highHz) {
  return kX0 + static_cast<int>(
                   std::lrint((kX1 - kX0) * std::log(hz / lowHz) / std::log(highHz / lowHz)));
}

// The edges are parameters because the waterfall's front plane is smaller than the graph frame.
// Grid lines go in first, then the labels under the lower edge.
void FrequencyAxis(double lowHz, double highHz, int x0, int x1, int y0, int y1) {
  static const double kLabels[] = {10, 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000};
  gfx::SetLineStyle(gfx::DottedLn, 0, 1);
  for (double decade = 10.0; decade <= highHz; decade *= 10.0)
    for (int m = 1; m <= 9; ++m) {
      const double hz = decade * m;
      // Lines at or beyond the limits are left out, as the frame already stands there; the labels
      // below do include the limits.
      if (hz <= lowHz || hz >= highHz) continue;
      const int x =
          x0 +
          static_cast<int>(std::lrint((x1 - x0) * std::log(hz / lowHz) / std::log(highHz / lowHz)));
      gfx::SetColor(kGrid);
      gfx::Line(x, y0 + 1, x, y1 - 1);
    }
  gfx::SetLineStyle(gfx::SolidLn, 0, 1);
  for (double hz : kLabels) {
    if (hz < lowHz || hz > highHz) continue;
    const int x = x0 + static_cast<int>(
                           std::lrint((x1 - x0) * std::log(hz / lowHz) / std::log(highHz / lowHz)));
    char label[16];
    // From 1000 Hz up the label is in thousands, so 2000 reads "2k" and 500 stays "500".
    if (hz >= 1000)
      std::snprintf(label, sizeof label, "%gk", hz / 1000);
    else
      std::snprintf(label, sizeof label, "%g", hz);
    Text(x, y1 + 6, label, gfx::CenterText);
  }
}

// Asks for one number and changes value only when the answer is accepted. False stands for a
// cancelled box as well as for a refused number; the latter also beeps.
bool PromptNumber(const char* title, const char* question, float& value, float low, float high) {
  char answer[16];
  std::snprintf(answer, sizeof answer, "%-10g", value);
  if (MessageBox(kBoxPrompt | kBoxOk | kBoxCancel | kBoxDefaultOk, title, question, answer, true,
                 -1, -1) != kOkCode)
    return false;
  char* end = nullptr;
  const float v = std::strtof(answer, &end);
  // An unmoved end pointer means that no number was found. strtof also accepts "nan" and "inf",
  // and a NaN would slip through both range comparisons, hence the isfinite test. Text behind the
  // number, such as the padding blanks, is ignored.
  if (end == answer || !std::isfinite(v) || v < low || v > high) {
    ErrorBeep();
    return false;
  }
  value = v;
  return true;
}

// An 8-character name for a file of the job folder; false when cancelled or empty.
bool PromptName(const char* title, std::string& name) {
  char answer[10];
  std::snprintf(answer, sizeof answer, "%-8s", name.c_str());
  if (MessageBox(kBoxPrompt | kBoxOk | kBoxCancel | kBoxDefaultOk, title, "File name:", answer,
                 true, -1, -1) != kOkCode)
    return false;
  // The answer was handed out padded to eight characters, so blanks at both ends are taken off
  // before the name is judged.
  std::string n(answer);
  while (!n.empty() && n.back() == ' ') n.pop_back();
  while (!n.empty() && n.front() == ' ') n.erase(n.begin());
  // JobFile adds the folder and the extension itself, so a name with a dot, a separator, a colon
  // or an inner blank is refused.
  if (n.empty() || n.find_first_of(".\\/: ") != std::string::npos) {
    ErrorBeep();
    return false;
  }
  name = dos::UpCase(n);
  return true;
}

std::string JobFile(const std::string& name, const char* extension) {
  return JobFolder() + "\\" + name + extension;
}

bool WriteJobFile(const std::string& name, const char* extension, const void* data, size_t bytes) {
  // The folder has to exist before the file can be written; if it cannot be had, the write is not
  // tried and the same warning appears.
  if (!EnsureJobFolder() ||
      !dos::WriteFile(JobFile(name, extension).c_str(), data, static_cast<uint32_t>(bytes))) {
    ShowWarning("The file cannot be written:", (name + extension).c_str());
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// MLS analysis window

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
// The vertical position comes first: the six buttons share row 439 and stand 102 pixels apart,
// from 20 to 530. EndOfControls() closes the table and must stay last.
ControlRecord MlsControls[] = {
    {PushButton, 439, 20, TabStop | Enabled, &GateButton, 'T'},
    {LatchButton, 439, 122, TabStop | Enabled, &ImpulseButton, 'I'},
    {LatchButton, 439, 224, TabStop | Enabled, &PhaseButton, 'P'},
    {LatchButton, 439, 326, TabStop | Enabled, &OverButton, 'O'},
    {PushButton, 439, 428, TabStop | Enabled, &AboutButton, 'A'},
    {PushButton, 439, 530, TabStop | Enabled | Default, &GoButton, 'G'},
    EndOfControls(),
};
WindowRecord MlsWindow{0, 0, 479, 639, "VARO - MLS ANALYSIS", 0, MlsControls, 0, 0, 0, 0, 0,
                       0, 0, 0,   0};

struct MlsView {
  bool impulse = false;
  bool phase = false;
  bool over = false;
  std::vector<MlsResult> overlays;  // earlier responses, oldest first
  char comment[49] = "";
  std::string name;
};
// One view for the whole run, made at the first call, so overlays, name and comment outlive a
// closed window.
MlsView& View() {
  static MlsView view;
  return view;
}

// With a measurement the line tells that result's own level, gate, rate and input, not the
// settings for the next one; without one it shows the level now set.
void StatusLine() {
  char line[96];
  const MlsResult& r = LastMlsResult;
  if (!LastMlsValid) {
    std::snprintf(line, sizeof line, "Level %.1f dB   no measurement", ModuleMlsSettings.levelDb);
  } else {
    std::snprintf(line, sizeof line, "Level %.1f dB  Gate %.2f - %.2f ms  %u Hz  input %c%s",
                  r.levelDb, r.gateStartMs, r.gateEndMs, static_cast<unsigned>(r.sampleRate),
                  r.channel ? 'B' : 'A', r.micCorrected ? "  mic.cal" : "");
  }
  HidePointer();
  gfx::SetFillStyle(gfx::SolidFill, kPaper);
  gfx::Bar(10, 418, 629, 430);
  Text(kX0, 420, line);
  ShowPointer();
}

// Draws one result into the frame, as magnitude or phase according to the view. The viewport clips
// at the frame and moves the origin to its inner corner, so the coordinates here are relative to
// that corner; the full screen is restored at the end.
void DrawResponseCurve(const MlsResult& r, int colour, double topDb) {
  gfx::SetColor(colour);
  gfx::SetViewPort(kX0 + 1, kY0 + 1, kX1 - 1, kY1 - 1, true);
  bool first = true;
  for (size_t i = 0; i < r.frequency.size(); ++i) {
    const double hz = r.frequency[i];
    // The measured grid runs past the axis, up to 20480 Hz. Because leading points can be skipped
    // too, a flag and not the index decides which point starts the line.
    if (hz < 10.0 || hz > 20000.0) continue;
    const double value = View().phase ? ResponseDegrees(r.response[i]) : ResponseDb(r.response[i]);
    // The fraction is 0 at the upper edge and 1 at the lower. Phase runs from 180 down to -180
    // degrees; magnitude spans 50 dB, so with topDb 5 a value of -20 dB gives 0.5, half of the 340
    // pixels.
    const double fraction = View().phase ? (180.0 - value) / 360.0 : (topDb - value) / 50.0;
    const int x = FrequencyX(hz, 10.0, 20000.0) - kX0 - 1;
    const int y = static_cast<int>(std::lrint(fraction * (kY1 - kY0))) - 1;
    if (first)
      gfx::MoveTo(x, y);
    else
      gfx::LineTo(x, y);
    first = false;
  }
  gfx::SetViewPort(0, 0, gfx::kMaxX, gfx::kMaxY, true);
}

double TopDb() {
  double top = -200.0;
  for (const ComplexValue& v : LastMlsResult.response) top = std::max<double>(top, ResponseDb(v));
  // At least 2 dB of headroom, rounded up to a multiple of 5: a peak of -7.3 dB gives -5.3 / 5 =
  // -1.06, rounded up to -1, so a top of -5 dB. Overlays have no say in this scale, and louder
  // ones are clipped at the frame.
  return 5.0 * std::ceil((top + 2.0) / 5.0);
}

void DrawResponse() {
  ClearGraph();
  HidePointer();
  FrequencyAxis(10.0, 20000.0, kX0, kX1, kY0, kY1);
  const double top = LastMlsValid ? TopDb() : 0.0;
  gfx::SetLineStyle(gfx::DottedLn, 0, 1);
  for (int d = 0; d <= 10; ++d) {
    const int y = kY0 + d * (kY1 - kY0) / 10;
    gfx::SetColor(kGrid);
    if (d > 0 && d < 10) gfx::Line(kX0 + 1, y, kX1 - 1, y);
    char label[16];
    // Ten divisions of 36 degrees or of 5 dB, matching the scaling in DrawResponseCurve; both must
    // change together. Adding 0.0 turns a negative zero into a plain one, so the label never reads
    // "-0".
    if (View().phase)
      std::snprintf(label, sizeof label, "%d", 180 - 36 * d);
    else
      std::snprintf(label, sizeof label, "%g", top - 5.0 * d + 0.0);
    Text(kX0 - 6, y - 3, label, gfx::RightText);
  }
  gfx::SetLineStyle(gfx::SolidLn, 0, 1);
  Text(kX0, kY0 - 14, View().phase ? "PHASE [\xF8]" : "MAGNITUDE [dB re 1 V/V]");
  Text(kX1, kY0 - 14, "FREQUENCY [Hz]", gfx::RightText);
  if (LastMlsValid) {
    // The overlays are drawn first so that the last measurement lies on top. Their colours start
    // at entry 1, which leaves entry 0 to the measurement.
    const auto& overlays = View().overlays;
    for (size_t i = 0; i < overlays.size(); ++i)
      DrawResponseCurve(overlays[i], kCurveColours[1 + i % (kMaxOverlays - 1)], top);
    DrawResponseCurve(LastMlsResult, kCurveColours[0], top);
  }
  ShowPointer();
}

void DrawImpulse() {
  ClearGraph();
  HidePointer();
  const MlsResult& r = LastMlsResult;
  // The time axis shows a quarter more than the gate end, rounded up to 5 ms and at least 10 ms:
  // an end at 20 ms gives 25 ms, an end at 5 ms gives 10 ms.
  const double spanMs =
      LastMlsValid ? std::max(10.0, std::ceil(1.25 * r.gateEndMs / 5.0) * 5.0) : 20.0;
  // The tiny starting value keeps the scaling below from dividing by zero when every tap is zero.
  double peak = 1e-9;
  // Bounded by the stored taps, as a long gate at a high rate can ask for more than there are; 25
  // ms at 51200 Hz needs about 1280.
  const int taps = LastMlsValid ? std::min<int>(kImpulseLength, spanMs * 1e-3 * r.sampleRate) : 0;
  for (int t = 0; t < taps; ++t) peak = std::max<double>(peak, std::abs(r.impulse[t]));
  const int yMid = (kY0 + kY1) / 2;
  gfx::SetLineStyle(gfx::DottedLn, 0, 1);
  gfx::SetColor(kGrid);
  gfx::Line(kX0 + 1, yMid, kX1 - 1, yMid);
  for (int d = 1; d < 10; ++d) {
    const int x = kX0 + d * (kX1 - kX0) / 10;
    gfx::Line(x, kY0 + 1, x, kY1 - 1);
  }
  gfx::SetLineStyle(gfx::SolidLn, 0, 1);
  for (int d = 0; d <= 10; d += 2) {
    char label[16];
    std::snprintf(label, sizeof label, "%g", spanMs * d / 10);
    Text(kX0 + d * (kX1 - kX0) / 10, kY1 + 6, label, gfx::CenterText);
  }
  Text(kX0, kY0 - 14, "IMPULSE RESPONSE");
  Text(kX1, kY0 - 14, "TIME [ms]", gfx::RightText);
  if (LastMlsValid) {
    // The gate as two lines, then the impulse scaled to its peak.
    gfx::SetColor(4);
    gfx::SetLineStyle(gfx::DashedLn, 0, 1);
    for (float ms : {r.gateStartMs, r.gateEndMs}) {
      const int x = kX0 + static_cast<int>(std::lrint((kX1 - kX0) * ms / spanMs));
      // A gate edge on the frame or outside it gets no line, so a gate that starts at 0 ms shows
      // only its end.
      if (x > kX0 && x < kX1) gfx::Line(x, kY0 + 1, x, kY1 - 1);
    }
    gfx::SetLineStyle(gfx::SolidLn, 0, 1);
    gfx::SetColor(kCurveColours[0]);
    gfx::SetViewPort(kX0 + 1, kY0 + 1, kX1 - 1, kY1 - 1, true);
    // The largest tap reaches 0.45 of the height, 153 of 340 pixels, to either side of the middle
    // line, according to its sign.
    const double half = 0.45 * (kY1 - kY0);
    for (int t = 0; t < taps; ++t) {
      const int x = static_cast<int>(std::lrint((kX1 - kX0) * (1e3 * t / r.sampleRate) / spanMs));
      const int y = yMid - kY0 - 1 - static_cast<int>(std::lrint(half * r.impulse[t] / peak));
      if (t == 0)
        gfx::MoveTo(x, y);
      else
        gfx::LineTo(x, y);
    }
    gfx::SetViewPort(0, 0, gfx::kMaxX, gfx::kMaxY, true);
  }
  ShowPointer();
}

void DrawMls() {
  if (View().impulse)
    DrawImpulse();
  else
    DrawResponse();
  StatusLine();
}

void Notice(MlsOutcome outcome) {
  const char* line1;
  const char* line2;
  MlsOutcomeText(outcome, line1, line2);
  ShowWarning(line1, line2);
}

// Takes a new measurement with the module's acquisition settings and makes it the current one. The
// result is built in a local variable, so a failure leaves the last measurement, its overlays and
// the graph as they were.
void Measure() {
  if (NoBoard) {
    ErrorBeep();
    return;
  }
  // Input, microphone correction and rate come from the module's acquisition settings.
  const AcquisitionSettings& a = ModuleSettings[kMlsModuleSettings];
  ModuleMlsSettings.channel = a.InputChannel == 1 ? 1 : 0;
  ModuleMlsSettings.micCorrection = a.MicCorrection != 0;
  // The board's rate is remembered, changed only if the settings name a different one (0 means
  // leave it), and put back before the outcome is examined, so that a failed measurement restores
  // it as well.
  const uint16_t keptRate = GetSampleRate();
  if (a.SampleRate != 0 && a.SampleRate != keptRate) SetSampleRate(a.SampleRate);
  MlsResult result;
  const MlsOutcome outcome = MeasureMls(ModuleMlsSettings, result);
  if (GetSampleRate() != keptRate && keptRate != 0) SetSampleRate(keptRate);
  if (outcome != MlsOutcome::Ok) {
    Notice(outcome);
    return;
  }
  MlsView& v = View();
  // With Over latched the previous result joins the overlays; otherwise the graph starts afresh.
  // Beyond nine overlays the oldest, at the front, is dropped, which matches the nine colours left
  // for them.
  if (v.over && LastMlsValid) {
    v.overlays.push_back(LastMlsResult);
    if (v.overlays.size() > kMaxOverlays - 1) v.overlays.erase(v.overlays.begin());
  } else {
    v.overlays.clear();
  }
  LastMlsResult = std::move(result);
  LastMlsValid = true;
  // Comment and file name belonged to the previous measurement, so the new one starts without
  // either.
  v.comment[0] = 0;
  v.name.clear();
  DrawMls();
}

// Asks for gate and level, then recomputes the response from the stored impulse without measuring
// again. The level only matters for the next measurement; the stored result keeps its own.
void GateDialog() {
  MlsSettings& s = ModuleMlsSettings;
  float start = s.gateStartMs, end = s.gateEndMs, level = s.levelDb;
  if (!PromptNumber("MLS GATE", "Gate start [ms]:", start, 0.0f, 300.0f)) return;
  // The gate is at least 0.5 ms long: a start of 3 ms asks for an end of 3.5 ms or later. The
  // highest start, 300 ms, still leaves room below the limit of 320 ms.
  if (!PromptNumber("MLS GATE", "Gate end [ms]:", end, start + 0.5f, 320.0f)) return;
  if (!PromptNumber("MLS GATE", "Generator level [dB]:", level, -63.0f, 6.0f)) return;
  // Settings are taken over together after the third answer, so cancelling any of the three boxes
  // changes nothing.
  s.gateStartMs = start, s.gateEndMs = end, s.levelDb = level;
  if (LastMlsValid) {
    // The work is done on a copy: when ComputeMlsResponse refuses, for instance for want of a
    // calibration at this rate, the old curve stays with the gate it was computed for.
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
  std::string name = View().name;
  if (!PromptName("SAVE MLS RESPONSE", name)) return;
  const std::vector<uint8_t> bytes = EncodeMlsResult(LastMlsResult, View().comment);
  // The name is remembered only once the file is written, so a failed save does not alter what the
  // next box proposes.
  if (WriteJobFile(name, ".MLR", bytes.data(), bytes.size())) View().name = name;
  StatusLine();
}

void LoadMls() {
  std::string name = View().name;
  if (!PromptName("LOAD MLS RESPONSE", name)) return;
  std::vector<uint8_t> bytes;
  if (!dos::ReadFile(JobFile(name, ".MLR").c_str(), bytes)) {
    ShowWarning("The file cannot be read:", (name + ".MLR").c_str());
    return;
  }
  MlsResult r;
  std::string comment, why;
  // Decoding goes into a local result, so a refused file leaves the current measurement, its name
  // and its comment in place.
  if (!DecodeMlsResult(bytes, r, comment, why)) {
    ShowWarning((name + ".MLR is refused:").c_str(), why.c_str());
    return;
  }
  if (View().over && LastMlsValid) View().overlays.push_back(LastMlsResult);
  LastMlsResult = std::move(r);
  LastMlsValid = true;
  std::snprintf(View().comment, sizeof View().comment, "%s", comment.c_str());
  View().name = name;
  DrawMls();
}

// With frd set it writes the response as .FRD, otherwise the impulse as .TXT. The name is used for
// this export alone and does not become the view's name.
void ExportText(bool frd) {
  if (!LastMlsValid) {
    ErrorBeep();
    return;
  }
  std::string name = View().name;
  if (!PromptName(frd ? "EXPORT .FRD" : "EXPORT IMPULSE TEXT", name)) return;
  const std::string text = frd ? MlsFrdText(LastMlsResult, name.c_str(), View().comment)
                               : MlsImpulseText(LastMlsResult, name.c_str(), View().comment);
  WriteJobFile(name, frd ? ".FRD" : ".TXT", text.data(), text.size());
}

void PrintMls(int16_t kind, const char* comment, const std::string& name) {
  PrintScreen(20, 28, 619, 428, kPaper, kind, comment, name.c_str(), "");
}

// The view follows the button: EventStep has already reported the press, and the latch's state is
// copied into the flag that the drawing reads.
void Latched(ButtonData& button, bool& flag) {
  flag = button.state != 0;
}

}  // namespace

// Runs the MLS window until Esc. Each round takes one result from EventStep, acts on it as a
// button command or a key, and closes with FinishEventStep; the drawing functions read the view
// and the last measurement, so handlers change those first and redraw afterwards.
void MlsModule() {
  ShowWindow(MlsWindow);
  ImpulseButton.state = View().impulse ? 1 : 0;
  PhaseButton.state = View().phase ? 1 : 0;
  OverButton.state = View().over ? 1 : 0;
  DrawMls();
  bool leave = false;
  while (!leave) {
    EventStep(MlsWindow);
    const int16_t kind = MlsWindow.resultKind;
    const int16_t code = MlsWindow.resultCode;
    if (kind == Command) {
      switch (code) {
        case kGateCode:
          GateDialog();
          break;
        case kImpulseCode:
          Latched(ImpulseButton, View().impulse);
          DrawMls();
          break;
        case kPhaseCode:
          Latched(PhaseButton, View().phase);
          // Phase has no effect on the impulse graph, so nothing is redrawn there; the flag is
          // kept for the return to the response.
          if (!View().impulse) DrawMls();
          break;
        case kOverCode:
          Latched(OverButton, View().over);
          // Releasing the button discards the overlays at once, and latching it again does not
          // bring them back.
          if (!View().over) View().overlays.clear();
          DrawMls();
          break;
        case kAboutCode:
          // A comment belongs to a measurement, so without one there is nothing to edit.
          if (LastMlsValid) {
            EditComment(View().comment);
          } else {
            ErrorBeep();
          }
          break;
        case kGoCode:
          Measure();
          break;
        default:
          break;
      }
    } else if (kind == KeyPress) {
      // The result code is signed while the key constants are uint16_t; the cast gives both sides
      // of the comparisons the same range.
      const uint16_t key = static_cast<uint16_t>(code);
      if (key == platform::kKeyEsc) {
        leave = true;
      } else if (key == kKeyCtrlF1) {
        HelpTopic("MLS");
      } else if (key == platform::kKeyShiftF1) {
        uint8_t result = kSettingsKept;
        // Edits the settings that Measure reads, so a change takes effect with the next
        // measurement.
        EditAcquisitionSettings(ModuleSettings[kMlsModuleSettings], result);
      } else if (key == platform::kKeyF1) {
        ModuleF1Service();
      } else if (key == platform::kKeyF2) {
        SaveMls();
      } else if (key == kKeyF3) {
        LoadMls();
      } else if (key == kKeyShiftF2) {
        ExportText(true);
      } else if (key == kKeyShiftF3) {
        ExportText(false);
      } else if (key == kKeyF7 || key == kKeyF8) {
        // One dB down for F7 and up for F8, held between the same limits as in the gate dialog.
        ModuleMlsSettings.levelDb =
            std::clamp(ModuleMlsSettings.levelDb + (key == kKeyF7 ? -1.0f : 1.0f), -63.0f, 6.0f);
        StatusLine();
      } else if (key == kKeyAltP) {
        PrintMls(3, View().comment, View().name);
      }
    }
    // Reached in every round, the one that leaves included, so each EventStep gets its closing
    // call.
    FinishEventStep(MlsWindow);
  }
}

// ---------------------------------------------------------------------------------------------
// Waterfall window

namespace {

// The codes 101 and 102 also occur in the MLS window; each window's loop reads only its own
// record, so they do not clash.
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

// Kept for the run like the MLS view, so a computed or loaded waterfall is still there at the next
// visit.
WaterfallResult& Waterfall() {
  static WaterfallResult w;
  return w;
}
std::string& WaterfallName() {
  static std::string name;
  return name;
}

// Each slice later in time stands further back: up and to the right by a fixed step; a slice
// hides what lies behind it, so the slices are drawn front to back above a running horizon.
constexpr double kRangeDb = 50.0;

void DrawWaterfall() {
  ClearGraph();
  HidePointer();
  const WaterfallResult& w = Waterfall();
  const int slices = static_cast<int>(w.sliceDb.size());
  // The slices share 150 pixels of depth by whole-number division: 30 slices step by 150 / 29 = 5
  // pixels and end at 145, inside the frame. A single slice gets no step, which also avoids
  // dividing by zero.
  const int dx = slices > 1 ? 150 / (slices - 1) : 0;
  const int dy = slices > 1 ? 150 / (slices - 1) : 0;
  // The front plane gives up the 150 pixels by which the last slice can move right and up, leaving
  // x from 70 to 460 and y from 210 to 400.
  const int frontX1 = kX1 - (slices > 1 ? 150 : 0);
  const int frontY0 = kY0 + (slices > 1 ? 150 : 0);
  char line[96];
  // An empty result has neither limits for the axis nor a first slice to scale from, so it ends
  // here, after showing the pointer again.
  if (w.frequency.empty()) {
    Text((kX0 + kX1) / 2, (kY0 + kY1) / 2, "No MLS measurement: press Measure", gfx::CenterText);
    ShowPointer();
    return;
  }
  const double lowHz = w.frequency.front(), highHz = w.frequency.back();
  // The scale comes from the first slice alone, rounded up to a multiple of 5 dB; later slices are
  // drawn against the same top.
  double top = -200.0;
  for (float v : w.sliceDb.front()) top = std::max<double>(top, v);
  top = 5.0 * std::ceil(top / 5.0) + 0.0;  // no "-0"
  FrequencyAxis(lowHz, highHz, kX0, frontX1, frontY0, kY1);
  for (int d = 0; d <= 5; ++d) {
    const int y = frontY0 + d * (kY1 - frontY0) / 5;
    std::snprintf(line, sizeof line, "%g", top - kRangeDb * d / 5 + 0.0);
    Text(kX0 - 6, y - 3, line, gfx::RightText);
  }
  std::snprintf(line, sizeof line, "%d slices of %.2f ms from %.2f ms", slices, w.stepMs,
                w.firstMs);
  Text(kX0, kY0 - 14, "MAGNITUDE [dB]");
  Text(kX1, kY0 - 14, line, gfx::RightText);
  // For each screen column, the highest point drawn so far. Rows count downwards, so higher means
  // smaller, and the start at kY1 + 1 lets the front slice show even on the base line.
  std::vector<int> horizon(gfx::kMaxX + 1, kY1 + 1);
  for (int k = 0; k < slices; ++k) {
    const int ox = k * dx, oy = -k * dy;
    // The colours go round in threes: slice 0 takes entry 0, slice 1 entry 8, slice 2 entry 7, and
    // slice 3 begins again.
    gfx::SetColor(kCurveColours[k % 3 == 0 ? 0 : 9 - k % 3]);
    int lastX = -1, lastY = 0;
    for (size_t i = 0; i < w.frequency.size(); ++i) {
      const int x = kX0 + ox +
                    static_cast<int>(std::lrint((frontX1 - kX0) * std::log(w.frequency[i] / lowHz) /
                                                std::log(highHz / lowHz)));
      // Values outside the 50 dB range are held at its edges, so a decayed slice runs along its
      // own base line and does not fall below it.
      const double fraction = std::clamp((top - w.sliceDb[k][i]) / kRangeDb, 0.0, 1.0);
      const int y = frontY0 + oy + static_cast<int>(std::lrint(fraction * (kY1 - frontY0)));
      if (lastX >= 0) {
        // One pixel column at a time, drawn only where it stands above what is in front.
        for (int px = lastX; px <= x; ++px) {
          // Linear interpolation between two points: from 100,300 to 104,310 column 102 gets row
          // 305. Points that share a column use the new row directly, which avoids a division by
          // zero.
          const int py = x == lastX ? y : lastY + (y - lastY) * (px - lastX) / (x - lastX);
          // The horizon has one entry for each screen column, so columns off the screen must be
          // skipped before it is indexed.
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
  ShowPointer();
}

void WaterfallSettingsDialog() {
  WaterfallSettings& s = ModuleWaterfallSettings;
  float step = s.stepMs, count = static_cast<float>(s.sliceCount), low = s.lowHz, high = s.highHz;
  if (!PromptNumber("WATERFALL", "Time step [ms]:", step, 0.02f, 20.0f)) return;
  if (!PromptNumber("WATERFALL", "Number of slices:", count, 2.0f, 60.0f)) return;
  if (!PromptNumber("WATERFALL", "Lowest frequency [Hz]:", low, 10.0f, 10000.0f)) return;
  // The upper limit must lie at least an octave above the lower; the highest lower limit, 10000
  // Hz, still allows 20000 to 22000 Hz.
  if (!PromptNumber("WATERFALL", "Highest frequency [Hz]:", high, low * 2.0f, 22000.0f)) return;
  // Nothing is stored until all four answers are accepted. The slice count loses its fraction, so
  // 12.7 becomes 12.
  s.stepMs = step, s.sliceCount = static_cast<int>(count), s.lowHz = low, s.highHz = high;
  // Without a measurement the new settings are merely kept, and the waterfall already held,
  // perhaps from a file, is drawn again unchanged.
  if (LastMlsValid) ComputeWaterfall(LastMlsResult, s, Waterfall());
  DrawWaterfall();
}

void SaveWaterfall() {
  if (Waterfall().sliceDb.empty()) {
    ErrorBeep();
    return;
  }
  std::string name = WaterfallName();
  if (!PromptName("SAVE WATERFALL", name)) return;
  const std::vector<uint8_t> bytes = EncodeWaterfall(Waterfall());
  // As with the MLS response, the name is kept only after a successful write.
  if (WriteJobFile(name, ".WTF", bytes.data(), bytes.size())) WaterfallName() = name;
}

void LoadWaterfall() {
  std::string name = WaterfallName();
  if (!PromptName("LOAD WATERFALL", name)) return;
  std::vector<uint8_t> bytes;
  if (!dos::ReadFile(JobFile(name, ".WTF").c_str(), bytes)) {
    ShowWarning("The file cannot be read:", (name + ".WTF").c_str());
    return;
  }
  // Decoded into a local result first, so a refused file leaves the displayed waterfall and its
  // name alone.
  WaterfallResult w;
  std::string why;
  if (!DecodeWaterfall(bytes, w, why)) {
    ShowWarning((name + ".WTF is refused:").c_str(), why.c_str());
    return;
  }
  Waterfall() = std::move(w);
  WaterfallName() = name;
  DrawWaterfall();
}

// Writes the waterfall that is held, whether computed or loaded, as text; the name typed here is
// not remembered.
void ExportWaterfall() {
  if (Waterfall().sliceDb.empty()) {
    ErrorBeep();
    return;
  }
  std::string name = WaterfallName();
  if (!PromptName("EXPORT WATERFALL TEXT", name)) return;
  const std::string text = WaterfallText(Waterfall(), name.c_str());
  WriteJobFile(name, ".TXT", text.data(), text.size());
}

}  // namespace

// Runs the waterfall window until Esc or Measure. It takes no measurement itself: again tells the
// caller that Measure ended the visit, and it stays false after Esc.
void WaterfallModule(bool& again) {
  again = false;
  // Computed anew on entry, as measurement or gate may have changed since the last visit; this
  // replaces a waterfall loaded earlier. With no valid measurement the one held stays on show.
  if (LastMlsValid) ComputeWaterfall(LastMlsResult, ModuleWaterfallSettings, Waterfall());
  ShowWindow(WaterfallWindow);
  DrawWaterfall();
  bool leave = false;
  while (!leave) {
    EventStep(WaterfallWindow);
    const int16_t kind = WaterfallWindow.resultKind;
    const int16_t code = WaterfallWindow.resultCode;
    if (kind == Command && code == kSettCode) {
      WaterfallSettingsDialog();
    } else if (kind == Command && code == kMeasureCode) {
      // Without a board the request is refused with a beep and the window stays open, again still
      // false.
      if (NoBoard) {
        ErrorBeep();
      } else {
        again = true;
        leave = true;
      }
    } else if (kind == KeyPress) {
      const uint16_t key = static_cast<uint16_t>(code);
      if (key == platform::kKeyEsc) {
        leave = true;
      } else if (key == kKeyCtrlF1) {
        HelpTopic("WTF");
      } else if (key == platform::kKeyF1) {
        ModuleF1Service();
      } else if (key == platform::kKeyF2) {
        SaveWaterfall();
      } else if (key == kKeyF3) {
        LoadWaterfall();
      } else if (key == kKeyShiftF2) {
        ExportWaterfall();
      } else if (key == kKeyAltP) {
        PrintScreen(20, 28, 619, 428, kPaper, 9, "", WaterfallName().c_str(), "");
      }
    }
    // As in the MLS window, the closing call is made on the leaving round too.
    FinishEventStep(WaterfallWindow);
  }
}
