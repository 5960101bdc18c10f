/*
 * Packs the state that the MLS windows keep into one checksummed block of bytes and unpacks it
 * again. Writer and reader pass through the fields in the same fixed order: flags, settings, two
 * text fields, the measurement as an embedded response file with its length in front, the
 * overlays, and the checksum last. The reader tests magic, checksum and version before it looks at
 * a field, then the ranges, and works on a local record that replaces the caller's once the whole
 * block has passed.
 */
#include "modules/mls/mls_scratch.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <initializer_list>

#include "dsp/bytes.h"
#include "modules/mls/mls_result_file.h"

namespace {

constexpr char kMagic[4] = {'V', 'M', 'S', 'C'};
constexpr size_t kNameBytes = 9, kCommentBytes = 49;
constexpr int kMaxOverlays = 9;

// A text field that must end in its zero.
bool GetText(ByteReader& in, size_t size, std::string& text) {
  std::vector<char> field(size);
  // With the last byte zero, building the string from the field cannot run past its end; the
  // 9-byte name therefore holds at most 8 characters.
  if (!in.Raw(field.data(), size) || field[size - 1] != 0) return false;
  text = field.data();
  return true;
}

bool Finite(std::initializer_list<float> values) {
  for (float v : values)
    if (!std::isfinite(v)) return false;
  return true;
}

// Impulse, rate and gate of an overlay are not written, so an overlay read back has the defaults
// there.
void PutResponse(ByteWriter& out, const MlsResult& r) {
  out.U16(static_cast<uint16_t>(r.frequency.size()));
  out.U8(r.spl ? 1 : 0);
  out.F32(r.sensitivityDb);
  for (size_t i = 0; i < r.frequency.size(); ++i) {
    out.F32(r.frequency[i]);
    out.F32(r.response[i].re);
    out.F32(r.response[i].im);
  }
}

// A refusal can leave r partly filled; DecodeMlsScratch then drops the whole local record.
bool GetResponse(ByteReader& in, MlsResult& r) {
  uint16_t points = 0;
  uint8_t spl = 0;
  if (!in.U16(points) || points > kMlsResponsePoints || !in.U8(spl) || spl > 1 ||
      !in.F32(r.sensitivityDb) || !Finite({r.sensitivityDb}))
    return false;
  r.spl = spl != 0;
  r.frequency.resize(points);
  r.response.resize(points);
  for (int i = 0; i < points; ++i) {
    float re = 0.0f, im = 0.0f;
    if (!in.F32(r.frequency[i]) || !in.F32(re) || !in.F32(im) || !Finite({r.frequency[i], re, im}))
      return false;
    // Frequencies must be positive and strictly rising, since the graph takes their logarithm; 100
    // Hz followed by 100 Hz is refused. The first point has nothing before it to compare with.
    if (r.frequency[i] <= 0.0f || (i > 0 && r.frequency[i] <= r.frequency[i - 1])) return false;
    r.response[i] = {re, im};
  }
  return true;
}

}  // namespace

std::vector<uint8_t> EncodeMlsScratch(const MlsScratch& s) {
  ByteWriter out;
  out.Raw(kMagic, 4);
  out.U16(kMlsScratchVersion);
  out.U8(s.valid ? 1 : 0);
  out.U8(s.impulse ? 1 : 0);
  out.U8(s.phase ? 1 : 0);
  out.U8(s.over ? 1 : 0);
  out.F32(s.levelDb);
  out.F32(s.gateStartMs);
  out.F32(s.gateEndMs);
  out.F32(s.waterfall.stepMs);
  out.U16(static_cast<uint16_t>(s.waterfall.sliceCount));
  out.F32(s.waterfall.lowHz);
  out.F32(s.waterfall.highHz);
  out.F32(s.waterfall.riseMs);
  out.Text(s.name, kNameBytes);
  out.Text(s.comment, kCommentBytes);
  // The measurement in the layout of its own file, so that one reader checks both.
  const std::vector<uint8_t> result =
      s.valid ? EncodeMlsResult(s.result, s.comment.c_str()) : std::vector<uint8_t>{};
  // The length is 0 when no measurement is kept, and the decoder refuses any other length in that
  // case.
  out.I32(static_cast<int32_t>(result.size()));
  out.Raw(result.data(), result.size());
  // The count written is the limited one, so the reader expects just the overlays that follow; of
  // a longer list the first nine go in.
  const size_t overlays = std::min<size_t>(s.overlays.size(), kMaxOverlays);
  out.U8(static_cast<uint8_t>(overlays));
  for (size_t k = 0; k < overlays; ++k) PutResponse(out, s.overlays[k]);
  out.Crc();
  return out.Take();
}

bool DecodeMlsScratch(const std::vector<uint8_t>& bytes, MlsScratch& scratch, std::string& why) {
  // Magic, version and checksum take 4 + 2 + 4 = 10 bytes. The test also keeps size() - 4 below
  // from wrapping round on a tiny file.
  if (bytes.size() < 10 || std::memcmp(bytes.data(), kMagic, 4) != 0) {
    why = "not an MLS scratch file";
    return false;
  }
  const size_t crcAt = bytes.size() - 4;
  // The checksum covers everything before its own four bytes, the version included, so a damaged
  // version number is reported as damage and not as another version.
  if (Crc32(bytes.data(), crcAt) != ByteReader(bytes, crcAt).Take<uint32_t>()) {
    why = "the MLS scratch file is damaged";
    return false;
  }
  ByteReader in(bytes, 4);
  uint16_t version = 0;
  if (!in.U16(version) || version != kMlsScratchVersion) {
    why = "another version of the MLS scratch file";
    return false;
  }
  MlsScratch s;
  uint8_t flags[4] = {};
  uint16_t slices = 0;
  int32_t resultBytes = 0;
  bool ok = in.Raw(flags, 4) && in.F32(s.levelDb) && in.F32(s.gateStartMs) && in.F32(s.gateEndMs) &&
            in.F32(s.waterfall.stepMs) && in.U16(slices) && in.F32(s.waterfall.lowHz) &&
            in.F32(s.waterfall.highHz) && in.F32(s.waterfall.riseMs) &&
            GetText(in, kNameBytes, s.name) && GetText(in, kCommentBytes, s.comment) &&
            in.I32(resultBytes);
  for (uint8_t f : flags) ok = ok && f <= 1;
  // The length is only bounded here: Left() still counts the overlays and the checksum, and the
  // tests further down settle whether the parts fit together exactly.
  ok = ok &&
       Finite({s.levelDb, s.gateStartMs, s.gateEndMs, s.waterfall.stepMs, s.waterfall.lowHz,
               s.waterfall.highHz, s.waterfall.riseMs}) &&
       s.levelDb >= -63.0f && s.levelDb <= 12.0f && s.gateStartMs >= 0.0f &&
       s.gateEndMs > s.gateStartMs && s.waterfall.stepMs > 0.0f && slices >= 2 && slices <= 60 &&
       s.waterfall.lowHz > 0.0f && s.waterfall.highHz > s.waterfall.lowHz &&
       s.waterfall.riseMs >= 0.0f && resultBytes >= 0 &&
       static_cast<size_t>(resultBytes) <= in.Left();
  if (!ok) {
    why = "the MLS scratch file holds values out of range";
    return false;
  }
  s.valid = flags[0] != 0;
  s.impulse = flags[1] != 0, s.phase = flags[2] != 0, s.over = flags[3] != 0;
  s.waterfall.sliceCount = slices;
  if (s.valid) {
    // The embedded file is cut out as a vector of its own because DecodeMlsResult compares the
    // size of the whole vector with what its header announces. The comment it returns is dropped
    // in favour of the scratch file's own field.
    const std::vector<uint8_t> result(
        bytes.begin() + static_cast<std::ptrdiff_t>(in.At()),
        bytes.begin() + static_cast<std::ptrdiff_t>(in.At()) + resultBytes);
    std::string comment;
    if (!DecodeMlsResult(result, s.result, comment, why)) return false;
  } else if (resultBytes != 0) {
    why = "the MLS scratch file holds a measurement it says it has not";
    return false;
  }
  // The measurement was read from a copy, so this reader still stands at its start and has to step
  // over it.
  in.Skip(static_cast<size_t>(resultBytes));
  uint8_t overlays = 0;
  if (!in.U8(overlays) || overlays > kMaxOverlays) {
    why = "the MLS scratch file holds values out of range";
    return false;
  }
  s.overlays.resize(overlays);
  for (MlsResult& r : s.overlays)
    if (!GetResponse(in, r)) {
      why = "an overlay of the MLS scratch file is damaged";
      return false;
    }
  // Just the four bytes of the checksum may remain; anything more is data that no field accounts
  // for.
  if (in.Left() != 4) {
    why = "the MLS scratch file is too long";
    return false;
  }
  scratch = std::move(s);
  return true;
}
