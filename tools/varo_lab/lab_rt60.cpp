// varo-lab rt60: the reverberation time of the bench's room by the MLS or the log sweep, or of an
// impulse response in a WAV file, per octave or third-octave band.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "lab_json.h"
#include "lab_progress.h"
#include "lab_report.h"
#include "lab_runs.h"
#include "measurements/rt60/rt60_measurement.h"

namespace {

// Replaces bytes with the whole file. False means the file could not be opened; an empty file
// gives an empty vector and true, so judging the contents is left to DecodeWavImpulse.
bool ReadHostFile(const std::string& path, std::vector<uint8_t>& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

bool WriteHostFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return bool(out);
}

// A fit's time, or nothing (JSON null, "-" in text) when the decay range did not allow it.
double Seconds(const DecayFit& fit) {
  return fit.valid ? fit.seconds : std::numeric_limits<double>::quiet_NaN();
}

// The correlations pass the same valid test as the times, so an unusable fit leaves both as NaN.
// ts stays in seconds here, while the text table shows it in milliseconds.
void PrintJson(const Rt60Result& r, const char* source) {
  std::vector<std::string> bands;
  for (const Rt60Band& b : r.band) {
    const char* warning = Rt60RangeWarning(b);
    bands.push_back(JsonObject()
                        .Number("centre", b.centreHz)
                        .Number("edt", Seconds(b.edt))
                        .Number("t20", Seconds(b.t20))
                        .Number("t30", Seconds(b.t30))
                        .Number("c50", b.c50Db)
                        .Number("c80", b.c80Db)
                        .Number("d50", b.d50Percent)
                        .Number("ts", b.tsSec)
                        .Number("r30", b.t30.valid ? b.t30.r : std::nan(""))
                        .Number("r20", b.t20.valid ? b.t20.r : std::nan(""))
                        .Number("redt", b.edt.valid ? b.edt.r : std::nan(""))
                        .Number("rangeDb", b.rangeDb)
                        .StringOrNull("warning", *warning ? warning : nullptr)
                        .Json());
  }
  const std::string json =
      JsonObject()
          .String("command", "rt60")
          .String("source", source)
          .Integer("sampleRate", static_cast<long long>(r.sampleRate))
          .String("bandsPer", r.bands == Rt60Bands::Octave ? "octave" : "third")
          .Break()
          .Value("bands", JsonArray(bands, true))
          .Json();
  std::printf("%s\n", json.c_str());
}

void PrintText(const Rt60Result& r) {
  std::printf("%8s %7s %7s %7s %7s %7s %7s %7s %7s %6s\n", "Hz", "EDT s", "T20 s", "T30 s", "r30",
              "C50 dB", "C80 dB", "D50 %", "Ts ms", "range");
  // Pads to seven characters in both cases, so a dash takes the same width as a time and the
  // columns stay aligned: 0.5 gives two spaces and 0.500.
  auto time = [](const DecayFit& f) {
    char text[16];
    if (f.valid)
      std::snprintf(text, sizeof text, "%7.3f", f.seconds);
    else
      std::snprintf(text, sizeof text, "%7s", "-");
    return std::string(text);
  };
  for (const Rt60Band& b : r.band) {
    // A T30 without a valid fit prints r30 as 0.0000 beside its dash. Ts is scaled to
    // milliseconds, so 0.085 s prints as 85.0. The last two strings add a space and the warning
    // when there is one.
    std::printf("%8g %s %s %s %7.4f %7.2f %7.2f %7.1f %7.1f %6.1f%s%s\n", b.centreHz,
                time(b.edt).c_str(), time(b.t20).c_str(), time(b.t30).c_str(),
                b.t30.valid ? b.t30.r : 0.0, b.c50Db, b.c80Db, b.d50Percent, 1e3 * b.tsSec,
                b.rangeDb, *Rt60RangeWarning(b) ? " " : "", Rt60RangeWarning(b));
  }
}

}  // namespace

namespace {
Took Refused(std::string& error, std::string message) {
  error = std::move(message);
  return Took::Bad;
}
}  // namespace

// Answers NotMine for other commands and unknown options, Bad with error set for a wrong value,
// and Yes once the value is stored. The command must already be in o when its options arrive, or
// they come back as NotMine.
Took Rt60Option(const std::string& a, const std::string& value, LabOptions& o, std::string& error) {
  if (o.command != "rt60") return Took::NotMine;
  if (a == "--ir") {
    o.irFile = value;
  } else if (a == "--wav") {
    o.wavFile = value;
  } else if (a == "--bands") {
    if (value != "octave" && value != "third")
      return Refused(error, "--bands must be octave or third, not " + value);
    o.thirdBands = value == "third";
  } else if (a == "--method") {
    if (value != "mls" && value != "sweep")
      return Refused(error, "--method must be mls or sweep, not " + value);
    o.logSweep = value == "sweep";
  } else if (a == "--rate") {
    char* end = nullptr;
    const long rate = std::strtol(value.c_str(), &end, 10);
    // The range test has to come before the cast to 16 bits: 71936 would wrap to 6400 and pass as
    // an allowed rate. An empty value parses as 0 and fails rate < 1; trailing letters leave end
    // short of the terminator.
    if (*end != '\0' || rate < 1 || rate > 65535 || !Rt60RateAllowed(uint16_t(rate)))
      return Refused(error, "--rate must be 6400, 12800, 25600 or 51200, not " + value);
    o.rt60Rate = uint16_t(rate);
  } else {
    return Took::NotMine;
  }
  return Took::Yes;
}

int RunRt60(const LabOptions& options) {
  const Rt60Bands bands = options.thirdBands ? Rt60Bands::Third : Rt60Bands::Octave;
  WavImpulse impulse;
  const char* source = "mls";
  // This branch must not touch the board: main calls RunRt60 for --ir before it builds the bench
  // or starts the machine. The level, rate and method options are not read here.
  if (!options.irFile.empty()) {
    std::vector<uint8_t> bytes;
    if (!ReadHostFile(options.irFile, bytes)) {
      std::fprintf(stderr, "varo-lab: cannot read %s\n", options.irFile.c_str());
      return 2;
    }
    const FileCheck check = DecodeWavImpulse(bytes, impulse);
    if (!check) {
      std::fprintf(stderr, "varo-lab: %s: %s\n", options.irFile.c_str(), check.reason.c_str());
      return 2;
    }
    source = "file";
  } else {
    Rt60Settings settings;
    settings.levelDb = options.levelDb.value_or(settings.levelDb);
    settings.sampleRate = options.rt60Rate;
    settings.method = options.logSweep ? Rt60Method::Sweep : Rt60Method::Mls;
    source = options.logSweep ? "sweep" : "mls";
    StartProgress("rt60", 0);
    const MlsOutcome outcome = MeasureRt60Impulse(settings, impulse);
    EndProgress();
    if (outcome != MlsOutcome::Ok) {
      const char* line1;
      const char* line2;
      MlsOutcomeText(outcome, line1, line2);
      std::fprintf(stderr, "varo-lab: %s %s\n", line1, line2);
      return 1;
    }
    // Checked even after an Ok outcome, so an analogue fault returns 1 before a WAV is written or
    // anything is analysed.
    if (ReportAnalogFault("reverberation measurement")) return 1;
  }
  // Runs for both sources, so --ir with --wav writes the loaded impulse out again as 32-bit float.
  // A failed write returns 2 before the analysis, with no results printed.
  if (!options.wavFile.empty() &&
      !WriteHostFile(options.wavFile, EncodeWavImpulse(impulse, WavSampleFormat::Float32))) {
    std::fprintf(stderr, "varo-lab: cannot write %s\n", options.wavFile.c_str());
    return 2;
  }
  const Rt60Result r = AnalyseRt60Impulse(impulse, bands);
  if (options.json)
    PrintJson(r, source);
  else
    PrintText(r);
  // The summary goes to stderr, which leaves stdout with just the table or the JSON for another
  // tool to read.
  std::fprintf(stderr, "%zu bands, %zu samples at %u Hz (%s)\n", r.band.size(),
               impulse.samples.size(), impulse.sampleRate, source);
  return 0;
}
