/*
 * Stores one curve as a framed, checksummed file and reads it back. Both directions take the
 * fields by position, so their order has to change together.
 */
#include "impedance/scratch_curve_file.h"

#include <cstring>
#include <vector>

#include "impedance/curve_fields.h"

namespace {

constexpr CurveFileFrame kScratchFrame{kScratchFileSize, "VFRS", "a scratch curve",
                                       kScratchLayoutVersion, kScratchFileSize - 4};

}  // namespace

bool WriteScratchCurve(const char* name, const CurvePoint* curve) {
  ByteWriter w(kScratchFileSize);
  w.Raw("VFRS", 4);
  w.U16(kScratchLayoutVersion);
  w.U16(CurvePointCount(curve));
  PutCurve(w, curve);
  w.Crc();
  return WriteFileBytes(name, w.Bytes());
}

FileCheck ReadScratchCurve(const char* name, CurvePoint* curve) {
  std::vector<uint8_t> bytes;
  FileCheck check = ReadFileBytes(name, bytes);
  if (!check) return check;
  check = CheckCurveFileFrame(bytes, kScratchFrame);
  if (!check) return check;
  // Decoding goes to a separate buffer, so a refused file leaves the caller's curve untouched;
  // being static, it is shared by successive calls.
  static ImpedanceCurve got;
  ByteReader r(bytes, 6);
  const uint16_t points = r.Take<uint16_t>();
  GetCurve(r, got);
  check = CheckCountedCurve(got, points);
  if (check) std::memcpy(curve, got, sizeof got);
  return check;
}
