/*
 * Builds the program's own file bytes in memory and checks them on the way back. There are two
 * layouts: a frame that guards its payload with a size and a CRC-32, and a lighter module header
 * after which the fields follow directly. Writers hand the finished bytes over in one call;
 * readers load the whole file before judging any of it. A refusal carries its reason as text.
 */
#include "modules/files/file_kit.h"

#include <cstring>

#include "platform/dos.h"

bool WriteFileBytes(const char* dosName, const std::vector<uint8_t>& bytes) {
  return dos::WriteFile(dosName, bytes.data(), static_cast<uint32_t>(bytes.size()));
}

FileCheck ReadFileBytes(const char* dosName, std::vector<uint8_t>& bytes) {
  if (dos::ReadFile(dosName, bytes)) return FileCheck::Taken();
  return FileCheck::Refused(std::string("cannot read ") + dosName);
}

// ---- the frame ----

std::vector<uint8_t> FramePayload(const FileFrame& frame, const std::vector<uint8_t>& payload) {
  ByteWriter out(kFrameHeaderSize + payload.size());
  out.Raw(frame.magic, 4);
  out.U16(frame.version);
  // The four header fields add up to kFrameHeaderSize, 4 + 2 + 4 + 4 = 14. UnframePayload finds
  // the payload through that constant, so a change here must be made there too.
  out.U32(static_cast<uint32_t>(payload.size()));
  out.U32(Crc32(payload.data(), payload.size()));
  out.Raw(payload.data(), payload.size());
  return out.Take();
}

FileCheck UnframePayload(const FileFrame& frame, const std::vector<uint8_t>& file,
                         std::vector<uint8_t>& payload, uint16_t* version) {
  ByteReader in(file);
  if (!in.Match(frame.magic, 4))
    return FileCheck::Refused(std::string("not ") + frame.what + " (no " +
                              std::string(frame.magic, 4) + " mark)");
  uint16_t got = 0;
  if (!in.U16(got)) return FileCheck::Refused(std::string(frame.what) + " cut short in its header");
  if (got == 0 || got > frame.version)
    return FileCheck::Refused("layout version " + std::to_string(got) +
                              "; this program reads versions 1 to " +
                              std::to_string(frame.version));
  uint32_t size = 0, crc = 0;
  if (!in.U32(size) || !in.U32(crc))
    return FileCheck::Refused(std::string(frame.what) + " cut short in its header");
  // The match must be exact and come before the checksum: the CRC runs over `size` bytes of the
  // file, and a larger size from the header would read past its end. A 114-byte file must say 100.
  if (in.Left() != size)
    return FileCheck::Refused(std::string(frame.what) + " with " + std::to_string(in.Left()) +
                              " bytes after its header; the header says " + std::to_string(size));
  const uint8_t* body = file.data() + kFrameHeaderSize;
  if (Crc32(body, size) != crc)
    return FileCheck::Refused("checksum does not match: the file is damaged");
  payload.assign(body, body + size);
  if (version != nullptr) *version = got;
  return FileCheck::Taken();
}

// ---- the curve ----

void PutCurve(ByteWriter& out, const CurvePoint* curve) {
  // The order Re, Im, Frequency is the one GetCurve reads back; a curve takes 536 * 3 * 4 = 6432
  // bytes.
  for (int i = 0; i < kCurvePoints; ++i) {
    out.F32(curve[i].Re);
    out.F32(curve[i].Im);
    out.F32(curve[i].Frequency);
  }
}

bool GetCurve(ByteReader& in, CurvePoint* curve) {
  for (int i = 0; i < kCurvePoints; ++i)
    if (!(in.F32(curve[i].Re) && in.F32(curve[i].Im) && in.F32(curve[i].Frequency))) return false;
  return true;
}

// ---- the measurement files' header ----

ByteWriter StartModuleFile(const char (&magic)[8], uint16_t version) {
  ByteWriter out;
  out.Raw(magic, 8);
  out.U16(version);
  return out;
}

bool WriteModuleFile(const char* dosName, const ByteWriter& out) {
  return WriteFileBytes(dosName, out.Bytes());
}

bool OpenModuleFile(const char* dosName, const char (&magic)[8], uint16_t version, const char* what,
                    std::vector<uint8_t>& bytes, size_t& at, std::string& why,
                    uint16_t* versionRead) {
  if (!dos::ReadFile(dosName, bytes)) {
    why = "cannot be read";
    return false;
  }
  ByteReader in(bytes);
  if (!in.Match(magic, 8)) {
    why = std::string("is not ") + what;
    return false;
  }
  uint16_t readVersion = 0;
  if (!in.U16(readVersion) || readVersion == 0 || readVersion > version) {
    why = "has a version this program does not read";
    return false;
  }
  // Set only once the header has passed, as is `at`; `bytes` holds the file even after a refusal
  // for its magic or version.
  if (versionRead) *versionRead = readVersion;
  at = in.At();
  return true;
}
