// The RTA's screen: a bar a band on a log frequency axis, the peak held above each bar, and the
// reference's tolerance when one is loaded; each run is scored against it. Alt+B steps the
// bands (1/1 to 1/24 octave), Alt+A the averages, Alt+E linear or exponential averaging, Alt+K
// the peak hold, Alt+N the source (the generator's pink noise or the field as it is), Alt+U
// dBV or dB SPL, Alt+R keeps the spectrum as the job's reference, Alt+L loads it; Up and Down
// move the levels.
#include "measurements/rta/rta_screen.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "dialogs/notices.h"
#include "measurements/measurement_entries.h"
#include "measurements/rta/rta_file.h"
#include "measurements/rta/rta_score.h"
#include "measurements/screen/panel_screen.h"
#include "measurements/screen/screen_graphs.h"
#include "modules/files/file_dialogs.h"
#include "modules/job_directory.h"
#include "platform/dos.h"
#include "platform/graphics.h"
#include "platform/key_words.h"
#include "state/setup_record.h"
#include "toolkit/event_loop.h"
#include "toolkit/mouse_keyboard.h"

namespace {

constexpr const char* kReferenceName = "RTAREF.TXT";
// Used for both limits when KeepReference makes a reference, the lower one with its sign turned.
constexpr double kReferenceTolerance = 3.0;  // dB either side of a kept reference
constexpr int kFractions[] = {1, 3, 6, 12, 24};

char FileName[9] = "NONAME";
char ExportName[9] = "        ";

RtaRun Run;
// The unit for the next run: Go turns it into Run.mvPerPa, and Load sets it from the file.
bool SplUnits = false;
bool PeakShown = true;
RtaSpectrum Spectrum;
bool Valid = false;
RtaReference Reference;
bool ReferenceLoaded = false;
RtaScore Score;
// Score holds a usable result only while this is true; the graph and the status line test it
// before reading Score.
bool Scored = false;
double TopDb = 0.0;

// The microphone's mV/Pa from the sine module's input settings (kept as dB SPL per volt).
double MilliVoltsPerPascal() {
  const double s = ModuleSettings[kSineModuleSettings].SensitivityA;
  // At s dB SPL per volt, 1 V stands for 20e-6 * 10^(s/20) Pa, and 1000 mV over that is the
  // sensitivity. With s = 94 that is about 1.002 Pa, so about 998 mV/Pa. A sensitivity of zero or
  // less gives 0, which OtherUnit takes as none set.
  return s > 0 ? 1e3 / (20e-6 * std::pow(10.0, s / 20)) : 0.0;
}

LogFrequencyAxis XAxis() {
  return {20.0, 20000.0, kAxisLeft, kAxisRight};
}
LevelAxis YAxis() {
  return {TopDb, 10.0, 9, kAxisTop, kAxisBottom};
}

// Nominal centres, because a reference text names its bands by them; entry b belongs to
// Spectrum.level[b].
std::vector<double> Centres() {
  std::vector<double> c;
  for (const OctaveBand& b : Spectrum.bands) c.push_back(b.nominal);
  return c;
}

std::string SetupText() {
  return "1/" + std::to_string(Run.analysis.fraction) + " oct  avg " +
         std::to_string(Run.analysis.averages) +
         (Run.analysis.averaging == RtaAveraging::Linear ? " lin" : " exp") +
         (Run.generator ? "  pink" : "  field") + (PeakShown ? "  peak" : "");
}

void DrawBands(const LogFrequencyAxis& x, const LevelAxis& y) {
  for (size_t b = 0; b < Spectrum.bands.size(); ++b) {
    const OctaveBand& band = Spectrum.bands[b];
    // The bar stays one pixel inside the axis lines, and the pixel taken off the right edge leaves
    // a gap to the next band.
    const int x0 = std::max(x.X(band.lower), kAxisLeft + 1);
    const int x1 = std::min(x.X(band.upper) - 1, kAxisRight - 1);
    // A level above the axis fills the bar to the top; one at or below the bottom draws no bar.
    const int top = std::clamp(y.Y(Spectrum.level[b]), kAxisTop, kAxisBottom);
    if (x1 >= x0 && top < kAxisBottom) {
      gfx::SetFillStyle(gfx::SolidFill, kTraceColour);
      gfx::Bar(x0, top, x1, kAxisBottom - 1);
    }
    if (PeakShown) {
      const int peak = std::clamp(y.Y(Spectrum.peak[b]), kAxisTop, kAxisBottom);
      gfx::SetColor(kSecondTraceColour);
      // Where a band is narrower than a pixel x1 can fall left of x0; the peak is then still drawn
      // as a dot.
      gfx::Line(x0, peak, std::max(x0, x1), peak);
    }
  }
}

void DrawReference(const LogFrequencyAxis& x, const LevelAxis& y) {
  gfx::SetColor(kOverlayColour);
  for (const RtaReferenceBand& r : Reference.bands) {
    // The offset was taken off the run for scoring, but the bars show the run unmoved, so the
    // limits move up by it instead. With a reference of 80 dB, an offset of 5 and an upper
    // tolerance of 3, the line is drawn at 88.
    const double offset = Score.offset;
    // Half a band as a frequency factor: for 1/3 octave the sixth root of the octave ratio, about
    // 1.12. It follows the run's fraction, since the reference holds centres only.
    const double half = std::pow(kOctaveRatio, 1.0 / (2 * Run.analysis.fraction));
    const int x0 = std::max(x.X(r.centre / half), kAxisLeft);
    const int x1 = std::min(x.X(r.centre * half), kAxisRight);
    for (double limit : {r.level + offset + r.upper, r.level + offset + r.lower}) {
      const int py = y.Y(limit);
      // A limit off the axis is left out; held at the edge it would pass for a real level.
      if (py > kAxisTop && py < kAxisBottom && x1 > x0) gfx::Line(x0, py, x1, py);
    }
  }
}

void DrawGraph() {
  const LogFrequencyAxis x = XAxis();
  const LevelAxis y = YAxis();
  // Later drawing covers earlier, so the grid comes first, then the bars, and the limits last to
  // stay visible across the bars.
  DrawFrequencyGrid(x, kAxisTop, kAxisBottom);
  DrawLevelGrid(y, kAxisLeft, kAxisRight, SplUnits ? "dB SPL" : "dBV");
  gfx::SetColor(kTextColour);
  gfx::SetTextJustify(gfx::RightText, gfx::TopText);
  gfx::OutTextXY(kAxisRight, 2, SetupText().c_str());
  if (Valid) DrawBands(x, y);
  // A reference of other bands than those on screen has nothing to draw against.
  if (Scored) DrawReference(x, y);
}

std::string Status() {
  if (!Valid) return "Enter or Go: pink noise from the generator, bands of input A";
  std::string s = std::to_string(Spectrum.blocks) + " blocks";
  // Picks the band within 1 % of 1 kHz. Even 1/24 octave centres lie about 3 % apart, so no second
  // band can match; when none is that close nothing is added.
  for (size_t b = 0; b < Spectrum.bands.size(); ++b)
    if (std::fabs(Spectrum.bands[b].exact / 1000 - 1) < 0.01)
      s += "  1 kHz " + FormatNumber(Spectrum.level[b], 1) + (Spectrum.spl ? " dB SPL" : " dBV");
  // The worst margin is signed: +0.4 means that even the tightest band is 0.4 dB inside its
  // tolerance, -1.2 that one is 1.2 dB outside.
  if (Scored)
    s += std::string(Score.pass ? "  PASS" : "  FAIL") + ", worst " +
         FormatNumber(Score.worstCentre, 0) + " Hz " + (Score.worstMargin >= 0 ? "+" : "") +
         FormatNumber(Score.worstMargin, 1) + " dB";
  else if (ReferenceLoaded)
    s += "  no band of the reference";
  return s;
}

// Has to run after each change of Reference, ReferenceLoaded or Spectrum, or the limits and the
// verdict would belong to older data. A reference that shares no band with the run leaves Scored
// false, which Status reports in words.
void ScoreRun() {
  Scored = ReferenceLoaded && Valid;
  if (Scored) Score = ScoreRta(Reference, Centres(), Spectrum.level);
  Scored = Scored && Score.judged > 0;
}

// Declared ahead because Go redraws through the panel, and the panel in turn holds Go.
const PanelScreen& Panel();

// The top of the graph 10 dB steps above the loudest band.
void TopOverLoudest() {
  double loudest = -200;
  // The held peaks are searched, not the levels, so the peak lines fit on the graph too.
  for (double level : Spectrum.peak) loudest = std::max(loudest, level);
  // The added 1 dB keeps some headroom: a peak of 9.5 gives 20 rather than 10, and -12.3 gives
  // -10.
  TopDb = 10.0 * std::ceil((loudest + 1.0) / 10.0);
}

bool Go() {
  // Set before the session is made from Run, so that the session starts with the chosen unit.
  Run.mvPerPa = SplUnits ? MilliVoltsPerPascal() : 0.0;
  RtaSession session(Run);
  // Taken before the loop sets Valid. Only a run with no spectrum before it fits the axis, so
  // levels moved with Up and Down survive a repeated run.
  const bool fresh = !Valid;
  // Linear averages end after N blocks; an exponential one runs until a key or a click.
  toolkit::InputCheckOff = false;
  do {
    session.Step();
    Spectrum = session.Spectrum();
    Valid = true;
    // Scored, and on the first block fitted to the axis, before the redraw, which reads both Score
    // and TopDb.
    ScoreRun();
    if (fresh && Spectrum.blocks == 1) TopOverLoudest();
    RedrawPanel(Panel());
  } while (Run.analysis.averaging == RtaAveraging::Linear ? !session.Analyzer().Done()
                                                          : !toolkit::InputPending());
  // Set again once the loop is over; it was cleared because InputPending answers no while it is
  // set, and an exponential run would then not end.
  toolkit::InputCheckOff = true;
  return true;
}

void NextFraction() {
  const int* at = std::find(std::begin(kFractions), std::end(kFractions), Run.analysis.fraction);
  Run.analysis.fraction = (at + 1 >= std::end(kFractions)) ? kFractions[0] : at[1];
  // The bands on screen belong to the old fraction, so they are dropped, and the next run fits the
  // axis afresh.
  Valid = Scored = false;
}
// Doubles from 1 to 64, then starts again at 1.
void NextAverages() {
  Run.analysis.averages = Run.analysis.averages >= 64 ? 1 : Run.analysis.averages * 2;
}
void OtherAveraging() {
  Run.analysis.averaging = Run.analysis.averaging == RtaAveraging::Linear
                               ? RtaAveraging::Exponential
                               : RtaAveraging::Linear;
}
void OtherPeak() {
  PeakShown = !PeakShown;
}
void OtherSource() {
  Run.generator = !Run.generator;
}
void OtherUnit() {
  // With no microphone sensitivity there is no dB SPL to change to, so the key only beeps.
  if (MilliVoltsPerPascal() <= 0) {
    toolkit::ErrorBeep();
    return;
  }
  SplUnits = !SplUnits;
}
void LevelsUp() {
  // Raising the top moves the bars down. Steps of 10 keep TopDb a multiple of 10, as
  // TopOverLoudest leaves it.
  TopDb += 10.0;
}
void LevelsDown() {
  TopDb -= 10.0;
}

void KeepReference() {
  if (!Valid || !EnsureJobFolder()) {
    toolkit::ErrorBeep();
    return;
  }
  const std::string path = JobFilePath(kReferenceName);
  if (!MayWriteFile(path, kReferenceName)) return;
  const std::string text =
      RtaReferenceText(Centres(), Spectrum.level, kReferenceTolerance, -kReferenceTolerance, false);
  // A refused write returns before Reference is touched, so a reference loaded earlier stays in
  // use.
  if (!dos::WriteFile(path.c_str(), text.data(), uint32_t(text.size()))) {
    ShowWarning("Cannot save RTAREF.TXT", "the disk refused the file");
    return;
  }
  std::string problem;
  // Parsed back from the text just written, so the reference in use is the one a later load of the
  // file gives.
  Reference = ParseRtaReference(text, problem);
  ReferenceLoaded = problem.empty();
  ScoreRun();
}

void LoadReference() {
  std::vector<uint8_t> bytes;
  // Stands as the message when the file cannot be read; otherwise the parser replaces it, with ""
  // for a usable text.
  std::string problem = "cannot be read";
  if (dos::ReadFile(JobFilePath(kReferenceName).c_str(), bytes))
    Reference = ParseRtaReference(std::string(bytes.begin(), bytes.end()), problem);
  // A failed load also ends the use of the earlier reference, and the ScoreRun below then takes
  // its limits off the screen.
  ReferenceLoaded = problem.empty();
  if (!ReferenceLoaded) ShowWarning("Cannot load RTAREF.TXT", ("It " + problem).c_str());
  ScoreRun();
}

constexpr ScreenKey kKeys[] = {
    {platform::AltKey('B'), NextFraction},
    {platform::AltKey('A'), NextAverages},
    {platform::AltKey('E'), OtherAveraging},
    {platform::AltKey('K'), OtherPeak},
    {platform::AltKey('N'), OtherSource},
    {platform::AltKey('U'), OtherUnit},
    {platform::AltKey('R'), KeepReference},
    {platform::AltKey('L'), LoadReference},
    {platform::ScanKey(platform::kScanUp), LevelsUp},
    {platform::ScanKey(platform::kScanDown), LevelsDown},
};

bool IsValid() {
  return Valid;
}
bool Save(const char* path) {
  return SaveRtaFile(path, Run, Spectrum);
}
bool Load(const char* path, std::string& why) {
  if (!LoadRtaFile(path, Run, Spectrum, why)) return false;
  // The axis title follows SplUnits, so it has to take the unit of the loaded levels.
  SplUnits = Spectrum.spl;
  Valid = true;
  ScoreRun();
  return true;
}
std::string Export() {
  return RtaText(Spectrum);
}

const PanelScreen& Panel() {
  // Built on the first call and kept, so Go and the window work with the same panel.
  static const PanelScreen panel{DrawGraph,
                                 Status,
                                 Go,
                                 nullptr,
                                 {"RTA", "TXT", FileName, ExportName, IsValid, Save, Load, Export}};
  return panel;
}

}  // namespace

void RtaWindow() {
  static const MeasurementScreen screen =
      PanelMeasurementScreen("VARO - RTA ANALYZER", "RTA", KindRta, kKeys, Panel());
  RunMeasurementScreen(screen);
}

// Opens the same screen with whatever fraction is set; it does not select 1/3 octave itself.
void ThirdOctaveModule() {
  RtaWindow();
}
