#pragma once
// The one file kit of the program: little-endian bytes and their CRC-32 (dsp/bytes.h, where the
// lowest floor reaches them too), whole files to and from the disk, what reading one came to,
// the frame of every new format of ours, the 536-point curve that most of our files carry, and
// the header of the measurement files.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "board/curve_point.h"
#include "dsp/bytes.h"

// What reading one of our files came to: taken, or the reason it was refused.
struct FileCheck {
  bool ok = false;
  std::string reason;
  explicit operator bool() const { return ok; }

  static FileCheck Taken() { return FileCheck{true, {}}; }
  static FileCheck Refused(std::string why) { return FileCheck{false, std::move(why)}; }
};

// A file written whole (dos::WriteFile: the old one stays when the write fails).
bool WriteFileBytes(const char* dosName, const std::vector<uint8_t>& bytes);
// A file read whole; refused with "cannot read NAME".
FileCheck ReadFileBytes(const char* dosName, std::vector<uint8_t>& bytes);

// A file read whole and handed to its decoder, and data encoded and written whole.
template <typename Data>
FileCheck ReadAndDecode(const char* dosName, Data& data,
                        FileCheck (*decode)(const std::vector<uint8_t>&, Data&)) {
  std::vector<uint8_t> bytes;
  FileCheck check = ReadFileBytes(dosName, bytes);
  return check ? decode(bytes, data) : check;
}
template <typename Data>
bool EncodeAndWrite(const char* dosName, const Data& data,
                    std::vector<uint8_t> (*encode)(const Data&)) {
  return WriteFileBytes(dosName, encode(data));
}

// The frame of every new format of ours:
//    0  magic, 4 characters          4  layout version (16 bits), from 1 up
//    6  payload size (32 bits)      10  CRC-32 of the payload (32 bits)
//   14  the payload
// A reader takes every version from 1 up to the newest it knows, and checks magic, version, size
// and checksum in that order, so that the reason names the first thing that is wrong.
constexpr size_t kFrameHeaderSize = 14;
struct FileFrame {
  const char* magic;  // 4 characters
  uint16_t version;   // the newest layout: the one written, the highest one read
  const char* what;   // the kind in the reasons: "a scope file"
};
std::vector<uint8_t> FramePayload(const FileFrame& frame, const std::vector<uint8_t>& payload);
// The payload and the layout version read, or the reason the file is refused (payload untouched).
FileCheck UnframePayload(const FileFrame& frame, const std::vector<uint8_t>& file,
                         std::vector<uint8_t>& payload, uint16_t* version = nullptr);

// The curve: 536 points of Re, Im and Frequency, singles.
void PutCurve(ByteWriter& out, const CurvePoint* curve);
// False, with the curve partly read, when the bytes end before it does.
bool GetCurve(ByteReader& in, CurvePoint* curve);

// The measurement files (scope, spectrum, response) start with an 8-byte magic and a 16-bit
// version; the fields follow without a size or a checksum.
ByteWriter StartModuleFile(const char (&magic)[8], uint16_t version);
bool WriteModuleFile(const char* dosName, const ByteWriter& out);
// Reads a module file whole and checks its magic and version (1 up to `version`, which
// `versionRead` gets when asked); on success the fields start at `at`. `what` names the kind for
// the refusal ("a spectrum file").
bool OpenModuleFile(const char* dosName, const char (&magic)[8], uint16_t version, const char* what,
                    std::vector<uint8_t>& bytes, size_t& at, std::string& why,
                    uint16_t* versionRead = nullptr);
