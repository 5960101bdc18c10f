// varo-lab polar: the polar measurement on the bench's turntable, printed as one table, as JSON
// or written as one .frd file per angle and the whole-set text beside them.
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "lab_json.h"
#include "lab_progress.h"
#include "lab_report.h"
#include "lab_runs.h"
#include "machine/operator_action.h"
#include "measurements/polar/polar_file.h"
#include "measurements/polar/polar_measurement.h"
#include "modules/response/response_math.h"
#include "platform/dos.h"

namespace {

// Fills the settings of both methods whichever is chosen; method decides which of them count.
PolarSettings SettingsFrom(const LabOptions& o) {
  PolarSettings s;
  s.fromDeg = o.fromDeg;
  s.toDeg = o.toDeg;
  s.stepDeg = o.stepDeg;
  s.plane = o.vertical ? PolarPlane::Vertical : PolarPlane::Horizontal;
  s.method = o.sine ? PolarMethod::Sine : PolarMethod::Mls;
  // Without a level option the MLS level keeps the default of PolarSettings, while the sine level
  // below becomes 0 dB.
  s.mls.levelDb = o.levelDb.value_or(s.mls.levelDb);
  s.mls.gateStartMs = o.gateStartMs;
  s.mls.gateEndMs = o.gateEndMs;
  s.sine.startHz = o.startHz;
  s.sine.stopHz = o.stopHz;
  s.sine.resolution = o.resolution;
  s.sine.speed = o.speed;
  s.sine.levelDb = o.levelDb.value_or(0.0f);
  return s;
}

// Before each angle: with a bench the turntable has turned; by hand the operator turns it and
// says so with Enter (the end of the input stops the set).
bool BeforeAngle(float degrees, PolarPlane plane, size_t index) {
  // The call comes before the angle is measured, so index equals the number of angles finished: 0
  // at the first.
  SetProgressDone(int(index), 0.0f, "at " + std::to_string(int(degrees)) + " degrees");
  if (machine::OperatorActionHandled()) return true;
  // The prompt would otherwise run on behind the progress text on the same terminal line.
  ClearProgressLine();
  std::fprintf(stderr, "varo-lab: turn the loudspeaker to %g degrees (%s) and press Enter\n",
               degrees, plane == PolarPlane::Vertical ? "vertical" : "horizontal");
  std::string line;
  // Any line will do, an empty one included; only a failed read returns false.
  return bool(std::getline(std::cin, line));
}

// Each point becomes a row of frequency, level in dB and phase in degrees. hz and response run in
// parallel, so response must have at least as many entries as hz.
void PrintJson(const PolarSet& set) {
  std::vector<std::string> angles;
  for (const PolarCurve& c : set.curves) {
    std::vector<std::string> rows;
    for (size_t i = 0; i < c.hz.size(); ++i)
      rows.push_back(JsonArray({JsonNumber(c.hz[i]), JsonNumber(PolarLevelDb(set, c.response[i])),
                                JsonNumber(ResponseDegrees(c.response[i]))}));
    angles.push_back(JsonObject()
                         .Number("angle", c.degrees)
                         .Break()
                         .Value("points", JsonArray(rows, true))
                         .Json());
  }
  const std::string json =
      JsonObject()
          .String("command", "polar")
          .String("plane", set.plane == PolarPlane::Vertical ? "vertical" : "horizontal")
          .String("method", set.method == PolarMethod::Mls ? "mls" : "sine")
          .Number("levelDb", set.levelDb)
          .Number("gateStartMs", set.gateStartMs)
          .Number("gateEndMs", set.gateEndMs)
          .Bool("spl", set.spl)
          .Break()
          .Value("angles", JsonArray(angles, true))
          .Json();
  std::printf("%s\n", json.c_str());
}

// Stops at the first file that fails and returns 2; the files written before it stay in place.
int WriteFrdFiles(const PolarSet& set, const std::string& dir) {
  const std::string name = "varo-lab";
  std::error_code error;
  // The form with an error code does not throw for a directory that cannot be made. Nothing reads
  // the code, as the first write into that directory then fails and names the path.
  std::filesystem::create_directories(dir, error);
  auto write = [&dir](const std::string& file, const std::string& text) {
    const std::string path = (std::filesystem::path(dir) / file).string();
    if (dos::WriteHostFile(path, text.data(), text.size())) return true;
    std::fprintf(stderr, "varo-lab: %s cannot be written\n", path.c_str());
    return false;
  };
  for (const PolarCurve& c : set.curves)
    if (!write(PolarFrdName(name, set.plane, c.degrees), PolarFrdText(set, c, name, ""))) return 2;
  // The leading space is part of the file name, "varo-lab ver.txt", and also separates the words
  // of the message below.
  const char* plane = set.plane == PolarPlane::Vertical ? " ver.txt" : " hor.txt";
  if (!write(name + plane, PolarSetText(set, name, ""))) return 2;
  std::fprintf(stderr, "%zu .frd files and%s in %s\n", set.curves.size(), plane, dir.c_str());
  return 0;
}

// Turns an outcome other than Ok into a message and an exit status: 2 when there was no angle to
// measure, 1 for a set that began and broke off. Outcomes not named here are left to the sweep's
// own report.
int Stopped(PolarOutcome outcome, MlsOutcome mls) {
  if (outcome == PolarOutcome::NoAngles) return Fail("no angles from --from, --to and --step");
  if (outcome == PolarOutcome::Stopped) {
    std::fprintf(stderr, "varo-lab: the set stopped before its last angle\n");
  } else if (outcome == PolarOutcome::MlsFailed) {
    const char* line1;
    const char* line2;
    // Has to set both pointers, which hold nothing before this call.
    MlsOutcomeText(mls, line1, line2);
    std::fprintf(stderr, "varo-lab: %s %s\n", line1, line2);
  } else {
    ReportSweepStop();
  }
  return 1;
}

}  // namespace

int RunPolar(const LabSetup& setup) {
  const LabOptions& o = setup.options;
  const PolarSettings settings = SettingsFrom(o);
  // The angles are worked out once ahead of the measurement, only to give the progress line its
  // total.
  const size_t count = PolarAngles(settings).size();
  PolarSet set;
  MlsOutcome mls = MlsOutcome::Ok;
  StartProgress("polar", int(count));
  size_t index = 0;
  // The callback holds index by reference and passes the value before the increment, so the angles
  // are numbered 0, 1, 2 in the order they are called.
  const PolarOutcome outcome = MeasurePolar(
      settings, set, [&](float degrees) { return BeforeAngle(degrees, settings.plane, index++); },
      mls);
  EndProgress();
  if (outcome != PolarOutcome::Ok) return Stopped(outcome, mls);
  // An Ok outcome does not rule out a fault of the sound card, so this comes before anything is
  // printed or written.
  if (ReportAnalogFault("polar measurement")) return 1;
  // JSON goes before --frd: with both given, no files are written.
  if (o.json) {
    PrintJson(set);
  } else if (o.frd) {
    return WriteFrdFiles(set, o.outDir);
  } else {
    std::fputs(PolarSetText(set, "varo-lab", "").c_str(), stdout);
  }
  // Goes to standard error, so that standard output holds nothing but the table or the JSON.
  std::fprintf(stderr, "%zu angles\n", set.curves.size());
  return 0;
}
