/*
 * Turns a waterfall into bytes and back, and into text for export. The encoder and the decoder
 * must agree field for field: magic, version, times, the SPL byte, the two counts, then the
 * frequencies and the slices row by row. The decoder insists on the exact byte count, so a changed
 * layout needs a new version and its own branch there.
 */
#include "measurements/waterfall/waterfall_file.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "dsp/bytes.h"

namespace {

constexpr char kWaterfallMagic[4] = {'V', 'W', 'T', 'F'};

void AppendLine(std::string& text, const char* line) {
  text += line;
  text += "\r\n";
}

}  // namespace

std::vector<uint8_t> EncodeWaterfall(const WaterfallResult& wf) {
  ByteWriter w;
  w.Raw(kWaterfallMagic, 4);
  w.Put<uint16_t>(kWaterfallFileVersion);
  w.Put<float>(wf.stepMs);
  w.Put<float>(wf.firstMs);
  w.Put<uint8_t>(wf.spl ? 1 : 0);
  w.Put<uint16_t>(static_cast<uint16_t>(wf.frequency.size()));
  w.Put<uint16_t>(static_cast<uint16_t>(wf.sliceDb.size()));
  for (float f : wf.frequency) w.Put<float>(f);
  // Rows carry no length of their own, so each must hold as many values as there are frequencies.
  for (const auto& row : wf.sliceDb)
    for (float v : row) w.Put<float>(v);
  return w.Take();
}

bool DecodeWaterfall(const std::vector<uint8_t>& bytes, WaterfallResult& out, std::string& why) {
  ByteReader rd(bytes);
  if (!rd.Match(kWaterfallMagic, 4)) {
    why = "not a waterfall file";
    return false;
  }
  const uint16_t version = rd.Take<uint16_t>();
  if (version != 1 && version != kWaterfallFileVersion) {
    why = "another version of the waterfall file";
    return false;
  }
  WaterfallResult w;
  w.stepMs = rd.Take<float>();
  w.firstMs = rd.Take<float>();
  if (version >= 2) w.spl = rd.Take<uint8_t>() != 0;
  const uint16_t points = rd.Take<uint16_t>();
  const uint16_t slices = rd.Take<uint16_t>();
  // Version 2 has 19 bytes before the arrays, so 100 points and 20 slices need 19 + 400 + 8000 =
  // 8419 bytes. Zero slices pass, zero points do not.
  const size_t expected = rd.At() + 4u * points + 4u * points * slices;
  if (!rd.ok() || bytes.size() != expected || points == 0) {
    why = "the waterfall file is damaged or short";
    return false;
  }
  w.frequency.resize(points);
  for (float& f : w.frequency) f = rd.Take<float>();
  w.sliceDb.assign(slices, std::vector<float>(points));
  for (auto& row : w.sliceDb)
    for (float& v : row) v = rd.Take<float>();
  // The caller's waterfall changes only here, so a refused file leaves it as it was.
  out = std::move(w);
  return true;
}

std::string WaterfallText(const WaterfallResult& w, const char* name) {
  std::string text;
  char line[64];
  AppendLine(text, "* VARO cumulative spectral decay");
  std::snprintf(line, sizeof line, "* Name: %s", name ? name : "");
  AppendLine(text, line);
  AppendLine(text, w.spl ? "* ms Hz dB(SPL per volt)" : "* ms Hz dB(re 1 V/V)");
  for (size_t k = 0; k < w.sliceDb.size(); ++k)
    for (size_t i = 0; i < w.frequency.size(); ++i) {
      std::snprintf(line, sizeof line, "%.2f %.2f %.2f", w.firstMs + k * w.stepMs, w.frequency[i],
                    w.sliceDb[k][i]);
      AppendLine(text, line);
    }
  return text;
}
