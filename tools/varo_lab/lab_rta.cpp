// varo-lab rta: the fractional-octave spectrum of input A, and its score against a reference.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "lab_json.h"
#include "lab_progress.h"
#include "lab_report.h"
#include "lab_room_options.h"
#include "lab_runs.h"
#include "measurements/rta/rta_measure.h"
#include "measurements/rta/rta_score.h"
#include "state/mic_calibration.h"

// The tolerance either side of a stored reference, dB.
constexpr double kStoredTolerance = 3.0;

// Stores one option in room and returns true while error is empty, so error must be empty on
// entry. A refused number is still written to room; the caller has to stop on false.
bool RtaOption(const std::string& a, const std::string& value, RoomOptions& room,
               std::string& error) {
  char* end = nullptr;
  // Parsed ahead for every option, though only --fraction and --averages use the result. The
  // explicit empty test is needed because strtol on an empty string also leaves end at the
  // terminator.
  const long n = std::strtol(value.c_str(), &end, 10);
  const bool whole = !value.empty() && *end == '\0';
  if (a == "--fraction") {
    if (!whole || (n != 1 && n != 3 && n != 6 && n != 12 && n != 24))
      error = "--fraction must be 1, 3, 6, 12 or 24, not " + value;
    room.fraction = int(n);
  } else if (a == "--averages") {
    if (!whole || n < 1 || n > 64)
      error = "--averages must be a whole number from 1 to 64, not " + value;
    room.averages = int(n);
  } else if (a == "--store" || a == "--reference") {
    (a == "--store" ? room.store : room.reference) = value;
    // Tested after the value is stored, so whichever of the two comes second is refused, in either
    // order.
    if (!room.store.empty() && !room.reference.empty())
      error = "--store and --reference exclude each other";
  } else {
    error = "unknown option " + a + " for rta";
  }
  return error.empty();
}

namespace {

std::vector<double> Centres(const RtaSpectrum& s) {
  std::vector<double> centres;
  for (const OctaveBand& b : s.bands) centres.push_back(b.nominal);
  return centres;
}

// Stores or scores; prints the verdict on stderr. Returns the exit status.
int Reference(const RoomOptions& room, const RtaSpectrum& s, RtaScore& score, bool& scored) {
  scored = false;
  if (!room.store.empty()) {
    std::ofstream out(room.store, std::ios::binary);
    // The measured levels become the target, with the tolerance above and below: a band stored at
    // -20 dB accepts -23 to -17.
    out << RtaReferenceText(Centres(s), s.level, kStoredTolerance, -kStoredTolerance, false);
    if (!out) {
      Fail("cannot write " + room.store);
      return 2;
    }
    std::fprintf(stderr, "reference stored in %s\n", room.store.c_str());
    return 0;
  }
  if (room.reference.empty()) return 0;
  std::ifstream in(room.reference, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  std::string problem;
  const RtaReference reference = ParseRtaReference(text.str(), problem);
  // A file that cannot be opened yields empty text, which is parsed anyway. Testing in as well
  // makes the message say that it cannot be read instead of naming a parse problem.
  if (!in || !problem.empty()) {
    Fail(room.reference + ": " + (in ? problem : "cannot be read"));
    return 2;
  }
  score = ScoreRta(reference, Centres(s), s.level);
  // The return value does not carry the verdict: a FAIL returns 0 here too. RunRta needs scored to
  // tell a real score from an untouched one.
  scored = true;
  std::fprintf(stderr, "%s: worst band %g Hz, margin %+.2f dB (%d bands judged)\n",
               score.pass ? "PASS" : "FAIL", score.worstCentre, score.worstMargin, score.judged);
  return 0;
}

// score is null when nothing was scored, and the verdict keys are then left out. averages reports
// the blocks the run returned, not the number asked for.
void PrintJson(const RoomOptions& room, const RtaSpectrum& s, const RtaScore* score) {
  std::vector<std::string> bands;
  for (size_t b = 0; b < s.bands.size(); ++b)
    bands.push_back(JsonObject()
                        .Number("centre", s.bands[b].nominal)
                        .Number("level", s.level[b])
                        .Number("peak", s.peak[b])
                        .Json());
  JsonObject json;
  json.String("command", "rta")
      .Integer("fraction", room.fraction)
      .Integer("averages", s.blocks)
      .String("unit", s.spl ? "dB SPL" : "dBV")
      .String("source", room.field ? "field" : "pink noise")
      .Integer("sampleRate", s.sampleRate);
  if (score)
    json.Break()
        .String("verdict", score->pass ? "PASS" : "FAIL")
        .Number("worstCentre", score->worstCentre)
        .Number("worstMargin", score->worstMargin);
  json.Break().Value("bands", JsonArray(bands, true));
  std::printf("%s\n", json.Json().c_str());
}

}  // namespace

int RunRta(const LabSetup& setup) {
  const LabOptions& options = setup.options;
  const RoomOptions& room = options.room;
  LoadMicCalibration();
  RtaRun run;
  run.analysis.fraction = room.fraction;
  run.analysis.averages = room.averages;
  // On a bench wired to a sound field the generator stays off and the run listens to what is
  // there; otherwise the source is the pink noise named in the JSON.
  run.generator = !room.field;
  run.mvPerPa = room.mvPerPa;
  StartProgress("rta", 0);
  const RtaSpectrum s = MeasureRta(run);
  if (!s.calibrationNote.empty()) std::fprintf(stderr, "varo-lab: %s\n", s.calibrationNote.c_str());
  EndProgress();
  if (ReportAnalogFault("RTA")) return 1;
  RtaScore score;
  bool scored = false;
  const int status = Reference(room, s, score, scored);
  // A reference file error ends the run here, before any of the spectrum is printed.
  if (status != 0) return status;
  if (options.json) {
    PrintJson(room, s, scored ? &score : nullptr);
  } else {
    for (size_t b = 0; b < s.bands.size(); ++b)
      std::printf("%10g %9.2f %9.2f\n", s.bands[b].nominal, s.level[b], s.peak[b]);
  }
  std::fprintf(stderr, "%zu bands of 1/%d octave, %d blocks of %zu, %s\n", s.bands.size(),
               room.fraction, s.blocks, kRtaBlockSize, s.spl ? "dB SPL" : "dBV");
  // A spectrum that fails its reference returns 1 although the measurement itself went through;
  // stored and unscored runs return 0.
  return scored && !score.pass ? 1 : 0;
}
