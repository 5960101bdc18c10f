#pragma once
// The distortion files: "VDST" in the file kit's frame (magic, version, size, CRC) holding the
// settings, a 40-character comment and the points; and the text export, one line per point.
//   payload  0 settings (32 bytes: start, stop, resolution, speed, harmonics, method, level,
//              averages, drive, mic correction, a zero, target SPL, sensitivity, sweep seconds)
//           32 comment (40 bytes, zero-padded)      72 point count (16 bits)
//           74 the points, 92 bytes each: frequency, fundamental volts (rms), H2..H9 re the
//              fundamental (-1: not measured), THD, THD+N, H10 and up, residual crest factor,
//              generator level (dB), H2..H9's phases (degrees, NaN: not measured)
// Earlier versions still read: version 2 without the sweep seconds (0) and the phases (NaN);
// version 1 with 20 bytes of settings ending in three zeros and 56-byte points, as a generator
// level drive with every point at the settings' level.
#include <cstdint>
#include <string>
#include <vector>

#include "measurements/distortion/distortion_measurement.h"
#include "modules/files/file_kit.h"

struct DistortionFileData {
  DistortionSettings settings;
  std::string comment;
  DistortionCurve curve;
};

std::vector<uint8_t> EncodeDistortionFile(const DistortionFileData& data);
FileCheck DecodeDistortionFile(const std::vector<uint8_t>& bytes, DistortionFileData& data);
bool SaveDistortionFile(const char* dosName, const DistortionFileData& data);
FileCheck LoadDistortionFile(const char* dosName, DistortionFileData& data);

// '*' header lines, then per point: Hz, fundamental dBV (dB SPL when driven to a target SPL),
// H2..H(harmonics) in dB re the fundamental ("-" where not measured), THD and THD+N in percent,
// then H2..H(harmonics)'s phases in degrees.
std::string DistortionText(const DistortionCurve& curve, const DistortionSettings& settings,
                           const std::string& comment);
