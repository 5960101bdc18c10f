#pragma once
// What the impedance module's binary files (.IMP, .SML and the scratch curves) share: the check
// of a curve, the name and comment fields, and their frame. That frame is older than the kit's
// rule and stays as the files have it: a 4-character mark, the layout version after it, a fixed
// size, and a CRC-32 of every byte but its own four.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "board/curve_point.h"
#include "modules/files/file_kit.h"

// Points before the terminating zero frequency, or -1 with the reason when the curve is not one
// the program could have made: a frequency that is not finite and positive or does not rise, a
// non-finite value, or a point with a frequency after the end.
int CheckCurve(const CurvePoint* curve, std::string& reason);
// The count a header gives: CheckCurve's, or 0 for a curve it refuses.
uint16_t CurvePointCount(const CurvePoint* curve);
// A curve checked against the number of points its header gives.
FileCheck CheckCountedCurve(const CurvePoint* curve, uint16_t points);

struct CurveFileFrame {
  size_t size;        // of the whole file
  const char* magic;  // 4 characters at byte 0; the version follows at byte 4
  const char* kind;   // the file in the reasons: "an impedance data file"
  uint16_t version;
  size_t crcAt;
};
// The CRC-32 of every byte but the four at crcAt.
uint32_t CrcAround(const std::vector<uint8_t>& bytes, size_t crcAt);
// Mark, size, version and checksum, in that order, so the reason names the first thing wrong.
FileCheck CheckCurveFileFrame(const std::vector<uint8_t>& bytes, const CurveFileFrame& frame);

// A name as a length byte and 8 characters; the text ends at its zero or after 8 characters.
void PutCurveName(ByteWriter& out, const char* name);
bool GetCurveName(ByteReader& in, char* name, std::string& reason);
// The comment buffer as kept in memory, 51 bytes; it must hold its zero.
void PutCurveComment(ByteWriter& out, const char* comment);
bool GetCurveComment(ByteReader& in, char* comment, std::string& reason);
