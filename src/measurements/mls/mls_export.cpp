/*
 * Turns an MLS result into text held in one string: header lines that start with `*`, then a line
 * of numbers for each frequency point or each tap. Both builders format a line into a fixed buffer
 * and hand it to one helper that adds the line end. Writing the file is left to the caller.
 */
#include "measurements/mls/mls_export.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

void AppendLine(std::string& text, const char* line) {
  text += line;
  text += "\r\n";
}

}  // namespace

std::string MlsFrdText(const MlsResult& r, const char* name, const char* comment) {
  std::string text;
  char line[128];
  AppendLine(text, "* VARO MLS frequency response");
  // A null name counts as empty, and snprintf cuts the line at 127 characters, so a long name is
  // shortened in the export.
  std::snprintf(line, sizeof line, "* Name: %s", name ? name : "");
  AppendLine(text, line);
  std::snprintf(line, sizeof line, "* Comment: %s", comment ? comment : "");
  AppendLine(text, line);
  std::snprintf(line, sizeof line, "* Rate %u Hz, channel %c, gate %.2f to %.2f ms%s",
                static_cast<unsigned>(r.sampleRate), r.channel ? 'B' : 'A', r.gateStartMs,
                r.gateEndMs, r.micCorrected ? ", microphone corrected" : "");
  AppendLine(text, line);
  if (r.spl) {
    std::snprintf(line, sizeof line,
                  "* Hz dB(SPL re 20 uPa per volt of generator, %.2f dB SPL/V) degrees",
                  r.sensitivityDb);
    AppendLine(text, line);
  } else {
    AppendLine(text, "* Hz dB(re 1 V/V) degrees");
  }
  // `response` is read with the same index, so it needs at least as many points as `frequency`.
  for (size_t i = 0; i < r.frequency.size(); ++i) {
    std::snprintf(line, sizeof line, "%.3f %.3f %.2f", r.frequency[i], MlsLevelDb(r, r.response[i]),
                  ResponseDegrees(r.response[i]));
    AppendLine(text, line);
  }
  return text;
}

std::string MlsImpulseText(const MlsResult& r, const char* name, const char* comment) {
  std::string text;
  char line[128];
  AppendLine(text, "* VARO MLS impulse response");
  std::snprintf(line, sizeof line, "* Name: %s", name ? name : "");
  AppendLine(text, line);
  std::snprintf(line, sizeof line, "* Comment: %s", comment ? comment : "");
  AppendLine(text, line);
  AppendLine(text, "* ms V/V");
  // The tap at the gate's end is included, hence the + 1: if MsToTaps gives 480, tap 480 is the
  // last one written. A start beyond the end leaves only the header.
  const int last = std::min(kImpulseLength, MsToTaps(r.gateEndMs, r.sampleRate) + 1);
  for (int t = std::max(0, MsToTaps(r.gateStartMs, r.sampleRate)); t < last; ++t) {
    // Time counts from the start of the impulse, not of the gate: tap 48 at 48000 Hz reads 1.0000.
    std::snprintf(line, sizeof line, "%.4f %.6e", 1e3 * t / r.sampleRate, r.impulse[t]);
    AppendLine(text, line);
  }
  return text;
}
