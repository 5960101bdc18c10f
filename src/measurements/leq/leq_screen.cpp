// The sound level meter's screen: the time-weighted level as a bar, the run's Leq, Lmax, Lmin,
// Lpeak, L10, L50 and L90 and the elapsed time beside it, and the level's time history below.
// Go listens for the chosen time (or until a key), a row a second going to LEQLOG.CSV in the
// job folder. Alt+W steps the frequency weighting (A, C, Z), Alt+T the time weighting (Fast,
// Slow, Impulse), Alt+D the duration, Alt+U dBV or dB SPL; Up and Down move the levels.
#include <algorithm>
#include <cmath>
#include <string>

#include "board/sine_engine.h"
#include "dialogs/notices.h"
#include "measurements/leq/leq_file.h"
#include "measurements/measurement_entries.h"
#include "measurements/screen/panel_screen.h"
#include "measurements/screen/screen_graphs.h"
#include "modules/files/file_dialogs.h"
#include "modules/generator/generator_service.h"
#include "modules/generator/ranged_capture.h"
#include "modules/job_directory.h"
#include "platform/dos.h"
#include "platform/graphics.h"
#include "platform/key_words.h"
#include "state/setup_record.h"
#include "toolkit/event_loop.h"
#include "toolkit/mouse_keyboard.h"

namespace {

constexpr const char* kLogName = "LEQLOG.CSV";
// Go and DrawGraph test for a positive value, so the 0 needs no case of its own elsewhere.
constexpr double kDurations[] = {10, 60, 600, 0};  // seconds; 0 until a key
constexpr const char* kWeightingNames[] = {"A", "C", "Z"};
constexpr const char* kTimeNames[] = {"Fast", "Slow", "Impulse"};

char FileName[9] = "NONAME";
char ExportName[9] = "        ";

// Holds the settings for the next run as well as the last run's results; the keys change the
// settings in place.
LeqRecord Record;
// False until a run or a file has given results; until then the figures show -- and the bar and
// history stay empty.
bool Valid = false;
// The operator's choice of unit. Go turns it into mvPerPa, and Load sets it from the file's
// mvPerPa.
bool SplUnits = false;
int Duration = 0;  // index into kDurations
// The upper end of both the bar and the history axis, so the two move together.
double TopDb = 0.0;

// Layout inside the panel: the bar, the figures, the history.
constexpr int kBarTop = 16, kBarBottom = 40;
constexpr int kFiguresTop = 56;
constexpr int kHistoryTop = 150, kHistoryBottom = 360;
// Equals the 8 divisions of 10 dB that DrawBar and DrawHistory each write out; change the three
// together.
constexpr double kSpanDb = 80.0;

double MilliVoltsPerPascal() {
  // The sensitivity is the sound level in dB that gives 1 V. At 120 dB that is 20 Pa, so 1000 mV /
  // 20 Pa = 50 mV/Pa; 0 means no sensitivity is set.
  const double s = ModuleSettings[kSineModuleSettings].SensitivityA;
  return s > 0 ? 1e3 / (20e-6 * std::pow(10.0, s / 20)) : 0.0;
}

const char* Unit() {
  return SplUnits ? "dB SPL" : "dBV";
}

int LevelX(double db) {
  // Levels beyond the scale stop at its ends. With TopDb at 100 the scale starts at 20, and 60 dB
  // gives t = 0.5, the middle.
  const double t = std::clamp((db - (TopDb - kSpanDb)) / kSpanDb, 0.0, 1.0);
  return kAxisLeft + int(std::lrint(t * (kAxisRight - kAxisLeft)));
}

void DrawBar() {
  gfx::SetColor(kGridColour);
  gfx::Rectangle(kAxisLeft, kBarTop, kAxisRight, kBarBottom);
  gfx::SetTextJustify(gfx::CenterText, gfx::TopText);
  for (int d = 0; d <= 8; ++d) {
    const double db = TopDb - kSpanDb + 10 * d;
    const int x = LevelX(db);
    gfx::Line(x, kBarBottom, x, kBarBottom + 3);
    gfx::OutTextXY(x, kBarBottom + 5, FormatNumber(db, 0).c_str());
  }
  if (!Valid) return;
  gfx::SetFillStyle(gfx::SolidFill, kTraceColour);
  // The right edge never falls left of the bar's start, even for a level at or below the foot of
  // the scale.
  gfx::Bar(kAxisLeft + 1, kBarTop + 1, std::max(kAxisLeft + 1, LevelX(Record.result.level)),
           kBarBottom - 1);
  gfx::SetColor(kSecondTraceColour);
  const int peak = LevelX(Record.result.lmax);
  gfx::Line(peak, kBarTop + 1, peak, kBarBottom - 1);
}

void DrawFigures() {
  const SoundLevelResult& r = Record.result;
  // Indexed without a check: NextWeighting wraps at 3 and LoadLeqFile refuses values above 2.
  const std::string w = kWeightingNames[int(Record.settings.meter.frequency)];
  const std::pair<std::string, double> figures[] = {{"L" + w + "eq", r.leq},
                                                    {"L" + w + "max", r.lmax},
                                                    {"L" + w + "min", r.lmin},
                                                    {"L" + w + "peak", r.lpeak},
                                                    {"L10", r.l10},
                                                    {"L50", r.l50},
                                                    {"L90", r.l90},
                                                    {"Time s", r.elapsedSec}};
  gfx::SetTextJustify(gfx::LeftText, gfx::TopText);
  for (size_t i = 0; i < std::size(figures); ++i) {
    // Four figures to a row: index 5 is in column 1 of the second row, 128 right of the axis and
    // 36 below the first row.
    const int x = kAxisLeft + int(i % 4) * 128, y = kFiguresTop + int(i / 4) * 36;
    gfx::SetColor(kGridColour);
    gfx::OutTextXY(x, y, figures[i].first.c_str());
    gfx::SetColor(kTextColour);
    const std::string value = Valid ? FormatNumber(figures[i].second, 1) : "--";
    gfx::OutTextXY(x, y + 14, value.c_str());
  }
}

void DrawHistory() {
  const LevelAxis y{TopDb, 10.0, 8, kHistoryTop, kHistoryBottom};
  DrawLevelGrid(y, kAxisLeft, kAxisRight, Unit());
  gfx::SetColor(kGridColour);
  gfx::Line(kAxisLeft, kHistoryTop, kAxisLeft, kHistoryBottom);
  gfx::Line(kAxisRight, kHistoryTop, kAxisRight, kHistoryBottom);
  const std::vector<float>& h = Record.history;
  if (!Valid || h.empty()) return;
  // The whole run across the width; each column the loudest step in it.
  const size_t columns = size_t(kAxisRight - kAxisLeft - 1);
  gfx::SetColor(kTraceColour);
  for (size_t c = 0; c < columns; ++c) {
    // With 3000 steps on 500 columns, column 10 takes steps 60 to 65. When the steps are fewer
    // than the columns, from + 1 still gives each column one step to take the maximum of.
    const size_t from = c * h.size() / columns,
                 to = std::max(from + 1, (c + 1) * h.size() / columns);
    if (from >= h.size()) break;
    const float loudest =
        *std::max_element(h.begin() + long(from), h.begin() + long(std::min(to, h.size())));
    // A level off the scale runs along the edge of the grid and does not leave it.
    const int py = std::clamp(y.Y(loudest), kHistoryTop, kHistoryBottom);
    const int px = kAxisLeft + 1 + int(c);
    if (c == 0)
      gfx::MoveTo(px, py);
    else
      gfx::LineTo(px, py);
  }
  gfx::SetColor(kGridColour);
  gfx::SetTextJustify(gfx::RightText, gfx::TopText);
  gfx::OutTextXY(kAxisRight, kHistoryBottom + 4,
                 (FormatNumber(Record.result.elapsedSec, 1) + " s").c_str());
}

void DrawGraph() {
  gfx::SetColor(kTextColour);
  gfx::SetTextJustify(gfx::RightText, gfx::TopText);
  const double seconds = kDurations[Duration];
  const std::string setup = std::string(kWeightingNames[int(Record.settings.meter.frequency)]) +
                            "  " + kTimeNames[int(Record.settings.meter.time)] + "  " +
                            (seconds > 0 ? FormatNumber(seconds, 0) + " s" : "until a key") + "  " +
                            Unit();
  gfx::OutTextXY(kAxisRight, 0, setup.c_str());
  DrawBar();
  DrawFigures();
  DrawHistory();
}

std::string Status() {
  if (!Valid) return "Enter or Go: the sound level at input A; a key ends the run";
  return "Leq " + FormatNumber(Record.result.leq, 1) + " " + Unit() + " over " +
         FormatNumber(Record.result.elapsedSec, 1) + " s; the log is " + kLogName;
}

void WriteLog() {
  // Without a job folder the run goes on and no log is written.
  if (!EnsureJobFolder()) return;
  // The text is built from the whole result each time, so the log on disk keeps up with a run
  // still in progress.
  const std::string csv = LeqLogCsv(Record.result);
  dos::WriteFile(JobFilePath(kLogName).c_str(), csv.data(), uint32_t(csv.size()));
}

// Declared ahead because Go redraws the panel while the panel's own table holds Go.
const PanelScreen& Panel();

bool Go() {
  // Fixed before the meter is built, as MakeBoardMeter takes its reference and microphone
  // correction from these settings.
  Record.settings.mvPerPa = SplUnits ? MilliVoltsPerPascal() : 0.0;
  SoundLevelMeter meter = MakeBoardMeter(Record.settings);
  std::vector<int16_t> codes;
  std::vector<double> units;
  // Finds the input range and delivers the first block, which the loop uses before it captures
  // another.
  CaptureInRange(kLeqBlockFrames, 0, false, codes);
  const double seconds = kDurations[Duration];
  // Cleared for the length of the loop, where InputPending is what lets a key end the run, and set
  // again after it.
  toolkit::InputCheckOff = false;
  bool first = true;
  // The test stands at the end, so at least one block is measured. For 10 s the loop goes on while
  // the elapsed time is below 9.5 s, one block being half a second at 51200 Hz; a key ends it
  // after the block under way.
  do {
    if (!first) CaptureChannel(kLeqBlockFrames, 0, false, codes);
    first = false;
    // Converted block by block with the sensitivity fixed at the start of the run.
    CodesToUnits(codes, Record.settings.mvPerPa, units);
    meter.Add(units.data(), units.size());
    Record.result = meter.Result();
    Record.history = meter.History();
    // Sets the scale only before there are results and during the first second, after which Up and
    // Down hold. An lmax of 71.2 plus 6 gives 77.2, rounded up to 80.
    if (!Valid || Record.result.elapsedSec <= 1.0)
      TopDb = 10 * std::ceil((Record.result.lmax + 6) / 10);
    Valid = Record.result.elapsedSec > 0;
    WriteLog();
    // Redrawn from inside the loop because the frame does not get control back until the run ends.
    RedrawPanel(Panel());
  } while ((seconds <= 0 ||
            Record.result.elapsedSec + 1e-9 < seconds - kLeqBlockFrames / double(SineSampleRate)) &&
           !toolkit::InputPending());
  toolkit::InputCheckOff = true;
  // Brings in the samples still held back by the meter, so the result, history and log are taken
  // once more.
  meter.Flush();
  Record.result = meter.Result();
  Record.history = meter.History();
  WriteLog();
  return true;
}

void NextWeighting() {
  Record.settings.meter.frequency =
      FrequencyWeighting((int(Record.settings.meter.frequency) + 1) % 3);
}
void NextTime() {
  Record.settings.meter.time = TimeWeighting((int(Record.settings.meter.time) + 1) % 3);
}
void NextDuration() {
  // Wraps by the table's size, so a duration can be added to kDurations alone.
  Duration = (Duration + 1) % int(std::size(kDurations));
}
void OtherUnit() {
  // Without a sensitivity there is nothing to turn volts into pascals, so the switch is refused
  // with a beep.
  if (MilliVoltsPerPascal() <= 0) {
    toolkit::ErrorBeep();
    return;
  }
  SplUnits = !SplUnits;
}
void LevelsUp() {
  // One division of the grid; a redraw shows the same results against the shifted scale.
  TopDb += 10.0;
}
void LevelsDown() {
  TopDb -= 10.0;
}

constexpr ScreenKey kKeys[] = {
    {platform::AltKey('W'), NextWeighting},
    {platform::AltKey('T'), NextTime},
    {platform::AltKey('D'), NextDuration},
    {platform::AltKey('U'), OtherUnit},
    {platform::ScanKey(platform::kScanUp), LevelsUp},
    {platform::ScanKey(platform::kScanDown), LevelsDown},
};

bool IsValid() {
  return Valid;
}
bool Save(const char* path) {
  return SaveLeqFile(path, Record);
}
bool Load(const char* path, std::string& why) {
  // A refused file leaves Record, the unit and the scale as they were.
  if (!LoadLeqFile(path, Record, why)) return false;
  SplUnits = Record.settings.mvPerPa > 0;
  // The same rule as in Go, and it holds below zero: an lmax of -20.5 gives -14.5, rounded up to
  // -10.
  TopDb = 10 * std::ceil((Record.result.lmax + 6) / 10);
  Valid = true;
  return true;
}
std::string Export() {
  return LeqText(Record);
}

const PanelScreen& Panel() {
  // Built on the first call and shared by later ones, so Go redraws the very panel that the screen
  // shows.
  static const PanelScreen panel{DrawGraph,
                                 Status,
                                 Go,
                                 nullptr,
                                 {"LEQ", "TXT", FileName, ExportName, IsValid, Save, Load, Export}};
  return panel;
}

}  // namespace

void LeqModule() {
  // Built once; the settings, results and scale live at file level and so last from one visit to
  // the next.
  static const MeasurementScreen screen =
      PanelMeasurementScreen("VARO - SOUND LEVEL METER", "LEQ", KindLeq, kKeys, Panel());
  RunMeasurementScreen(screen);
}
