#include "measurements/mls/mls_export.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "modules/response/frd_text.h"
#include "modules/response/response_math.h"

namespace {

void AppendLine(std::string& text, const char* line) {
  text += line;
  text += "\r\n";
}

}  // namespace

std::string MlsFrdText(const MlsResult& r, const char* name, const char* comment) {
  std::vector<std::string> header = {"* VARO MLS frequency response"};
  char line[128];
  std::snprintf(line, sizeof line, "* Name: %s", name ? name : "");
  header.push_back(line);
  std::snprintf(line, sizeof line, "* Comment: %s", comment ? comment : "");
  header.push_back(line);
  std::snprintf(line, sizeof line, "* Rate %u Hz, channel %c, gate %.2f to %.2f ms%s",
                static_cast<unsigned>(r.sampleRate), r.channel ? 'B' : 'A', r.gateStartMs,
                r.gateEndMs, r.micCorrected ? ", microphone corrected" : "");
  header.push_back(line);
  if (r.spl) {
    std::snprintf(line, sizeof line,
                  "* Hz dB(SPL re 20 uPa per volt of generator, %.2f dB SPL/V) degrees",
                  r.sensitivityDb);
    header.push_back(line);
  } else {
    header.push_back("* Hz dB(re 1 V/V) degrees");
  }
  std::vector<FrdPoint> points;
  for (size_t i = 0; i < r.frequency.size(); ++i)
    points.push_back(
        {r.frequency[i], MlsLevelDb(r, r.response[i]), ResponseDegrees(r.response[i])});
  return FrdText(header, points, {3, 3, 2});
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
  const int last = std::min(kImpulseLength, MsToTaps(r.gateEndMs, r.sampleRate) + 1);
  for (int t = std::max(0, MsToTaps(r.gateStartMs, r.sampleRate)); t < last; ++t) {
    std::snprintf(line, sizeof line, "%.4f %.6e", 1e3 * t / r.sampleRate, r.impulse[t]);
    AppendLine(text, line);
  }
  return text;
}
