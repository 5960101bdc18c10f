// varo-lab rta and slm: the room measurements on input A.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "lab_json.h"
#include "lab_progress.h"
#include "lab_report.h"
#include "lab_room_options.h"
#include "lab_runs.h"
#include "measurements/leq/leq_measure.h"
#include "state/mic_calibration.h"

bool RoomCommand(const std::string& command) {
  return command == "rta" || command == "slm";
}

namespace {

// Accepts the text only if all of it is a number: "12x" fails because end stops at the x. Empty
// text needs its own test, since end would then already be at the terminator. NaN must be caught
// by isfinite, as both range comparisons are false for it. On failure out keeps its old value.
bool Number(const std::string& text, double low, double high, double& out) {
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0' || !std::isfinite(v) || v < low || v > high) return false;
  out = v;
  return true;
}

// Success is read from error, so error must be empty on entry. A refused weighting or time is
// still stored in room, which the caller should therefore not use after false; refused seconds
// leave the old number.
bool SlmOption(const std::string& a, const std::string& value, RoomOptions& room,
               std::string& error) {
  if (a == "--weighting") {
    if (value != "A" && value != "C" && value != "Z")
      error = "--weighting must be A, C or Z, not " + value;
    room.weighting = value;
  } else if (a == "--time") {
    if (value != "fast" && value != "slow" && value != "impulse")
      error = "--time must be fast, slow or impulse, not " + value;
    room.time = value;
  } else if (a == "--seconds") {
    if (!Number(value, 0.1, 3600, room.seconds))
      error = "--seconds must lie between 0.1 and 3600, not " + value;
  } else {
    error = "unknown option " + a + " for slm";
  }
  return error.empty();
}

}  // namespace

// The sensitivity is common to both commands and is handled first. Every other option goes to the
// command's own parser, where anything but "slm" is taken as rta.
bool RoomOption(const std::string& command, const std::string& a, const std::string& value,
                RoomOptions& room, std::string& error) {
  if (a == "--sensitivity") {
    if (!Number(value, 0.001, 10000, room.mvPerPa))
      error = "--sensitivity must be mV/Pa from 0.001 to 10000, not " + value;
    return error.empty();
  }
  if (command == "slm") return SlmOption(a, value, room, error);
  return RtaOption(a, value, room, error);
}

namespace {

// Without a sensitivity a voltage cannot be turned into sound pressure, so 0 means the levels are
// in dBV.
const char* Unit(double mvPerPa) {
  return mvPerPa > 0 ? "dB SPL" : "dBV";
}

}  // namespace

int RunSlm(const LabSetup& setup) {
  const LabOptions& options = setup.options;
  const RoomOptions& room = options.room;
  LoadMicCalibration();
  LeqSettings settings;
  // The names must match those SlmOption lets through. A name that is not in the table would leave
  // the default of LeqSettings in force without a message.
  static const std::pair<const char*, FrequencyWeighting> kWeightings[] = {
      {"A", FrequencyWeighting::A}, {"C", FrequencyWeighting::C}, {"Z", FrequencyWeighting::Z}};
  static const std::pair<const char*, TimeWeighting> kTimes[] = {
      {"fast", TimeWeighting::Fast},
      {"slow", TimeWeighting::Slow},
      {"impulse", TimeWeighting::Impulse}};
  for (const auto& [name, w] : kWeightings)
    if (room.weighting == name) settings.meter.frequency = w;
  for (const auto& [name, t] : kTimes)
    if (room.time == name) settings.meter.time = t;
  settings.mvPerPa = room.mvPerPa;
  StartProgress("slm", 0);
  const SoundLevelResult r = MeasureSoundLevel(settings, room.seconds);
  EndProgress();
  // Comes before the output, so levels from a capture that broke off are not printed.
  if (ReportAnalogFault("sound level meter")) return 1;
  if (options.json) {
    const std::string json = JsonObject()
                                 .String("command", "slm")
                                 .String("weighting", room.weighting)
                                 .String("time", room.time)
                                 .String("unit", Unit(room.mvPerPa))
                                 .Number("seconds", r.elapsedSec)
                                 .Break()
                                 .Number("leq", r.leq)
                                 .Number("lmax", r.lmax)
                                 .Number("lmin", r.lmin)
                                 .Number("lpeak", r.lpeak)
                                 .Number("l10", r.l10)
                                 .Number("l50", r.l50)
                                 .Number("l90", r.l90)
                                 .Json();
    std::printf("%s\n", json.c_str());
  } else {
    // The weighting letter becomes part of the labels: with A they read LAeq, LAmax, LAmin and
    // LApeak. The percentile levels L10, L50 and L90 are printed without it.
    const char* w = room.weighting.c_str();
    std::printf("L%seq %8.2f\nL%smax %8.2f\nL%smin %8.2f\nL%speak %7.2f\n", w, r.leq, w, r.lmax, w,
                r.lmin, w, r.lpeak);
    std::printf("L10 %9.2f\nL50 %9.2f\nL90 %9.2f\n", r.l10, r.l50, r.l90);
  }
  // Reports the time the result says has elapsed, not the --seconds asked for, and goes to
  // standard error to keep the results apart.
  std::fprintf(stderr, "%.1f s, %s weighting, %s, %s\n", r.elapsedSec, room.weighting.c_str(),
               room.time.c_str(), Unit(room.mvPerPa));
  return 0;
}
