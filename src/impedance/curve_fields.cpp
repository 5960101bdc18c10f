/*
 * Checks impedance curves and the common frame of the files that hold them, and packs and unpacks
 * their name and comment fields. One walk over the curve array serves both sides: it yields the
 * count for a header and is compared with the count a header gives. Each refusal carries a reason
 * in words. The field writers and readers mirror each other byte for byte, so their widths must
 * change together.
 */
#include "impedance/curve_fields.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "impedance/impedance_settings.h"

int CheckCurve(const CurvePoint* curve, std::string& reason) {
  int count = 0;
  while (count < kCurvePoints && curve[count].Frequency != 0.0f) {
    const CurvePoint& p = curve[count];
    if (!std::isfinite(p.Frequency) || p.Frequency < 0.0f) {
      reason = "curve point " + std::to_string(count) + " has no valid frequency";
      return -1;
    }
    // Equal frequencies are refused too: 100, 100 fails just as 100, 90 does.
    if (count > 0 && !(p.Frequency > curve[count - 1].Frequency)) {
      reason = "the frequency of curve point " + std::to_string(count) + " does not rise";
      return -1;
    }
    if (!std::isfinite(p.Re) || !std::isfinite(p.Im)) {
      reason = "curve point " + std::to_string(count) + " has no valid value";
      return -1;
    }
    ++count;
  }
  if (count == kCurvePoints) {
    reason = "no point with frequency 0 ends the curve";
    return -1;
  }
  // The terminator sits at index count, so the scan for leftovers starts one past it.
  for (int i = count + 1; i < kCurvePoints; ++i) {
    if (curve[i].Frequency != 0.0f) {
      reason = "curve point " + std::to_string(i) + " lies after the end of the curve";
      return -1;
    }
  }
  return count;
}

uint16_t CurvePointCount(const CurvePoint* curve) {
  std::string ignored;
  // A refusal's -1 is raised to 0 before the cast, which would otherwise turn it into 65535.
  return static_cast<uint16_t>(std::max(0, CheckCurve(curve, ignored)));
}

FileCheck CheckCountedCurve(const CurvePoint* curve, uint16_t points) {
  std::string reason;
  const int found = CheckCurve(curve, reason);
  if (found < 0) return FileCheck::Refused(reason);
  if (found != points)
    return FileCheck::Refused("the header and the curve disagree on the number of points");
  return FileCheck::Taken();
}

uint32_t CrcAround(const std::vector<uint8_t>& bytes, size_t crcAt) {
  const size_t after = crcAt + 4;
  // The CRC of the front part seeds the one over the rest, joining both as if the four bytes were
  // absent. The buffer must reach at least crcAt + 4, or the unsigned length wraps.
  return Crc32(bytes.data() + after, bytes.size() - after, Crc32(bytes.data(), crcAt));
}

FileCheck CheckCurveFileFrame(const std::vector<uint8_t>& bytes, const CurveFileFrame& frame) {
  ByteReader in(bytes);
  if (!in.Match(frame.magic, 4))
    return FileCheck::Refused(std::string("the file is not ") + frame.kind + " of this program");
  if (bytes.size() != frame.size)
    return FileCheck::Refused("the file has " + std::to_string(bytes.size()) + " bytes; " +
                              frame.kind + " has " + std::to_string(frame.size));
  const uint16_t got = in.Take<uint16_t>();
  if (got != frame.version)
    return FileCheck::Refused("the file is of layout version " + std::to_string(got) +
                              "; this program reads version " + std::to_string(frame.version));
  if (ByteReader(bytes, frame.crcAt).Take<uint32_t>() != CrcAround(bytes, frame.crcAt))
    return FileCheck::Refused("checksum does not match: the file is damaged");
  return FileCheck::Taken();
}

void PutCurveName(ByteWriter& out, const char* name) {
  // "ABC" becomes 3, the three letters and five zeros; the field is nine bytes whatever the name.
  const size_t length = strnlen(name, kCurveNameLength);
  out.U8(static_cast<uint8_t>(length));
  out.Raw(name, length);
  out.Zeros(kCurveNameLength - length);
}

bool GetCurveName(ByteReader& in, char* name, std::string& reason) {
  const uint8_t length = in.Take<uint8_t>();
  char text[kCurveNameLength] = {};
  // The whole field is consumed before the length is judged; a refusal leaves name untouched.
  in.Raw(text, kCurveNameLength);
  if (length > kCurveNameLength) {
    reason = "the curve name in the file is longer than 8 characters";
    return false;
  }
  std::memcpy(name, text, length);
  name[length] = '\0';
  return true;
}

void PutCurveComment(ByteWriter& out, const char* comment) {
  // Zero-filled, so nothing behind the comment's end in the caller's buffer reaches the file.
  char text[kCurveCommentLength + 1] = {};
  std::memcpy(text, comment, strnlen(comment, kCurveCommentLength));
  out.Raw(text, sizeof text);
}

bool GetCurveComment(ByteReader& in, char* comment, std::string& reason) {
  char text[kCurveCommentLength + 1] = {};
  in.Raw(text, sizeof text);
  if (std::memchr(text, '\0', sizeof text) == nullptr) {
    reason = "the comment in the file has no end";
    return false;
  }
  // Copies the full width, so the destination needs kCurveCommentLength + 1 bytes even for a short
  // comment.
  std::memcpy(comment, text, sizeof text);
  return true;
}
