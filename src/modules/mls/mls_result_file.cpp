/*
 * Turns one MLS measurement into the bytes of a response file and back. The encoder writes a fixed
 * run of header fields, then the impulse taps, then one triple of frequency, real and imaginary
 * part for each point. The decoder takes them in the same order, so a field added on one side
 * needs its counterpart on the other, behind a version test. Decoding fills a local result and
 * hands it over after the last check, so a refused file leaves the caller's result and comment as
 * they were.
 */
#include "modules/mls/mls_result_file.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "dsp/bytes.h"

namespace {

constexpr char kMlsMagic[4] = {'V', 'M', 'L', 'R'};
constexpr size_t kCommentBytes = 64;

}  // namespace

std::vector<uint8_t> EncodeMlsResult(const MlsResult& r, const char* comment) {
  ByteWriter w;
  w.Raw(kMlsMagic, 4);
  w.Put<uint16_t>(kMlsFileVersion);
  w.Put<uint16_t>(r.sampleRate);
  w.Put<int16_t>(r.inputRange);
  w.Put<float>(r.levelDb);
  w.Put<uint8_t>(r.channel);
  w.Put<uint8_t>(r.micCorrected ? 1 : 0);
  w.Put<float>(r.gateStartMs);
  w.Put<float>(r.gateEndMs);
  w.Put<uint8_t>(r.spl ? 1 : 0);
  w.Put<float>(r.sensitivityDb);
  w.Text(comment ? comment : "", kCommentBytes);
  w.Put<uint16_t>(static_cast<uint16_t>(r.impulse.size()));
  w.Put<uint16_t>(static_cast<uint16_t>(r.frequency.size()));
  for (float v : r.impulse) w.Put<float>(v);
  // The frequency count governs both arrays, so response must hold at least as many entries as
  // frequency.
  for (size_t i = 0; i < r.frequency.size(); ++i) {
    w.Put<float>(r.frequency[i]);
    w.Put<float>(r.response[i].re);
    w.Put<float>(r.response[i].im);
  }
  return w.Take();
}

bool DecodeMlsResult(const std::vector<uint8_t>& bytes, MlsResult& out, std::string& comment,
                     std::string& why) {
  ByteReader rd(bytes);
  if (!rd.Match(kMlsMagic, 4)) {
    why = "not an MLS response file";
    return false;
  }
  const uint16_t version = rd.Take<uint16_t>();
  if (version != 1 && version != kMlsFileVersion) {
    why = "another version of the MLS file";
    return false;
  }
  MlsResult r;
  r.sampleRate = rd.Take<uint16_t>();
  r.inputRange = rd.Take<int16_t>();
  r.levelDb = rd.Take<float>();
  r.channel = rd.Take<uint8_t>();
  r.micCorrected = rd.Take<uint8_t>() != 0;
  r.gateStartMs = rd.Take<float>();
  r.gateEndMs = rd.Take<float>();
  // These five bytes stand in front of the comment and exist from version 2 on; taking them from a
  // version 1 file would shift all that follows.
  if (version >= 2) {
    r.spl = rd.Take<uint8_t>() != 0;
    r.sensitivityDb = rd.Take<float>();
  }
  const std::string text = rd.Text(kCommentBytes);
  const uint16_t taps = rd.Take<uint16_t>();
  const uint16_t points = rd.Take<uint16_t>();
  if (!rd.ok() || taps != kImpulseLength || points > kMlsResponsePoints || r.sampleRate == 0 ||
      r.channel > 1 || !std::isfinite(r.sensitivityDb) || !std::isfinite(r.gateStartMs) ||
      !std::isfinite(r.gateEndMs)) {
    why = "the MLS file is damaged";
    return false;
  }
  // Four bytes for a tap and twelve for a point: 16384 taps and 529 points make 65536 + 6348 =
  // 71884 bytes after the header. The size must match exactly before the arrays are filled.
  const size_t expected = rd.At() + 4u * taps + 12u * points;
  if (bytes.size() != expected) {
    why = bytes.size() < expected ? "the MLS file is short" : "the MLS file is too long";
    return false;
  }
  r.impulse.resize(taps);
  for (float& v : r.impulse) v = rd.Take<float>();
  for (int i = 0; i < points; ++i) {
    r.frequency.push_back(rd.Take<float>());
    const float re = rd.Take<float>();
    const float im = rd.Take<float>();
    r.response.push_back({re, im});
  }
  out = std::move(r);
  comment = text;
  return true;
}
