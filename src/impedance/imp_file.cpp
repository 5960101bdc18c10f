/*
 * Turns the impedance module's state into the bytes of its data file and back. Saving gathers the
 * globals into an ImpedanceFileData, encodes it and writes it; loading reads and decodes into such
 * a record and touches the globals only when every check has passed. The Put and Get pairs define
 * the byte layout between them, so a field added or moved in one must change in the other, along
 * with the fixed offsets and the layout version.
 */
#include "impedance/imp_file.h"

#include <cmath>
#include <cstring>
#include <string>

#include "impedance/curve_fields.h"
#include "platform/dos.h"

namespace {

constexpr size_t kCurveBytes = sizeof(ImpedanceCurve);
constexpr size_t kImpedanceCrcAt = 338;
// The fields before the count add up to this offset: 8 + 9 + 51 + 26 + 18 = 112.
constexpr size_t kImpedanceCountAt = 112;

// The checksum sits at the end of the header, just before the curve it also covers.
static_assert(kImpedanceCrcAt + 4 == kImpedanceHeaderSize);
constexpr CurveFileFrame kImpedanceFrame{kImpedanceFileSize, "VIMP", "an impedance data file",
                                         kImpedanceLayoutVersion, kImpedanceCrcAt};

// Written field by field, 26 bytes in all, so padding in the struct never reaches the file.
// GetSettings must take the fields in this same order.
void PutSettings(ByteWriter& w, const ImpedanceSettings& s) {
  w.F32(s.AmplitudeMax);
  w.F32(s.AmplitudeMin);
  w.U8(s.LogAmplitude);
  w.U8(s.AutoScale);
  w.U8(s.FrequencyScale);
  w.U8(s.Resolution);
  w.F32(s.StartFrequency);
  w.F32(s.StopFrequency);
  w.U8(s.Speed);
  w.U8(s.ImpedanceMode);
  w.F32(s.ReferenceResistance);
}

ImpedanceSettings GetSettings(ByteReader& r) {
  ImpedanceSettings s;
  s.AmplitudeMax = r.Take<float>();
  s.AmplitudeMin = r.Take<float>();
  s.LogAmplitude = r.Take<uint8_t>();
  s.AutoScale = r.Take<uint8_t>();
  s.FrequencyScale = r.Take<uint8_t>();
  s.Resolution = r.Take<uint8_t>();
  s.StartFrequency = r.Take<float>();
  s.StopFrequency = r.Take<float>();
  s.Speed = r.Take<uint8_t>();
  s.ImpedanceMode = r.Take<uint8_t>();
  s.ReferenceResistance = r.Take<float>();
  return s;
}

// The ranges the settings dialogs keep the record in.
bool SettingsInRange(const ImpedanceSettings& s, std::string& reason) {
  // Start and stop need no isfinite test: a NaN fails every comparison, and an infinity falls
  // outside 10 to 20000. A logarithmic axis also needs a bottom above 0, because 0 has no
  // logarithm.
  const bool ok =
      std::isfinite(s.AmplitudeMax) && std::isfinite(s.AmplitudeMin) && s.AmplitudeMin >= 0.0f &&
      s.AmplitudeMax > s.AmplitudeMin && (!s.LogAmplitude || s.AmplitudeMin > 0.0f) &&
      s.LogAmplitude <= 1 && s.AutoScale <= 1 && s.FrequencyScale < kFrequencyScaleCount &&
      s.Resolution < kResolutionCount && s.StartFrequency >= 10.0f && s.StopFrequency <= 20000.0f &&
      s.StartFrequency <= s.StopFrequency && s.Speed <= 2 && s.ImpedanceMode <= 2 &&
      std::isfinite(s.ReferenceResistance) && s.ReferenceResistance > 0.0f;
  if (!ok) reason = "the settings in the file are out of range";
  return ok;
}

void PutConditions(ByteWriter& w, const MeasurementConditions& c) {
  w.U8(c.Mode);
  w.F32(c.ReferenceOhms);
  w.F32(c.LevelDb);
  w.U16(c.SampleRate);
  w.U16(c.Year);
  w.U8(c.Month);
  w.U8(c.Day);
  w.U8(c.Hour);
  w.U8(c.Minute);
  w.U8(c.Second);
}

MeasurementConditions GetConditions(ByteReader& r) {
  MeasurementConditions c;
  c.Mode = r.Take<uint8_t>();
  c.ReferenceOhms = r.Take<float>();
  c.LevelDb = r.Take<float>();
  c.SampleRate = r.Take<uint16_t>();
  c.Year = r.Take<uint16_t>();
  c.Month = r.Take<uint8_t>();
  c.Day = r.Take<uint8_t>();
  c.Hour = r.Take<uint8_t>();
  c.Minute = r.Take<uint8_t>();
  c.Second = r.Take<uint8_t>();
  return c;
}

bool ConditionsInRange(const MeasurementConditions& c, std::string& reason) {
  // Month and day may be 0, so conditions that are all zero pass. Sample rate and year are taken
  // as they come.
  const bool ok = c.Mode <= 2 && std::isfinite(c.ReferenceOhms) && std::isfinite(c.LevelDb) &&
                  c.Month <= 12 && c.Day <= 31 && c.Hour < 24 && c.Minute < 60 && c.Second < 60;
  if (!ok) reason = "the measurement conditions in the file are out of range";
  return ok;
}

}  // namespace

std::vector<uint8_t> EncodeImpedanceFile(const ImpedanceFileData& data) {
  ByteWriter head(kImpedanceFileSize);
  head.Raw("VIMP", 4);
  head.U16(kImpedanceLayoutVersion);
  head.U16(kImpedanceHeaderSize);
  PutCurveName(head, data.name);
  PutCurveComment(head, data.comment);
  PutSettings(head, data.settings);
  PutConditions(head, data.conditions);
  head.U16(CurvePointCount(data.curve));
  // The count ends at byte 114, so 224 zeros follow here. The subtraction is unsigned: the fields
  // must never grow past the checksum's offset.
  head.Zeros(kImpedanceCrcAt - head.Size());
  ByteWriter curve(kCurveBytes);
  PutCurve(curve, data.curve);
  // The CRC runs over the 338 header bytes first, and its result seeds the run over the curve. It
  // is computed before U32 appends it, so it does not cover itself.
  head.U32(Crc32(curve.Bytes().data(), curve.Size(), Crc32(head.Bytes().data(), head.Size())));
  head.Raw(curve.Bytes().data(), curve.Size());
  return head.Take();
}

FileCheck DecodeImpedanceFile(const std::vector<uint8_t>& bytes, ImpedanceFileData& data) {
  // The frame check comes first because the reads below use fixed offsets and count on a file of
  // full length.
  FileCheck check = CheckCurveFileFrame(bytes, kImpedanceFrame);
  if (!check) return check;
  // Starts behind the 4-byte signature and the 2-byte version, at the header size.
  ByteReader r(bytes, 6);
  if (r.Take<uint16_t>() != kImpedanceHeaderSize)
    return FileCheck::Refused("the header is not 342 bytes long");
  // Everything is decoded into a local record, and data is assigned only at the end, so a refusal
  // at any step leaves the caller's record as it was.
  ImpedanceFileData got;
  std::string reason;
  if (!GetCurveName(r, got.name, reason) || !GetCurveComment(r, got.comment, reason))
    return FileCheck::Refused(reason);
  got.settings = GetSettings(r);
  got.conditions = GetConditions(r);
  // The second test is skipped when the first fails, so the reason shown belongs to the first
  // group out of range.
  if (!SettingsInRange(got.settings, reason) || !ConditionsInRange(got.conditions, reason))
    return FileCheck::Refused(reason);
  const uint16_t points = ByteReader(bytes, kImpedanceCountAt).Take<uint16_t>();
  ByteReader curve(bytes, kImpedanceHeaderSize);
  GetCurve(curve, got.curve);
  // The stored count must agree with the curve itself, which guards against a header and curve
  // that do not belong together.
  const FileCheck curveCheck = CheckCountedCurve(got.curve, points);
  if (!curveCheck) return curveCheck;
  data = got;
  return curveCheck;
}

bool WriteImpedanceFile(const char* name, const ImpedanceFileData& data) {
  return EncodeAndWrite(name, data, EncodeImpedanceFile);
}

FileCheck ReadImpedanceFile(const char* name, ImpedanceFileData& data) {
  return ReadAndDecode(name, data, DecodeImpedanceFile);
}

bool SaveImpedanceState(const char* name) {
  static ImpedanceFileData data;
  std::memcpy(data.name, CurveName, sizeof data.name);
  std::memcpy(data.comment, CurveComment, sizeof data.comment);
  data.settings = ImpSettings;
  data.conditions = CurveConditions;
  // Copies all 536 points, so CurvePtr must point to a full curve, not just to the points in use.
  std::memcpy(data.curve, CurvePtr, sizeof data.curve);
  return WriteImpedanceFile(name, data);
}

FileCheck LoadImpedanceState(const char* name) {
  static ImpedanceFileData data;
  FileCheck check = ReadImpedanceFile(name, data);
  // Returning here keeps the current curve, name and settings on screen when the file is refused.
  if (!check) return check;
  std::memcpy(CurveName, data.name, sizeof data.name);
  std::memcpy(CurveComment, data.comment, sizeof data.comment);
  ImpSettings = data.settings;
  CurveConditions = data.conditions;
  std::memcpy(CurvePtr, data.curve, sizeof data.curve);
  CurveValid = true;
  return check;
}
