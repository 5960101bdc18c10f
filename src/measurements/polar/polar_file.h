#pragma once
// A polar set as files: the whole set in one file of ours (the file kit's frame), one ".frd" per
// angle named as crossover tools read them ("NAME hor 30.frd", "NAME ver -15.frd"), the whole
// set as one text table, and the spatial averages as ".frd" files of their own.
#include <cstdint>
#include <string>
#include <vector>

#include "measurements/polar/polar_analysis.h"
#include "measurements/polar/polar_measurement.h"
#include "modules/files/file_kit.h"

// "VPOL", version 1: plane, method, dB SPL choice (u8 each, one zero), sensitivity, level, gate
// start and end (f32), the comment (48 bytes and a zero), the number of angles (u16), then per
// angle its degrees (f32), its number of points (u16) and the points' frequency, real and
// imaginary parts (f32 each).
constexpr FileFrame kPolarFrame = {"VPOL", 1, "a polar set"};
constexpr size_t kPolarCommentSize = 49;
constexpr size_t kPolarMaxAngles = 721;
constexpr size_t kPolarMaxPoints = 4096;

struct PolarFileData {
  PolarSet set;
  std::string comment;
};
std::vector<uint8_t> EncodePolarSet(const PolarFileData& data);
FileCheck DecodePolarSet(const std::vector<uint8_t>& bytes, PolarFileData& data);

// "NAME hor 30.frd": "hor" or "ver", the angle in whole degrees or with its tenths.
std::string PolarFrdName(const std::string& name, PolarPlane plane, float degrees);
std::string PolarFrdText(const PolarSet& set, const PolarCurve& curve, const std::string& name,
                         const std::string& comment);
// Every angle's level and phase side by side on the on-axis curve's grid (or the first one's).
std::string PolarSetText(const PolarSet& set, const std::string& name, const std::string& comment);
// "NAME Sound power.frd" and its text: one spatial curve, degrees 0.
std::string SpatialFrdName(const std::string& name, int index);
std::string SpatialFrdText(const SpatialAverages& averages, int index, const std::string& name);
