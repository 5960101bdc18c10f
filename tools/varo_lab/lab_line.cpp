// varo-lab's unattended sequences: the calibration, and the quality-control line.
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "board/sine_engine.h"
#include "impedance/impedance_modes.h"
#include "impedance/impedance_settings.h"
#include "lab_json.h"
#include "lab_progress.h"
#include "lab_report.h"
#include "lab_runs.h"
#include "machine/clock.h"
#include "measurements/qc/qc_job.h"
#include "measurements/qc/qc_learn.h"
#include "measurements/qc/qc_line.h"
#include "measurements/qc/qc_results.h"
#include "measurements/qc/qc_stats.h"
#include "measurements/qc_further_tests.h"
#include "modules/calibration/calibration.h"
#include "modules/calibration/card_calibration.h"
#include "modules/calibration/card_sweep.h"
#include "platform/dos.h"

namespace {

// The step now running, 1 to 4, or 0 during the preparation. RunCalibrate sets it before each step
// because the progress hook is not told which step calls it.
int CalibrationStep = 0;

// Each reading of the sequence: the progress line. A sound card's fault stops the sequence
// itself (LastCalibration's fault).
void WatchCalibration(const char* step, int done, int total) {
  // The step's text is the only sign of the method: a reading with MLS in it has no single
  // frequency, so 0 is shown in place of the sweep's last one.
  const bool mls = std::strstr(step, "MLS") != nullptr;
  // RunCalibrate starts the display with a total of 0, so the total is handed over here with each
  // reading.
  SetProgressTotal(total);
  SetProgressDone(done, mls ? 0.0f : SweepFrequency,
                  "step " + std::to_string(CalibrationStep) + " of 4, " + step);
}

// The flags and the file names are matched by index, so both must keep the same order of four.
std::vector<std::string> WrittenFiles(const CalibrationOutcome& outcome) {
  std::vector<std::string> written;
  for (int i = 0; i < 4; ++i)
    if (outcome.written[i]) written.push_back(kCalibrationFileNames[i]);
  return written;
}

// The card's settings that went beside sin.cal, or null on the emulated board.
std::string CardRecordJson(const CalibrationOutcome& outcome) {
  CardSettings card;
  // Index 1 is the sine calibration. Both conditions are needed: a card in use whose file was not
  // written in this run has no record to report.
  if (!outcome.written[1] || !CurrentCardSettings(card)) return "null";
  return JsonObject()
      .String("device", card.device)
      .Integer("sampleRate", card.sampleRate)
      .Integer("cycleFrames", card.cycleFrames)
      .String("file", kCardRecordName)
      .Json();
}

void PrintCalibrationJson(const CalibrationOutcome& outcome, double virtualSeconds) {
  std::vector<std::string> written;
  for (const std::string& name : WrittenFiles(outcome)) written.push_back(JsonString(name));
  const std::string json =
      JsonObject()
          .String("command", "calibrate")
          .Bool("done", !outcome.aborted)
          .Number("instrumentSeconds", virtualSeconds)
          .Value("written", JsonArray(written))
          .Value("card", CardRecordJson(outcome))
          .Value("stopped", outcome.fault.empty() ? "null" : JsonString(outcome.fault))
          .Json();
  std::printf("%s\n", json.c_str());
}

}  // namespace

// The calibration sequence as the program runs it, with the tool standing in for the operator.
int RunCalibrate(const LabSetup& setup) {
  // Raised before the first call of the sequence, so that the preparation runs under it too.
  CalibrationUnattended = true;
  // Two times are taken: the instrument's own clock, which may run at another pace than real time,
  // and a steady wall clock, which a change of the system's date does not disturb.
  const uint64_t virtualStart = machine::TheClock().NowUs();
  const auto wallStart = std::chrono::steady_clock::now();
  CalibrationStep = 0;
  StartProgress("calibrate", 0);
  CalibrationProgressHook = WatchCalibration;
  // This flag belongs to the preparation: if it is raised there, no step runs. The steps take and
  // return nothing, so a stop inside one of them is learnt from LastCalibration after the loop.
  bool abort = false;
  CalibrationPrepare(abort);
  void (*const steps[])() = {CalibrationStep1, CalibrationStep2, CalibrationStep3,
                             CalibrationStep4};
  for (int i = 0; i < 4 && !abort; ++i) {
    CalibrationStep = i + 1;
    steps[i]();
  }
  CalibrationProgressHook = nullptr;
  EndProgress();
  const CalibrationOutcome& outcome = LastCalibration();
  std::string written;
  for (const std::string& name : WrittenFiles(outcome))
    written += (written.empty() ? "" : ", ") + name;
  const double wallSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
  // The machine clock counts microseconds: a difference of 2500000 is 2.5 s.
  const double virtualSeconds = (machine::TheClock().NowUs() - virtualStart) / 1e6;
  if (setup.options.json) PrintCalibrationJson(outcome, virtualSeconds);
  std::fprintf(stderr, "calibration %s, %.3f s instrument time, %.3f s wall time; written: %s\n",
               outcome.aborted ? "stopped" : "done", virtualSeconds, wallSeconds,
               written.empty() ? "none" : written.c_str());
  CardSettings card;
  // The loop starts at 1, so the first file is never described as measured on the card, even when
  // it was written.
  if (CurrentCardSettings(card))
    for (int i = 1; i < 4; ++i)
      if (outcome.written[i])
        std::fprintf(stderr, "%s was measured on %s; %s says so beside it\n",
                     kCalibrationFileNames[i], CardSettingsText(card).c_str(),
                     CardRecordNameFor(kCalibrationFileNames[i]));
  if (!outcome.fault.empty())
    std::fprintf(stderr,
                 "varo-lab: the calibration stopped: %s; the files not named stay as they were\n",
                 outcome.fault.c_str());
  // The status follows the aborted flag alone; the fault text only explains it.
  return outcome.aborted ? 1 : 0;
}

namespace {

// A test that was not made has an empty optional and becomes null by way of NAN, so a reading of 0
// remains a real 0. The empty texts for place and file become null as well.
std::string UnitJson(const QcUnitResult& r) {
  std::vector<std::string> notWritten;
  for (const std::string& name : r.notWritten) notWritten.push_back(JsonString(name));
  return JsonObject()
      .Integer("counter", r.counter)
      .String("serial", r.serial)
      .Bool("pass", r.pass)
      .Number("fs", r.fs)
      .Number("qts", r.qts)
      .Number("worstMarginPercent", r.worstMargin)
      .Number("rubBuzzPercent", r.rubBuzz ? *r.rubBuzz : NAN)
      .Number("polarity", r.polarity ? *r.polarity : NAN)
      .StringOrNull("worstWhere", r.worstWhere.empty() ? nullptr : r.worstWhere.c_str())
      .StringOrNull("savedAs", r.savedAs.empty() ? nullptr : r.savedAs.c_str())
      .Value("notWritten", JsonArray(notWritten))
      .Bool("recorded", r.recorded)
      .Json();
}

// The units arrive as finished JSON, while the totals are read from TheQcLine, so this has to be
// called while the line still holds the counts of this run. The stopped argument goes in unescaped
// and must be valid JSON itself, such as null.
void PrintQcJson(const std::string& jobFile, const std::vector<std::string>& units,
                 const std::string& stopped) {
  const QcLine& l = TheQcLine;
  const std::string summary =
      JsonObject()
          .Integer("units", l.units)
          .Integer("passed", l.passed)
          .Integer("failed", l.failed)
          .Number("yieldPercent", l.units ? 100.0 * l.passed / l.units : 0.0)
          .Json();
  const std::string json = JsonObject()
                               .String("command", "qc")
                               .String("job", jobFile)
                               .Value("stopped", stopped)
                               .Break()
                               .Value("units", JsonArray(units, true))
                               .Break()
                               .Value("summary", summary)
                               .Json();
  std::printf("%s\n", json.c_str());
}

void PrintUnit(const QcUnitResult& r) {
  std::printf("%6u %s Fs %7.2f Hz Qts %6.3f worst %7.2f %% %s%s%s\n", r.counter,
              r.pass ? "PASS" : "FAIL", r.fs, r.qts, r.worstMargin,
              r.worstWhere.empty() ? "-" : r.worstWhere.c_str(), r.savedAs.empty() ? "" : " ",
              r.savedAs.c_str());
  // Flushed after each unit, so that a program reading through a pipe sees the result when the
  // unit is done and not at the end of the batch.
  std::fflush(stdout);
}

// Job paths are resolved from the current directory, which must be made the program root before
// the job is read, and use DOS separators: jobs/a.job becomes jobs\a.job. Each problem found is
// printed and refuses the job; keys without a test here only bring a warning. With readFiles false
// the caller asks for the job without the files it names.
bool LoadJob(const std::string& jobFile, QcJob& job, bool readFiles = true) {
  dos::SetProgramRoot(std::filesystem::current_path().string());
  std::string dosName = jobFile;
  for (char& c : dosName)
    if (c == '/') c = '\\';
  const std::vector<std::string> problems = LoadQcJob(dosName.c_str(), job, readFiles);
  if (!problems.empty()) {
    for (const std::string& p : problems) std::fprintf(stderr, "varo-lab: %s\n", p.c_str());
    std::fprintf(stderr, "varo-lab: the job did not start\n");
    return false;
  }
  if (!job.notUsed.empty()) {
    std::string list;
    for (const std::string& k : job.notUsed) list += (list.empty() ? "" : " ") + k;
    std::fprintf(stderr, "varo-lab: %s: not used here (no such test in this system): %s\n",
                 jobFile.c_str(), list.c_str());
  }
  return true;
}

// A serial number as a keyboard or a barcode scanner types it: a line, blank lines skipped.
std::optional<std::string> ReadSerial() {
  char line[256];
  while (std::fgets(line, sizeof line, stdin)) {
    std::string serial(line);
    // Trailing white space goes first, the line end and a carriage return included, then leading
    // blanks: "  A12 \r\n" gives "A12". A blank line is empty by then and the next one is read;
    // the end of input gives no serial at all. The unsigned cast is needed because isspace is not
    // defined for negative values.
    while (!serial.empty() && std::isspace(static_cast<unsigned char>(serial.back())))
      serial.pop_back();
    const size_t first = serial.find_first_not_of(" \t");
    if (first != std::string::npos) return serial.substr(first);
  }
  return std::nullopt;
}

// The size of the batch, kept here for WatchUnit, whose parameters do not carry it.
int BatchUnits = 0;
// TheQcLine.units counts the units already done, so the one being measured is one more: during the
// first of five this reads "unit 1 of 5".
void WatchUnit(float hz, int) {
  ProgressPoint(
      hz, "unit " + std::to_string(TheQcLine.units + 1) + " of " + std::to_string(BatchUnits));
}

}  // namespace

// The quality-control job on the bench's units, with one line per unit and the summary.
int RunQc(const LabSetup& setup, int batchUnits) {
  // Status 2 means the job could not be loaded, 1 that the line could not start or was stopped,
  // and 0 that it ran to its end. Units that fail their limits do not change the status; they show
  // in the results only.
  const LabOptions& options = setup.options;
  QcJob job;
  if (!LoadJob(options.jobFile, job)) return 2;
  const bool internal = ImpSettings.ImpedanceMode == kImpedanceInternal;
  // A unit refused before its sweep would still be judged and logged: the line does not start.
  if (!CardAllowsSweep(internal)) {
    ReportSweepStop("the job did not start: ");
    return 1;
  }
  InstallQcFurtherTests();
  StartQcLine(job, options.station);
  if (options.typedSerials) TheQcLine.nextSerial = ReadSerial;
  // The option comes first, then the bench's batch, then a single unit: no option and a batch of
  // 12 gives 12.
  const int units = options.units > 0 ? options.units : batchUnits > 0 ? batchUnits : 1;
  BatchUnits = units;
  static ImpedanceCurve curve;
  int status = 0;
  std::vector<std::string> results;
  // Progress counts sweep points, one sweep a unit in internal mode and two otherwise: 5 units of
  // 100 points make 500 or 1000.
  StartProgress("qc",
                units * (internal ? 1 : 2) *
                    SweepGridPoints(job.startHz, job.stopHz, ResolutionStepRatio(job.resolution)));
  ImpedanceWatch.measuring = WatchUnit;
  for (int i = 0; i < units && status == 0; ++i) {
    const QcUnitResult r = TestNextUnit(curve);
    // The progress line is cleared before anything about this unit is printed, so that the two do
    // not run together.
    ClearProgressLine();
    // This and the stopped sweep are tested before r is used, as neither case has a unit result to
    // print. Running out of units is a normal end and leaves the status at 0.
    if (TheQcLine.noUnitLeft) {
      std::printf("%s; the line stops\n", QcNoUnitLeftText().c_str());
      break;
    }
    if (TheQcLine.sweepStopped) {
      ReportSweepStop("unit " + std::to_string(TheQcLine.stoppedUnit) + ": ");
      std::fprintf(stderr, "varo-lab: %s; the line stops\n", QcSweepStopText().c_str());
      status = 1;
      break;
    }
    const bool measured = r.counter != 0;  // 0: the counter could not be taken
    if (measured && options.json)
      results.push_back(UnitJson(r));
    else if (measured)
      PrintUnit(r);
    // Nobody watches the tool's line: a unit it could not record ends it.
    if (!TheQcLine.stopped.empty()) {
      std::fprintf(stderr, "varo-lab: %s; the line stops\n", TheQcLine.stopped.c_str());
      status = 1;
    }
  }
  // Takes WatchUnit out again along with anything else set in the watch, so that later impedance
  // sweeps do not report as units of this batch.
  ImpedanceWatch = {};
  EndProgress();
  if (options.json)
    PrintQcJson(options.jobFile, results, SweepStopJson());
  else
    std::printf("%s\n", QcSummary().c_str());
  return status;
}

namespace {

// A figure that is not finite, for instance one that cannot be computed from the units at hand, is
// written as null by JsonNumber.
std::string StatsJson(const std::string& jobFile, const QcStats& stats) {
  std::vector<std::string> rows;
  for (const QcValueStats& v : stats.values)
    rows.push_back(JsonObject()
                       .String("name", v.name)
                       .Integer("n", v.n)
                       .Number("mean", v.mean)
                       .Number("sd", v.sd)
                       .Number("min", v.min)
                       .Number("max", v.max)
                       .Number("cpk", v.cpk)
                       .Json());
  return JsonObject()
      .String("command", "qc-stats")
      .String("job", jobFile)
      .Integer("units", stats.units)
      .Integer("passed", stats.passed)
      .Number("yieldPercent", stats.yieldPercent)
      .Break()
      .Value("rows", JsonArray(rows, true))
      .Json();
}

}  // namespace

// The statistics of the job's units in its results database.
int RunQcStats(const LabOptions& options) {
  QcJob job;
  if (!LoadJob(options.jobFile, job)) return 2;
  std::string host, problem;
  std::vector<QcUnitRecord> units;
  if (!QcResultsHostPath(job, host)) {
    std::fprintf(stderr, "varo-lab: the job's folder has no place for its results database\n");
    return 2;
  }
  const std::unique_ptr<QcResults> results = OpenQcResults(job.database, host, problem);
  // The test for a null result must come first, as it keeps Units from being called on it.
  // Whichever of the two calls failed, its reason is looked for in the same problem string.
  if (!results || !results->Units(QcJobName(job), units, problem)) {
    std::fprintf(stderr, "varo-lab: %s\n", problem.c_str());
    return 1;
  }
  const QcStats stats = ComputeQcStats(job, units);
  if (options.json)
    std::printf("%s\n", StatsJson(options.jobFile, stats).c_str());
  else
    std::printf("%s", QcStatsText(stats).c_str());
  return 0;
}

// The learn mode: golden units from the bench, the job's reference, table and windows written.
int RunQcLearn(const LabSetup& setup, int batchUnits) {
  const LabOptions& options = setup.options;
  QcJob job;
  // Loaded without its files, since the reference and the table are what this run is to write.
  if (!LoadJob(options.jobFile, job, false)) return 2;
  if (!CardAllowsSweep(ImpSettings.ImpedanceMode == kImpedanceInternal)) {
    ReportSweepStop("the learn mode did not start: ");
    return 1;
  }
  // The same order of choice as in RunQc, but with two units when nothing is given, as the limits
  // are set from the spread between units.
  const int units = options.units > 0 ? options.units : batchUnits > 0 ? batchUnits : 2;
  static ImpedanceCurve curve;
  const std::string problem = LearnQcJob(job, units, options.learnK, curve);
  // ReportSweepStop is called only when no problem was returned, and then prints its own message;
  // that is why the next line prints for a problem alone.
  if (!problem.empty() || ReportSweepStop("")) {
    if (!problem.empty()) std::fprintf(stderr, "varo-lab: %s; nothing learnt\n", problem.c_str());
    return 1;
  }
  // The job is read again, this time with its files, so the figures printed are those a later run
  // will load, and a written job that does not load ends with status 1.
  QcJob learnt;
  if (!LoadJob(options.jobFile, learnt)) return 1;
  std::printf(
      "learnt from %d golden units at %.4g standard deviations: %s, %s (%zu rows),\n"
      "Fs %.3f to %.3f Hz, Qts %.4f to %.4f, in %s\n",
      units, options.learnK, learnt.referenceFile.c_str(), learnt.limitsFile.c_str(),
      learnt.tolerances.size(), learnt.fsLower, learnt.fsUpper, learnt.qLower, learnt.qUpper,
      options.jobFile.c_str());
  return 0;
}
