// varo-lab's stepped-sine sweeps: the impedance of the bench's device, and the response of input
// A against the generator on input B.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "board/board_registers.h"
#include "board/sine_engine.h"
#include "dsp/complex.h"
#include "impedance/imp_file.h"
#include "impedance/impedance_modes.h"
#include "impedance/impedance_settings.h"
#include "impedance/zma.h"
#include "lab_json.h"
#include "lab_progress.h"
#include "lab_report.h"
#include "lab_runs.h"
#include "machine/clock.h"
#include "measurements/response/frequency_response.h"
#include "platform/dos.h"

namespace {

// A mode outside the table gives a question mark instead of reading past its end.
const char* ModeName(uint8_t mode) {
  static const char* const kNames[] = {"internal", "constant-current", "constant-voltage"};
  return mode < 3 ? kNames[mode] : "?";
}

// The curve carries no length: a frequency of zero ends it, unless all kCurvePoints entries are in
// use. The bound is tested first so that a full curve is not read one entry past its end.
int Points(const CurvePoint* curve) {
  int n = 0;
  while (n < kCurvePoints && curve[n].Frequency != 0.0f) ++n;
  return n;
}

// The progress line follows the sweep: the points of every pass, the frequency of each.
void WatchImpedance(float hz, int) {
  ProgressPoint(hz);
}
// The frequency comes from the SweepFrequency global, not from the arguments. Calls with measured
// true are ignored, so a point reported before and after its reading moves the progress line once.
void WatchSweepStep(const CurvePoint*, int, bool measured) {
  if (!measured) ProgressPoint(SweepFrequency);
}

// The points whose readings never agreed within the settling check's limit.
void ReportUnsettled(int points) {
  float firstHz = 0.0f;
  // The count and the first frequency are state left by the last sweep, so this has to run before
  // another sweep starts.
  const int unsettled = SweepUnsettledCount(&firstHz);
  if (unsettled == 0) return;
  std::fprintf(stderr,
               "varo-lab: %d of %d points did not settle (from %.2f Hz): their readings still "
               "moved when the check's limit of periods was played\n",
               unsettled, points, firstHz);
}

// A host path, as the user gives any tool one; DOS names are for the program's own files.
bool SaveCurve(const std::string& file, const CurvePoint* curve) {
  ImpedanceFileData data;
  data.settings = ImpSettings;
  // Copies the whole fixed-size array, unused entries included, so curve must point to storage at
  // least as large as data.curve and not just to the points in use.
  std::memcpy(data.curve, curve, sizeof data.curve);
  const std::vector<uint8_t> bytes = EncodeImpedanceFile(data);
  return dos::WriteHostFile(file, bytes.data(), bytes.size());
}

void PrintImpedanceJson(const LabSetup& setup, const CurvePoint* curve, double instrumentSeconds) {
  std::vector<std::string> points;
  for (int i = 0; i < Points(curve); ++i) {
    // The curve holds real and imaginary parts, the output magnitude and phase: 3 + 4j becomes 5
    // ohm at 53.13 degrees.
    const ComplexValue z = {curve[i].Re, curve[i].Im};
    JsonObject point;
    point.Number("hz", curve[i].Frequency)
        .Number("ohm", ComplexAbs(z))
        .Number("deg", ComplexPhase(z));
    // Only a point the settling check gave up on says so.
    if (SweepPointUnsettled(i)) point.Bool("unsettled", true);
    points.push_back(point.Json());
  }
  // Value takes text that is already JSON, which lets referenceOhms be a bare null in the internal
  // wiring, where no reference resistor takes part.
  const std::string json =
      JsonObject()
          .String("command", "impedance")
          .String("wiring", ModeName(setup.mode))
          .Value("referenceOhms",
                 setup.mode == kImpedanceInternal ? "null" : JsonNumber(setup.referenceOhms))
          .String("sinCal", SineCalibrationText(setup.sine))
          .Integer("points", Points(curve))
          .Number("instrumentSeconds", instrumentSeconds)
          .Value("stopped", SweepStopJson())
          .Integer("unsettledPoints", SweepUnsettledCount())
          .Break()
          .Value("curve", JsonArray(points, true))
          .Json();
  std::printf("%s\n", json.c_str());
}

// Prints one format, tested in the order JSON, .zma, plain table, so JSON wins when both options
// are set. The unsettled marks are looked up by point index, so curve must be the one from the
// last sweep.
void PrintImpedance(const LabSetup& setup, const CurvePoint* curve, double instrumentSeconds) {
  const LabOptions& options = setup.options;
  if (options.json) return PrintImpedanceJson(setup, curve, instrumentSeconds);
  if (options.zma) {
    // The .zma the impedance screen's save dialog writes, header and all.
    ImpSettings.ImpedanceMode = setup.mode;
    ImpSettings.ReferenceResistance = setup.referenceOhms;
    // ZmaText is handed CurveConditions, so the stamp has to come first, while the output level
    // and sample rate are still those of the sweep.
    StampCurveConditions(OutputLevelDb, SineSampleRate);
    const std::string text = ZmaText(curve, "NONAME", "", CurveConditions);
    std::fwrite(text.data(), 1, text.size(), stdout);
    return;
  }
  for (int i = 0; i < Points(curve); ++i) {
    const ComplexValue z = {curve[i].Re, curve[i].Im};
    std::printf("%10.2f %12.4f %9.3f%s\n", curve[i].Frequency, ComplexAbs(z), ComplexPhase(z),
                SweepPointUnsettled(i) ? "  unsettled" : "");
  }
}

}  // namespace

int RunImpedance(const LabSetup& setup) {
  const LabOptions& options = setup.options;
  static ImpedanceCurve curve;
  machine::Clock& clock = machine::TheClock();
  // Two clocks are read: the machine's gives the instrument time, the host's steady clock the wall
  // time. The machine counts microseconds, so a difference of 2,500,000 prints as 2.500 s however
  // long the host took.
  const uint64_t virtualStart = clock.NowUs();
  const auto wallStart = std::chrono::steady_clock::now();
  const float ratio = ResolutionStepRatio(options.resolution);
  // The total counts points over all passes. Outside the internal wiring two passes are expected,
  // so a grid of 100 points gives a total of 200.
  StartProgress("impedance", SweepGridPoints(options.startHz, options.stopHz, ratio) *
                                 (setup.mode == kImpedanceInternal ? 1 : 2));
  // Installed for this sweep and cleared right after it. Left in place, it would go on moving the
  // progress line during a later sweep, after EndProgress.
  ImpedanceWatch.measuring = WatchImpedance;
  SweepImpedance(curve, setup.mode, options.startHz, options.stopHz, ratio, options.speed,
                 setup.referenceOhms);
  ImpedanceWatch = {};
  EndProgress();
  const double wallSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
  const double virtualSeconds = (clock.NowUs() - virtualStart) / 1e6;

  PrintImpedance(setup, curve, virtualSeconds);
  // The curve is printed before the file is tried, so a failed save still leaves the results on
  // stdout.
  if (!options.saveFile.empty() && !SaveCurve(options.saveFile, curve))
    return Fail("cannot write " + options.saveFile);
  std::fprintf(stderr, "%d points, %.3f s instrument time, %.3f s wall time, sin.cal %s\n",
               Points(curve), virtualSeconds, wallSeconds, SineCalibrationText(setup.sine).c_str());
  ReportUnsettled(Points(curve));
  // A stopped sweep still prints and saves the points it has, and only then returns 1.
  return ReportSweepStop() ? 1 : 0;
}

namespace {

// The response needs the generator on B; a silent B makes every point a ratio to nothing.
void WarnSilentReference(int points) {
  // Index 1 is input B. This is a warning and no more: the points are printed all the same and the
  // exit status does not change.
  const SweepSignalReport& b = SweepSignal[1];
  if (b.silentPoints == 0) return;
  std::fprintf(stderr,
               "varo-lab: input B, the reference, had no signal at %d of %d points (from %.2f Hz): "
               "the generator must reach input B as well as the device\n",
               b.silentPoints, points, b.firstSilentHz);
}

void PrintResponseJson(const LabSetup& setup, const CurvePoint* curve,
                       const ResponseSettings& settings) {
  std::vector<std::string> points;
  for (int i = 0; i < Points(curve); ++i)
    points.push_back(JsonObject()
                         .Number("hz", curve[i].Frequency)
                         .Number("db", ResponseDb(curve[i], settings))
                         .Number("deg", ResponseDegrees(curve[i]))
                         .Json());
  const std::string json = JsonObject()
                               .String("command", "response")
                               .String("method", "stepped")
                               .Number("levelDb", settings.levelDb)
                               .String("sinCal", SineCalibrationText(setup.sine))
                               .Integer("points", Points(curve))
                               .Integer("referenceSilentPoints", SweepSignal[1].silentPoints)
                               .Value("stopped", SweepStopJson())
                               .Break()
                               .Value("curve", JsonArray(points, true))
                               .Json();
  std::printf("%s\n", json.c_str());
}

}  // namespace

int RunResponse(const LabSetup& setup) {
  const LabOptions& options = setup.options;
  static ImpedanceCurve curve;
  ResponseSettings settings;
  settings.startHz = options.startHz;
  settings.stopHz = options.stopHz;
  settings.resolution = options.resolution;
  settings.speed = options.speed;
  if (options.levelDb) {
    // As the settings dialog's Ok leaves the generator.
    OutputLevelDb = *options.levelDb;
    SetOutputLevel(OutputLevelDb);
  }
  // Read back from the global, so the settings carry the level in force whether or not an option
  // set it.
  settings.levelDb = OutputLevelDb;
  const float ratio = ResolutionStepRatio(options.resolution);
  // Doubled whatever the wiring, unlike in RunImpedance, where the internal wiring counts a single
  // pass.
  StartProgress("response", 2 * SweepGridPoints(options.startHz, options.stopHz, ratio));
  SweepStepHook = WatchSweepStep;
  SweepFrequencyResponse(curve, settings);
  SweepStepHook = nullptr;
  EndProgress();
  // JSON is tested before .frd and wins when both are set. The plain table has the same three
  // values per point as the JSON: frequency, dB and degrees.
  if (options.json) {
    PrintResponseJson(setup, curve, settings);
  } else if (options.frd) {
    std::fputs(FrdText(curve, settings, "varo-lab response").c_str(), stdout);
  } else {
    for (int i = 0; i < Points(curve); ++i)
      std::printf("%10.2f %10.3f %9.3f\n", curve[i].Frequency, ResponseDb(curve[i], settings),
                  ResponseDegrees(curve[i]));
  }
  std::fprintf(stderr, "sin.cal %s\n", SineCalibrationText(setup.sine).c_str());
  WarnSilentReference(Points(curve));
  return ReportSweepStop() ? 1 : 0;
}
