#pragma once
// What the tests of the impedance module's files share: a scratch program directory, fresh
// module state, and bytes read, written and sealed again independently of the file kit, so that
// the kit's own faults show up here too.
#include <gtest/gtest.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "board/curve_point.h"
#include "impedance/impedance_settings.h"
#include "platform/dos.h"
#include "scratch_dir.h"

namespace test_support {

using Bytes = std::vector<uint8_t>;

// CRC-32 bit by bit (reflected 0xEDB88320), continued from crc.
inline uint32_t Crc(const uint8_t* data, size_t count, uint32_t crc = 0) {
  crc = ~crc;
  for (size_t i = 0; i < count; ++i) {
    crc ^= data[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

inline void PutU32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
inline uint32_t GetU32(const Bytes& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
inline float GetF32(const Bytes& b, size_t at) {
  return std::bit_cast<float>(GetU32(b, at));
}
inline void PutF32(Bytes& b, size_t at, float v) {
  PutU32(b, at, std::bit_cast<uint32_t>(v));
}

// Seals a file again after a change, its CRC-32 in the last four bytes covering the rest.
inline void ResealTrailing(Bytes& b) {
  PutU32(b, b.size() - 4, Crc(b.data(), b.size() - 4));
}

// `points` points on the finest sweep grid from 10 Hz, zero after them.
inline void FillCurve(CurvePoint* curve, int points) {
  std::memset(curve, 0, sizeof(ImpedanceCurve));
  float f = 10.0f;
  for (int i = 0; i < points; ++i, f = f * FrequencyStepRatios[0])
    curve[i] = {6.0f + 0.01f * i, -0.5f * i, f};
}

inline void ExpectSameCurve(const CurvePoint* a, const CurvePoint* b) {
  EXPECT_EQ(std::memcmp(a, b, sizeof(ImpedanceCurve)), 0);
}

class CurveFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dos::SetProgramRoot(dir_.Path().string());
    dos::ResetDos();
    ResetImpedanceState();
  }
  void TearDown() override { dos::ResetDos(); }
  ScratchDir dir_;
};

}  // namespace test_support
