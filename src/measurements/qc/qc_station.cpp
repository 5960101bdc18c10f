#include "measurements/qc/qc_station.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "board/sine_engine.h"
#include "dialogs/notices.h"
#include "impedance/curve_files.h"
#include "impedance/display_state.h"
#include "impedance/impedance_graph.h"
#include "impedance/impedance_settings.h"
#include "impedance/line_hooks.h"
#include "impedance/scratch_curve_file.h"
#include "machine/clock.h"
#include "measurements/qc/qc_job.h"
#include "measurements/qc/qc_learn.h"
#include "measurements/qc/qc_line.h"
#include "measurements/qc/qc_stats_screen.h"
#include "measurements/qc/qc_text.h"
#include "modules/help/help_topic.h"
#include "platform/graphics.h"
#include "platform/key_words.h"
#include "state/run_state.h"
#include "state/setup_record.h"
#include "toolkit/toolkit.h"

using namespace toolkit;

namespace {

constexpr uint16_t kKeyEndWord = 0x4F00;
constexpr const char* kSummaryTitle = "QUALITY CONTROL SUMMARY";
constexpr const char* kLineTitle = "QUALITY CONTROL";
constexpr double kLearnSigmas = 3.0;  // the learn mode's limits, in standard deviations
constexpr int kDefaultGoldenUnits = 10;

uint64_t NextUnitDueUs = 0;
bool LineWindowShown = false;  // the line station's own window is on the screen

ControlRecord QcControls[] = {EndOfControls()};
WindowRecord QcWindow{0, 0, 479, 639, "VARO - QUALITY CONTROL", 0, QcControls, 0, 0, 0, 0, 0,
                      0, 0, 0,   0};

// The result panel above the graph: the verdict in the job's words and the unit's figures.
void DrawResultPanel() {
  const QcLine& line = TheQcLine;
  const QcUnitResult& r = line.last;
  HidePointer();
  gfx::SetViewPort(0, 0, 639, 479, true);
  gfx::SetFillStyle(gfx::SolidFill, 7);
  gfx::Bar(20, 22, 619, 47);
  gfx::SetTextStyle(gfx::DefaultFont, gfx::HorizDir, 1);
  gfx::SetTextJustify(gfx::LeftText, gfx::CenterText);
  char text[160];
  if (line.last.counter == 0) {
    gfx::SetColor(0);
    gfx::OutTextXY(28, 34, "WAITING FOR THE FIRST UNIT");
  } else {
    // The curve's colour for a good unit, red (in the palettes that have it) for a bad one.
    // A unit the line could not record gets no verdict, in the bad unit's colours.
    const bool good = r.pass && r.recorded;
    gfx::SetFillStyle(gfx::SolidFill, good ? 2 : 10);
    gfx::Bar(24, 25, 184, 44);
    gfx::SetColor(good ? 0 : 15);
    gfx::SetTextJustify(gfx::CenterText, gfx::CenterText);
    const std::string& verdict = r.pass ? line.job.messageOnGood : line.job.messageOnBad;
    gfx::OutTextXY(104, 35, r.recorded ? verdict.c_str() : "NOT RECORDED");
    gfx::SetTextJustify(gfx::LeftText, gfx::CenterText);
    gfx::SetColor(0);
    std::snprintf(text, sizeof text, "UNIT %u   Re=%.2f   WORST: %s %.1f %%", r.counter, r.re,
                  r.worstWhere.empty() ? "-" : r.worstWhere.c_str(), r.worstMargin);
    gfx::OutTextXY(194, 30, text);
    std::snprintf(text, sizeof text, "UNITS %d  PASSED %d  FAILED %d%s%.20s", line.units,
                  line.passed, line.failed, line.job.typedSerials ? "   SN " : "",
                  line.job.typedSerials ? r.serial.c_str() : "");
    gfx::OutTextXY(194, 41, text);
  }
  ShowPointer();
}

void DrawLineScreen() {
  DrawImpedanceFrame();
  // Before the first unit the current curve is the reference, between its limits.
  BuildCurvePolyline();
  DrawImpedanceCurves();
  DrawResultPanel();
  // The status line takes the name without its extension, as for any curve.
  char name[9];
  std::snprintf(name, sizeof name, "%.8s", TheQcLine.last.savedAs.c_str());
  ShowStatusLine(name[0] != 0 ? name : "NONAME", TheQcLine.job.referenceFile.c_str());
}

// A unit the line could not record stops it for good: the notice says which unit and what is
// missing, and the panel does not give that unit a verdict.
void SayNotRecorded() {
  const std::string& why = TheQcLine.stopped;
  std::fprintf(stderr, "qc: %s; the line stops\n", why.c_str());
  MessageBox(kBoxOk | kBoxDefaultOk, kLineTitle, "The line stopped:", why.substr(0, 60).c_str(),
             true, -1, -1);
}

// The line has stopped for good (QcPoll starts no unit); the station keeps the last unit on the
// screen until the operator leaves.
void SayNoUnitLeft() {
  std::fprintf(stderr, "qc: %s; the line stops\n", QcNoUnitLeftText().c_str());
  const std::string text = "The line stopped: " + QcNoUnitLeftText() + ".";
  MessageBox(kBoxOk | kBoxDefaultOk, kLineTitle, text.c_str(), "Space leaves with the summary.",
             true, -1, -1);
}

// The unit's sweep stopped early: the line stops as for a used-up batch, with the cause.
void SaySweepStopped() {
  const SweepSignalReport* stop = SweepStopReport();
  const char* cause = stop != nullptr ? stop->cause : "";
  std::fprintf(stderr, "qc: %s: %s; the line stops\n", QcSweepStopText().c_str(), cause);
  const std::string text = "The line stopped: " + QcSweepStopText() + ".";
  MessageBox(kBoxOk | kBoxDefaultOk, kLineTitle, text.c_str(), cause, true, -1, -1);
}

// Why the line stopped by itself, for the summary; "" when the operator ended it.
std::string LineStopText() {
  if (TheQcLine.noUnitLeft) return "The line stopped: " + QcNoUnitLeftText();
  if (TheQcLine.sweepStopped) return "The line stopped: " + QcSweepStopText();
  if (!TheQcLine.stopped.empty()) return "The line stopped: " + TheQcLine.stopped;
  return "";
}

// The next unit's serial number as the operator or a barcode scanner types it, Enter after it;
// Enter alone takes the counter, Esc gives none and stops the line.
std::optional<std::string> AskLine(const char* question) {
  char answer[25];
  std::memset(answer, ' ', sizeof answer - 1);
  answer[sizeof answer - 1] = '\0';
  const bool held = ImpedanceQc.hold;
  ImpedanceQc.hold = true;
  const int16_t code = MessageBox(kBoxPrompt | kBoxOk | kBoxCancel | kBoxDefaultOk, kLineTitle,
                                  question, answer, true, -1, -1);
  ImpedanceQc.hold = held;
  if (code != kOkCode) return std::nullopt;
  std::string text(answer);
  text.erase(text.find_last_not_of(' ') + 1);
  text.erase(0, std::min(text.size(), text.find_first_not_of(' ')));
  return text;
}

std::optional<std::string> AskSerial() {
  return AskLine("SERIAL NUMBER OF THE NEXT UNIT");
}

std::string JobFileName() {
  if (LaunchMode && LaunchKind == KindQualityControl && LaunchFile[0] != 0)
    return std::string("DATA\\") + LaunchJob + "\\" + LaunchFile;
  const std::string job(reinterpret_cast<const char*>(Setup.JobName + 1), Setup.JobName[0]);
  return "DATA\\" + job + "\\QC.STP";
}

}  // namespace

void QcStart(int16_t value) {
  if (value != 0) return;
  const QcUnitResult r = TestNextUnit(CurvePtr);
  if (TheQcLine.noUnitLeft) {
    SayNoUnitLeft();
    return;
  }
  if (TheQcLine.sweepStopped) {
    SaySweepStopped();
    return;
  }
  if (!TheQcLine.stopped.empty() && r.counter == 0) {
    SayNotRecorded();  // the counter itself could not be taken: nothing was measured
    return;
  }
  CurveValid = true;
  NextUnitDueUs = machine::TheClock().NowUs() + uint64_t(TheQcLine.job.delayMs) * 1000u;
  ImpedanceQc.autoSave = false;  // the sequencer saved the unit's curve itself
  if (LineWindowShown) {
    DrawLineScreen();
  } else {
    // On the impedance window, which draws its own frame and status line.
    DrawImpedanceFrame();
    BuildCurvePolyline();
    DrawImpedanceCurves();
  }
  if (!TheQcLine.stopped.empty()) SayNotRecorded();
}

void QcAutoSave() {
  // The saved file is the unit's; the next unit gets the next name.
  NameNextUnitFile();
}

bool QcPoll() {
  return !ImpedanceQc.hold && !ImpedanceQc.sequenceAbort && !TheQcLine.noUnitLeft &&
         !TheQcLine.sweepStopped && TheQcLine.stopped.empty() &&
         machine::TheClock().NowUs() >= NextUnitDueUs;
}

void QcIdle() {
  if (QcPoll()) QcStart(0);
}

namespace {

// The last unit on the impedance screen, between its limits, with the marker and the exports;
// the line holds meanwhile, and Space or Esc there come back here. True when End there ended
// the line.
bool ShowLastUnit(void (*showUnit)()) {
  SetIdleHook(nullptr);
  LineWindowShown = false;
  ImpedanceQc.hold = true;
  ImpedanceQc.start = ImpedanceQc.autoSave = ImpedanceQc.waitAndLeave = false;
  // The screen takes its curve and polylines from the files it keeps them in.
  BuildCurvePolyline();
  std::snprintf(CurveName, sizeof CurveName, "%.8s", TheQcLine.last.savedAs.c_str());
  if (CurveName[0] == 0) std::snprintf(CurveName, sizeof CurveName, "NONAME");
  // The program's own files, kept without a word when the disk refuses them: the screen then
  // shows what they held before.
  SaveScratchCurve(kImpedanceScratchName, CurvePtr);
  static_cast<void>(WriteDisplayState());
  showUnit();
  ImpedanceQc.hold = false;
  QcMode = true;
  QcShowFsQts = true;
  if (ImpedanceQc.sequenceAbort) return true;
  ShowWindow(QcWindow);
  LineWindowShown = true;
  DrawLineScreen();
  SetIdleHook(QcIdle);
  return false;
}

// The line on the job, the graph's limit curves from it.
void StartLineOn(const QcJob& job) {
  StartQcLine(job);
  if (job.typedSerials) TheQcLine.nextSerial = AskSerial;
  QcMode = true;
  QcShowFsQts = true;
  QcReferenceFile = QcFolderFile(job.directory, job.referenceFile);
  QcTolerances = TheQcLine.job.tolerances.data();
  QcLastRow = static_cast<int16_t>(TheQcLine.job.tolerances.size()) - 1;
  QcAbsoluteLimits = job.absoluteLimits;
  ResetOverlays();
  ApplyImpedanceSettings();
  BuildLimitCurves();
  QcServices = {QcStart, QcPoll, QcIdle, QcAutoSave};
}

// The number of golden units the operator types (2 or more), 0 on Esc, -1 for anything else.
int AskGoldenUnits() {
  const std::optional<std::string> text = AskLine("GOLDEN UNITS TO LEARN FROM (ENTER: 10)");
  long n = 0;
  if (!text) return 0;
  if (text->empty()) return kDefaultGoldenUnits;
  return qc::ParseWhole(*text, n) && n > 1 && n < 10000 ? int(n) : -1;
}

// F4, the learn mode: the golden units the operator puts on the line one after another give the
// job's reference curve, its tolerance table and its Fs and Qts windows (at kLearnSigmas
// standard deviations); the line starts again on what it learnt. The line is held meanwhile.
void LearnAtStation() {
  SetIdleHook(nullptr);
  const bool held = ImpedanceQc.hold;
  ImpedanceQc.hold = true;
  const int units = AskGoldenUnits();
  std::string problem = units < 0    ? "the number of golden units is a whole number, 2 or more"
                        : units == 0 ? ""
                                     : LearnQcJob(TheQcLine.job, units, kLearnSigmas, CurvePtr);
  QcJob learnt;
  if (units > 0 && problem.empty()) {
    const std::vector<std::string> problems = LoadQcJob(JobFileName().c_str(), learnt);
    if (!problems.empty()) problem = problems.front();
  }
  if (!problem.empty()) {
    std::fprintf(stderr, "qc: %s; nothing learnt\n", problem.c_str());
    ShowWarning("Nothing learnt:", problem.substr(0, 60).c_str());
  } else if (units > 0) {
    StartLineOn(learnt);
    char line1[64], line2[64];
    std::snprintf(line1, sizeof line1, "Learnt from %d golden units:", units);
    std::snprintf(line2, sizeof line2, "Fs %.2f to %.2f Hz, Qts %.3f to %.3f", learnt.fsLower,
                  learnt.fsUpper, learnt.qLower, learnt.qUpper);
    std::fprintf(stderr, "qc: %s %s\n", line1, line2);
    MessageBox(kBoxOk | kBoxDefaultOk, kLineTitle, line1, line2, true, -1, -1);
  }
  ImpedanceQc.hold = held;
  ShowWindow(QcWindow);
  DrawLineScreen();
  SetIdleHook(QcIdle);
}

// The statistics of the job's units so far, the line held meanwhile.
void ShowStatistics() {
  SetIdleHook(nullptr);
  const bool held = ImpedanceQc.hold;
  ImpedanceQc.hold = true;
  std::vector<QcUnitRecord> units;
  std::string problem;
  if (TheQcLine.results && TheQcLine.results->Units(QcJobName(TheQcLine.job), units, problem)) {
    ShowQcStatistics(TheQcLine.job, units);
  } else {
    std::fprintf(stderr, "qc: %s\n", problem.c_str());
    ShowWarning("The results database cannot be read:", problem.substr(0, 60).c_str());
  }
  ImpedanceQc.hold = held;
  ShowWindow(QcWindow);
  DrawLineScreen();
  SetIdleHook(QcIdle);
}

}  // namespace

void QualityControlModule(void (*showUnit)()) {
  QcJob job;
  const std::string name = JobFileName();
  std::vector<std::string> problems = LoadQcJob(name.c_str(), job);
  if (!problems.empty()) {
    for (const std::string& p : problems) std::fprintf(stderr, "qc: %s\n", p.c_str());
    // The first problem on the screen, every one of them on the diagnostic output.
    ShowWarningText(problems.front());
    return;
  }
  if (!job.notUsed.empty()) {
    std::string list;
    for (const std::string& k : job.notUsed) list += (list.empty() ? "" : " ") + k;
    std::fprintf(stderr, "qc: %s: not used here (no such test in this system): %s\n", name.c_str(),
                 list.c_str());
    ShowWarningText("NOT USED: " + list);
  }
  StartLineOn(job);
  ImpedanceQc.hold = false;
  NextUnitDueUs = 0;
  ShowWindow(QcWindow);
  LineWindowShown = true;
  DrawLineScreen();
  SetIdleHook(QcIdle);
  bool leave = false;
  while (!leave) {
    EventStep(QcWindow);
    if (QcWindow.resultKind == KeyPress) {
      const uint16_t key = static_cast<uint16_t>(QcWindow.resultCode);
      if (key == kKeyEndWord) {
        ImpedanceQc.sequenceAbort = true;
        leave = true;
      } else if (key == platform::kKeySpace || key == platform::kKeyEsc) {
        leave = true;
      } else if (key == platform::kKeyF2 && TheQcLine.units > 0) {
        leave = ShowLastUnit(showUnit);
      } else if (key == platform::kKeyF3) {
        ShowStatistics();
      } else if (key == platform::kKeyF4) {
        LearnAtStation();
      } else if (key == platform::kKeyCtrlF1) {
        HelpTopic("QC");
      } else if (key == platform::kKeyF9) {
        // Hold and resume the line, for the operator who takes a unit off by hand.
        ImpedanceQc.hold = !ImpedanceQc.hold;
      }
    }
    FinishEventStep(QcWindow);
  }
  SetIdleHook(nullptr);
  LineWindowShown = false;
  QcMode = false;
  QcShowFsQts = false;
  ShowQcSummary();
}

void ShowQcSummary() {
  std::fprintf(stderr, "qc: %s\n", QcSummary().c_str());
  const std::string summary = QcSummary();
  const std::string stopped = LineStopText();
  MessageBox(kBoxOk | kBoxDefaultOk, kSummaryTitle, summary.c_str(), stopped.c_str(), true, -1, -1);
}
