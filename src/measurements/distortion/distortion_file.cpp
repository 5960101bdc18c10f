/*
 * Turns a distortion curve with its settings and comment into a framed binary file and back, and
 * into a text table. PutSettings and PutPoint fix the byte order that GetSettings and GetPoint
 * must follow field by field, since the payload carries no field names. The readers also take the
 * file's version, and stop early or fill in values where an older layout ends. Decoding checks the
 * frame, then the settings and count, then the points, and hands over its result when all of them
 * have passed.
 */
#include "measurements/distortion/distortion_file.h"

#include <cmath>
#include <cstdio>

namespace {

// Version 1 ends its settings in three zeros after the averages and its points after the
// residual crest factor; version 2 adds the drive, the microphone and each point's generator
// level; version 3 the sweep's seconds and each point's harmonic phases.
constexpr FileFrame kDistortionFrame{"VDST", 3, "a distortion file"};
constexpr size_t kCommentBytes = 40;

// Writes 32 bytes, the single zero included. A field added, dropped or moved here shifts
// everything behind it, so it needs a new version number and a matching branch in GetSettings.
void PutSettings(ByteWriter& out, const DistortionSettings& s) {
  out.F32(s.startHz);
  out.F32(s.stopHz);
  out.U8(s.resolution);
  out.U8(s.speed);
  out.U8(s.harmonics);
  out.U8(static_cast<uint8_t>(s.method));
  out.F32(s.levelDb);
  out.U8(s.averages);
  out.U8(static_cast<uint8_t>(s.drive));
  out.U8(s.micCorrection);
  out.Zeros(1);
  out.F32(s.targetSplDb);
  out.F32(s.sensitivityDb);
  out.F32(s.sweepSeconds);
}

// False means the payload ran out. Fields an older version lacks keep the value s came in with.
// Enum values are cast as they stand; DecodeDistortionFile checks their range afterwards.
bool GetSettings(ByteReader& in, uint16_t version, DistortionSettings& s) {
  uint8_t method = 0, drive = 0;
  if (!(in.F32(s.startHz) && in.F32(s.stopHz) && in.U8(s.resolution) && in.U8(s.speed) &&
        in.U8(s.harmonics) && in.U8(method) && in.F32(s.levelDb) && in.U8(s.averages)))
    return false;
  s.method = static_cast<DistortionMethod>(method);
  // These three bytes bring the version 1 settings to 20, where the comment begins.
  if (version < 2) return in.Skip(3);
  if (!(in.U8(drive) && in.U8(s.micCorrection) && in.Skip(1) && in.F32(s.targetSplDb) &&
        in.F32(s.sensitivityDb)))
    return false;
  s.drive = static_cast<DistortionDrive>(drive);
  return version < 3 || in.F32(s.sweepSeconds);
}

void PutPoint(ByteWriter& out, const DistortionPoint& p) {
  out.F32(p.frequency);
  out.F32(p.fundamentalVolts);
  for (float h : p.harmonics) out.F32(h);
  out.F32(p.thd);
  out.F32(p.thdn);
  out.F32(p.highHarmonics);
  out.F32(p.residualCrest);
  out.F32(p.generatorDb);
  for (float a : p.harmonicPhases) out.F32(a);
}

// A version 1 point took the settings' level; points before version 3 have no phases.
bool GetPoint(ByteReader& in, uint16_t version, float levelDb, DistortionPoint& p) {
  bool ok = in.F32(p.frequency) && in.F32(p.fundamentalVolts);
  // Once a read has failed, ok stays false and the remaining reads are not tried.
  for (float& h : p.harmonics) ok = ok && in.F32(h);
  ok = ok && in.F32(p.thd) && in.F32(p.thdn) && in.F32(p.highHarmonics) && in.F32(p.residualCrest);
  // Set before the version test, so that a version 1 point keeps it and a later one overwrites it
  // with its own level.
  p.generatorDb = levelDb;
  ok = ok && (version < 2 || in.F32(p.generatorDb));
  for (float& a : p.harmonicPhases) a = NAN;
  if (version < 3) return ok;
  for (float& a : p.harmonicPhases) ok = ok && in.F32(a);
  return ok;
}

}  // namespace

std::vector<uint8_t> EncodeDistortionFile(const DistortionFileData& data) {
  ByteWriter out;
  PutSettings(out, data.settings);
  out.Text(data.comment, kCommentBytes);
  // The count goes ahead of the points because the decoder sizes its loop by it; it must match the
  // entries filled in curve.points.
  out.U16(static_cast<uint16_t>(data.curve.count));
  for (int i = 0; i < data.curve.count; ++i) PutPoint(out, data.curve.points[i]);
  return FramePayload(kDistortionFrame, out.Bytes());
}

FileCheck DecodeDistortionFile(const std::vector<uint8_t>& bytes, DistortionFileData& data) {
  std::vector<uint8_t> payload;
  uint16_t version = 0;
  FileCheck check = UnframePayload(kDistortionFrame, bytes, payload, &version);
  if (!check) return check;
  ByteReader in(payload);
  DistortionSettings s;
  uint16_t count = 0;
  if (!GetSettings(in, version, s)) return FileCheck::Refused("is short");
  const std::string comment = in.Text(kCommentBytes);
  if (!in.ok() || !in.U16(count)) return FileCheck::Refused("is short");
  // The count is checked before the loop below, which would otherwise write past curve.points. The
  // harmonics limit guards the slots, indexed by h - 2. The seconds are tested as a negated range
  // so that a NaN is refused too; 10.24 s is the longest log sweep, 16384 samples at 1600 Hz.
  if (count > kDistortionPoints || s.resolution > 4 || s.speed > 2 || s.harmonics < 2 ||
      s.harmonics > kHighestHarmonic || static_cast<uint8_t>(s.method) > 1 || s.averages < 1 ||
      s.averages > 64 || static_cast<uint8_t>(s.drive) > 1 || s.micCorrection > 1 ||
      !(s.sweepSeconds >= 0.0f && s.sweepSeconds <= 10.24f))
    return FileCheck::Refused("is damaged");
  DistortionCurve curve;
  for (int i = 0; i < count; ++i)
    if (!GetPoint(in, version, s.levelDb, curve.points[i])) return FileCheck::Refused("is short");
  curve.count = count;
  // From here nothing can be refused any more, so a file turned down above leaves the caller's
  // data as it was.
  data.settings = s;
  data.comment = comment;
  data.curve = curve;
  return FileCheck::Taken();
}

bool SaveDistortionFile(const char* dosName, const DistortionFileData& data) {
  return EncodeAndWrite(dosName, data, EncodeDistortionFile);
}

FileCheck LoadDistortionFile(const char* dosName, DistortionFileData& data) {
  return ReadAndDecode(dosName, data, DecodeDistortionFile);
}

// Expects s.harmonics within 2..9, as it indexes the slots of a point. Missing readings print as a
// dash padded to the column's width, so the columns stay in line.
std::string DistortionText(const DistortionCurve& curve, const DistortionSettings& s,
                           const std::string& comment) {
  static const char* const kMethods[] = {"stepped sine", "log sweep"};
  std::string text = "* VARO distortion\r\n";
  if (!comment.empty()) text += "* " + comment + "\r\n";
  char line[256];
  // The mask keeps the index within the two names.
  std::snprintf(line, sizeof line, "* %s %.1f to %.1f Hz at %.1f dB, THD of H2..H%d\r\n",
                kMethods[static_cast<int>(s.method) & 1], s.startHz, s.stopHz, s.levelDb,
                s.harmonics);
  text += line;
  if (SplUnits(s)) {
    std::snprintf(line, sizeof line, "* driven to %.1f dB SPL, %.1f dB SPL/V%s\r\n", s.targetSplDb,
                  s.sensitivityDb, s.micCorrection ? ", mic.cal applied" : "");
    text += line;
  }
  text += SplUnits(s) ? "* Hz dBSPL" : "* Hz dBV";
  for (int h = 2; h <= s.harmonics; ++h) text += " H" + std::to_string(h) + "dB";
  text += " THD% THD+N%";
  for (int h = 2; h <= s.harmonics; ++h) text += " H" + std::to_string(h) + "deg";
  text += "\r\n";
  for (int i = 0; i < curve.count; ++i) {
    const DistortionPoint& p = curve.points[i];
    // A point the log sweep's band does not reach has no reading at all.
    const bool read = p.fundamentalVolts > 0.0f;
    if (read)
      std::snprintf(line, sizeof line, "%10.2f %8.2f", p.frequency, FundamentalLevelDb(p, s));
    else
      std::snprintf(line, sizeof line, "%10.2f %8s", p.frequency, "-");
    text += line;
    for (int h = 2; h <= s.harmonics; ++h) {
      const float r = p.harmonics[h - 2];
      // Tested before the conversion, because RatioDb turns the marker into -200 dB, which would
      // pass for a reading. A ratio of 0.01 prints as -40.00.
      if (r == kNotMeasured)
        std::snprintf(line, sizeof line, " %8s", "-");
      else
        std::snprintf(line, sizeof line, " %8.2f", RatioDb(r));
      text += line;
    }
    // With no harmonic measured ThdOf gives 0, which would look like a perfect result, so the
    // fundamental decides whether a figure is shown.
    if (read)
      std::snprintf(line, sizeof line, " %9.4f", Percent(p.thd));
    else
      std::snprintf(line, sizeof line, " %9s", "-");
    text += line;
    // The log sweep has no THD+N.
    if (p.thdn < 0)
      std::snprintf(line, sizeof line, " %9s", "-");
    else
      std::snprintf(line, sizeof line, " %9.4f", Percent(p.thdn));
    text += line;
    for (int h = 2; h <= s.harmonics; ++h) {
      const float a = p.harmonicPhases[h - 2];
      if (std::isfinite(a))
        std::snprintf(line, sizeof line, " %7.1f", a);
      else
        std::snprintf(line, sizeof line, " %7s", "-");
      text += line;
    }
    text += "\r\n";
  }
  return text;
}
