// The reverberation-time window: the decay curves of the bands (Schroeder's integral in dB over
// time) beside a table of each band's EDT, T20, T30, C80 and D50; the band chosen with the
// marker keys has its T30 line drawn and its figures and warnings on the status line. Go
// measures by the MLS, or by the log sweep while Sweep is down; the files are the impulse response
// as WAV in the job folder (F2 saves, F3 loads any mono WAV) and the table as text (Shift+F2).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "board/board_registers.h"
#include "dialogs/notices.h"
#include "measurements/measurement_entries.h"
#include "measurements/rt60/rt60_measurement.h"
#include "measurements/rt60/rt60_text.h"
#include "measurements/screen/job_prompts.h"
#include "measurements/screen/measurement_screen.h"
#include "measurements/screen/paper_graph.h"
#include "modules/mls/mls_session.h"
#include "platform/dos.h"
#include "platform/graphics.h"
#include "platform/key_words.h"
#include "toolkit/toolkit.h"

using namespace toolkit;

namespace {

// The decay graph on the left of the paper, the table on the right (within the printed
// rectangle, which ends at x = 619).
constexpr int kGraphX1 = 350;
constexpr int kTableX = 364, kTableY = kPaperY0 + 2, kRowHeight = 13;
// The table's own text in black: the paper's white text would not print.
constexpr int kTableInk = 0;
constexpr double kBottomDb = -80.0;

constexpr int16_t kRateCode = 101, kThirdsCode = 102, kSweepCode = 103, kAboutCode = 105,
                  kGoCode = 106;
char kRateLabel[] = "&Rate";
char kThirdsLabel[] = "&Thirds";
char kSweepLabel[] = "&Sweep";
char kAboutLabel[] = "&About";
char kGoLabel[] = "&Go";
ButtonData RateButton{93, 12, kRateLabel, kRateCode, 0, 0};
ButtonData ThirdsButton{93, 12, kThirdsLabel, kThirdsCode, 0, 1};
ButtonData SweepButton{93, 12, kSweepLabel, kSweepCode, 0, 1};
ButtonData AboutButton{93, 12, kAboutLabel, kAboutCode, 0, 0};
ButtonData GoButton{93, 12, kGoLabel, kGoCode, 0, 0};
ControlRecord Rt60Controls[] = {
    {PushButton, 439, 20, TabStop | Enabled, &RateButton, 'R'},
    {LatchButton, 439, 122, TabStop | Enabled, &ThirdsButton, 'T'},
    {LatchButton, 439, 224, TabStop | Enabled, &SweepButton, 'S'},
    {PushButton, 439, 428, TabStop | Enabled, &AboutButton, 'A'},
    {PushButton, 439, 530, TabStop | Enabled | Default, &GoButton, 'G'},
    EndOfControls(),
};

// What the window shows, for the run of the program.
struct Rt60View {
  Rt60Settings settings;
  bool valid = false;
  const char* source = "";  // "MLS", "sweep" or "WAV"
  WavImpulse impulse;
  Rt60Result result;
  size_t band = 0;  // chosen with the marker keys
  char comment[49] = "";
  std::string name;
};
Rt60View View;

// ---------------------------------------------------------------------------------------------
// Drawing

// The time axis: a little past the latest crosspoint (or the response's end), in divisions of
// a round step, at most eight of them.
struct TimeAxis {
  double span, step;
};
TimeAxis TimeAxisFor() {
  double cross = 0.1;
  for (const Rt60Band& b : View.result.band) cross = std::max(cross, b.crossSec);
  const double length = double(View.impulse.samples.size()) / std::max(1u, View.impulse.sampleRate);
  const double wanted = std::min(1.2 * cross, std::max(0.1, length));
  for (double step : {0.02, 0.05, 0.1, 0.2, 0.25, 0.5, 1.0, 2.0})
    if (wanted / step <= 8.0) return {std::ceil(wanted / step - 1e-9) * step, step};
  return {std::ceil(wanted / 5.0) * 5.0, 5.0};
}

int TimeX(double sec, double span) {
  return kPaperX0 + int(std::lrint((kGraphX1 - kPaperX0) * sec / span));
}
int LevelY(double db) {
  return kPaperY0 + int(std::lrint((kPaperY1 - kPaperY0) * std::clamp(db / kBottomDb, 0.0, 1.0)));
}

void DrawGrid(const TimeAxis& axis) {
  gfx::SetLineStyle(gfx::DottedLn, 0, 1);
  gfx::SetColor(kPaperGrid);
  char label[16];
  for (int d = 0; d <= 8; ++d) {
    const int y = LevelY(-10.0 * d);
    if (d > 0 && d < 8) gfx::Line(kPaperX0 + 1, y, kGraphX1 - 1, y);
    std::snprintf(label, sizeof label, "%d", -10 * d);
    PaperText(kPaperX0 - 6, y - 3, label, gfx::RightText);
  }
  const int divisions = int(std::lrint(axis.span / axis.step));
  for (int d = 0; d <= divisions; ++d) {
    const int x = TimeX(axis.step * d, axis.span);
    gfx::SetColor(kPaperGrid);
    if (d > 0 && d < divisions) gfx::Line(x, kPaperY0 + 1, x, kPaperY1 - 1);
    std::snprintf(label, sizeof label, "%g", axis.step * d);
    PaperText(x, kPaperY1 + 6, label, gfx::CenterText);
  }
  gfx::SetLineStyle(gfx::SolidLn, 0, 1);
  PaperText(kPaperX0, kPaperY0 - 14, "DECAY [dB]", gfx::LeftText);
  PaperText(kGraphX1, kPaperY0 - 14, "TIME [s]", gfx::RightText);
}

// Octave bands each in a colour of their own, their table rows in it too; of the third-octave
// bands the chosen one alone is drawn.
int BandColour(size_t i) {
  if (View.result.bands == Rt60Bands::Third) return kPaperCurveColours[0];
  return kPaperCurveColours[1 + i % (std::size(kPaperCurveColours) - 1)];
}

void DrawDecay(const Rt60Band& b, int colour, double span, bool chosen) {
  gfx::SetColor(colour);
  gfx::SetLineStyle(gfx::SolidLn, 0, chosen ? 3 : 1);
  gfx::SetViewPort(kPaperX0 + 1, kPaperY0 + 1, kGraphX1 - 1, kPaperY1 - 1, true);
  for (size_t i = 0; i < b.decayDb.size(); ++i) {
    const int x = TimeX(double(i) * b.decayStepSec, span) - kPaperX0 - 1;
    const int y = LevelY(b.decayDb[i]) - kPaperY0 - 1;
    if (i == 0)
      gfx::MoveTo(x, y);
    else
      gfx::LineTo(x, y);
    if (x > kGraphX1) break;
  }
  gfx::SetLineStyle(gfx::SolidLn, 0, 1);
  if (chosen && b.t30.valid) {
    // The T30 line from 0 dB to the graph's foot.
    gfx::SetColor(kPaperText);
    gfx::SetLineStyle(gfx::DashedLn, 0, 1);
    const double t0 = -b.t30.interceptDb / b.t30.slopeDbPerSec;
    const double t1 = (kBottomDb - b.t30.interceptDb) / b.t30.slopeDbPerSec;
    gfx::Line(TimeX(t0, span) - kPaperX0 - 1, LevelY(0) - kPaperY0 - 1,
              TimeX(t1, span) - kPaperX0 - 1, LevelY(kBottomDb) - kPaperY0 - 1);
    gfx::SetLineStyle(gfx::SolidLn, 0, 1);
  }
  gfx::SetViewPort(0, 0, gfx::kMaxX, gfx::kMaxY, true);
}

void TableText(int row, const char* text, int colour) {
  gfx::SetTextStyle(gfx::DefaultFont, gfx::HorizDir, 1);
  gfx::SetTextJustify(gfx::LeftText, gfx::TopText);
  gfx::SetColor(colour);
  gfx::OutTextXY(kTableX, kTableY + row * kRowHeight, text);
}

void DrawTable() {
  TableText(0, "   Hz  EDT  T20  T30  C80 D50", kTableInk);
  for (size_t i = 0; i < View.result.band.size(); ++i) {
    const std::string row = Rt60TableRow(View.result.band[i]);
    const bool chosen = i == View.band;
    const bool octave = View.result.bands == Rt60Bands::Octave;
    TableText(int(i) + 1, ((chosen ? ">" : " ") + row).c_str(),
              octave || chosen ? BandColour(i) : kTableInk);
  }
}

void StatusLine() {
  char line[100];
  const Rt60Settings& s = View.settings;
  if (!View.valid) {
    std::snprintf(line, sizeof line, "%s  Level %.1f dB  %u Hz  no measurement",
                  Rt60MethodName(s.method), s.levelDb, unsigned(s.sampleRate));
  } else {
    const Rt60Band& b = View.result.band[View.band];
    const char* warning = Rt60RangeWarning(b);
    char figures[64];
    if (*warning)
      std::snprintf(figures, sizeof figures, "%s", warning);
    else
      std::snprintf(figures, sizeof figures, "T30 %.2f s  r %.4f  range %.0f dB", b.t30.seconds,
                    b.t30.r, b.rangeDb);
    std::snprintf(line, sizeof line, "%s %u Hz  Level %.1f dB  %s: %s", View.source,
                  View.impulse.sampleRate, s.levelDb, Rt60CentreText(b.centreHz).c_str(), figures);
  }
  PaperStatusLine(line);
}

void DrawRt60() {
  ClearPaperGraph();
  HidePointer();
  // The paper's frame stands around the graph alone; the table has the rest of the paper.
  gfx::SetFillStyle(gfx::SolidFill, kPaperColour);
  gfx::Bar(kGraphX1 + 1, kPaperY0 - 22, kPaperX1 + 25, kPaperY1 + 30);
  gfx::SetColor(kPaperText);
  gfx::Rectangle(kPaperX0, kPaperY0, kGraphX1, kPaperY1);
  const TimeAxis axis = View.valid ? TimeAxisFor() : TimeAxis{1.0, 0.2};
  DrawGrid(axis);
  if (View.valid) {
    const std::vector<Rt60Band>& bands = View.result.band;
    if (View.result.bands == Rt60Bands::Octave)
      for (size_t i = 0; i < bands.size(); ++i)
        if (i != View.band) DrawDecay(bands[i], BandColour(i), axis.span, false);
    DrawDecay(bands[View.band], BandColour(View.band), axis.span, true);
    DrawTable();
  }
  ShowPointer();
  StatusLine();
  PaperFileStrip(View.name);
}

// ---------------------------------------------------------------------------------------------
// Actions

// The analysis of the impulse in the view's bands, the chosen band kept where it still is.
void Analyse() {
  const double centre = View.valid ? View.result.band[View.band].centreHz : 1000.0;
  View.result = AnalyseRt60Impulse(View.impulse, View.settings.bands);
  View.valid = !View.result.band.empty();
  View.band = 0;
  for (size_t i = 0; i < View.result.band.size(); ++i)
    if (std::fabs(std::log(View.result.band[i].centreHz / centre)) <
        std::fabs(std::log(View.result.band[View.band].centreHz / centre)))
      View.band = i;
}

void Measure() {
  if (NoBoard) {
    ErrorBeep();
    return;
  }
  WavImpulse impulse;
  const MlsOutcome outcome = MeasureRt60Impulse(View.settings, impulse);
  if (outcome != MlsOutcome::Ok) {
    const char* line1;
    const char* line2;
    MlsOutcomeText(outcome, line1, line2);
    ShowWarning(line1, line2);
    return;
  }
  View.impulse = std::move(impulse);
  View.source = Rt60MethodName(View.settings.method);
  View.comment[0] = 0;
  View.name.clear();
  Analyse();
  DrawRt60();
}

void RateDialog() {
  float rate = View.settings.sampleRate;
  if (!PromptNumber("REVERBERATION TIME", "Rate [Hz] (6400 ... 51200):", rate, 6400.0f, 51200.0f))
    return;
  if (!Rt60RateAllowed(uint16_t(rate))) {
    ShowWarning("The MLS and the sweep play at", "6400, 12800, 25600 or 51200 Hz.");
    return;
  }
  View.settings.sampleRate = uint16_t(rate);
  StatusLine();
}

void ToggleThirds() {
  View.settings.bands = ThirdsButton.state ? Rt60Bands::Third : Rt60Bands::Octave;
  if (View.valid) Analyse();
  DrawRt60();
}

void ToggleSweep() {
  View.settings.method = SweepButton.state ? Rt60Method::Sweep : Rt60Method::Mls;
  StatusLine();
}

void About() {
  if (View.valid)
    EditComment(View.comment);
  else
    ErrorBeep();
}

void SaveWav() {
  if (!View.valid) {
    ErrorBeep();
    return;
  }
  std::string name = View.name;
  if (!PromptJobName("SAVE IMPULSE RESPONSE (WAV)", name)) return;
  const std::vector<uint8_t> bytes = EncodeWavImpulse(View.impulse, WavSampleFormat::Float32);
  if (bytes.empty()) {
    ShowWarning("The impulse response cannot be", "written as WAV by this build.");
    return;
  }
  if (SaveJobFile(name, ".WAV", bytes.data(), bytes.size())) View.name = name;
  PaperFileStrip(View.name);
}

void LoadWav() {
  std::string name = View.name;
  if (!PromptJobName("LOAD IMPULSE RESPONSE (WAV)", name)) return;
  WavImpulse impulse;
  const FileCheck check = ReadAndDecode(JobFile(name, ".WAV").c_str(), impulse, DecodeWavImpulse);
  if (!check) {
    ShowWarning((name + ".WAV is refused:").c_str(), check.reason.c_str());
    return;
  }
  View.impulse = std::move(impulse);
  View.source = "WAV";
  View.comment[0] = 0;
  View.name = name;
  Analyse();
  DrawRt60();
}

void ExportTable() {
  if (!View.valid) {
    ErrorBeep();
    return;
  }
  std::string name = View.name;
  if (!PromptJobName("EXPORT REVERBERATION TEXT", name)) return;
  const std::string text = Rt60Text(View.result, name.c_str(), View.comment);
  WriteJobFile(name, ".TXT", text.data(), text.size());
}

void MarkerBy(int step) {
  if (!View.valid) return;
  // A step of one moves one band; the long step moves three.
  const long to = long(View.band) + (step > 1 ? 3 : step < -1 ? -3 : step);
  View.band = size_t(std::clamp<long>(to, 0, long(View.result.band.size()) - 1));
  DrawRt60();
}

void ClickInTable(int x, int y) {
  if (!View.valid || x < kTableX) return;
  const int row = (y - kTableY) / kRowHeight - 1;
  if (row < 0 || row >= int(View.result.band.size())) return;
  View.band = size_t(row);
  DrawRt60();
}

const char* Name() {
  return View.name.c_str();
}
const char* Comment() {
  return View.comment;
}

void Enter() {
  ThirdsButton.state = View.settings.bands == Rt60Bands::Third ? 1 : 0;
  SweepButton.state = View.settings.method == Rt60Method::Sweep ? 1 : 0;
}

constexpr ScreenButton kButtons[] = {
    {kRateCode, RateDialog}, {kThirdsCode, ToggleThirds}, {kSweepCode, ToggleSweep},
    {kAboutCode, About},     {kGoCode, Measure},
};

const MeasurementScreen kScreen{.title = "VARO - REVERBERATION TIME",
                                .helpTopic = "RT60",
                                .kind = KindT60,
                                .controls = Rt60Controls,
                                .buttons = kButtons,
                                .enter = Enter,
                                .shown = DrawRt60,
                                .redraw = DrawRt60,
                                .levelShown = StatusLine,
                                .markerBy = MarkerBy,
                                .click = ClickInTable,
                                .files = {SaveWav, LoadWav, ExportTable},
                                .name = Name,
                                .comment = Comment,
                                .paperColour = kPaperColour,
                                .settingsSlot = kMlsModuleSettings,
                                .level = {&View.settings.levelDb, false}};

}  // namespace

void ReverberationModule() {
  RunMeasurementScreen(kScreen);
}
