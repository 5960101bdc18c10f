/*
 * Checks how the three level tables are filled, either by computing defaults or from a LEV.CAL
 * file in the program directory. The fixture points that directory at a scratch folder and resets
 * the tables, which are globals; a test then writes a file or leaves it out, loads, and compares
 * entries.
 */
#include "board/level_calibration.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "dsp/numeric.h"
#include "platform/dos.h"
#include "scratch_dir.h"

namespace {

class LevelCalibration : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = scratch_.Path();
    dos::SetProgramRoot(root_.string());
    ResetLevelTables();
  }
  // The stream is a temporary, so it is flushed and closed by the end of the statement and the
  // bytes are on disk before the loader runs.
  void WriteFile(const void* data, size_t bytes) {
    std::ofstream(root_ / "LEV.CAL", std::ios::binary).write(static_cast<const char*>(data), bytes);
  }
  test_support::ScratchDir scratch_;
  std::filesystem::path root_;
};

TEST_F(LevelCalibration, WithoutTheFileTheStepTablesAreComputed) {
  // Spoiling one entry in each step table shows that loading recomputes them instead of leaving
  // them alone. Steps are 1.5 dB apart: output step 0 is 8 * 1.5 = 12 dB above step 8, a factor of
  // 3.981, and gain step 15 is 22.5 dB, a factor of 13.335.
  OutputStepGains[8] = 7.0f;
  GainSteps[3] = 7.0f;
  LoadLevelCalibration();
  EXPECT_FLOAT_EQ(OutputStepGains[8], 1.0f);
  EXPECT_NEAR(OutputStepGains[0], 3.981f, 5e-4);
  EXPECT_NEAR(OutputStepGains[7], 1.1885f, 5e-5);
  EXPECT_NEAR(OutputStepGains[9], 0.8414f, 5e-5);
  EXPECT_NEAR(OutputStepGains[63], 0.000075f, 5e-7);
  EXPECT_FLOAT_EQ(GainSteps[0], 1.0f);
  EXPECT_NEAR(GainSteps[15], 13.335f, 5e-3);
  EXPECT_FLOAT_EQ(InputRangeGains[0], 133.352f);
  EXPECT_FLOAT_EQ(InputRangeGains[7], 0.0316f);
}

TEST_F(LevelCalibration, TheFileReplacesAllThreeTablesInOrder) {
  LevelCalibrationFile file;
  // Each table gets its own hundred, so a value read into the wrong table or at a shifted index is
  // recognisable at once.
  for (int i = 0; i < kInputRangeCount; ++i) file.inputRangeGains[i] = 100.0f + i;
  for (int i = 0; i < kOutputStepCount; ++i) file.outputStepGains[i] = 200.0f + i;
  for (int i = 0; i < kGainStepCount; ++i) file.gainSteps[i] = 300.0f + i;
  WriteFile(&file, sizeof file);  // the name on disk is upper case; lookup ignores case
  LoadLevelCalibration();
  EXPECT_EQ(InputRangeGains[0], 100.0f);
  EXPECT_EQ(InputRangeGains[7], 107.0f);
  EXPECT_EQ(OutputStepGains[0], 200.0f);
  EXPECT_EQ(OutputStepGains[63], 263.0f);
  EXPECT_EQ(GainSteps[15], 315.0f);
}

TEST_F(LevelCalibration, AShortFileFillsOnlyItsLeadingBytes) {
  float ranges[kInputRangeCount];
  for (float& g : ranges) g = 2.5f;
  float twoSteps[2] = {9.0f, 8.0f};
  std::string bytes(reinterpret_cast<const char*>(ranges), sizeof ranges);
  bytes.append(reinterpret_cast<const char*>(twoSteps), sizeof twoSteps);
  bytes.append("\x01\x02", 2);  // half a real: the rest of step 2 keeps its value
  OutputStepGains[3] = 5.0f;
  GainSteps[0] = 6.0f;
  const float step2Before = OutputStepGains[2];
  WriteFile(bytes.data(), bytes.size());
  LoadLevelCalibration();
  EXPECT_EQ(InputRangeGains[4], 2.5f);
  EXPECT_EQ(OutputStepGains[0], 9.0f);
  EXPECT_EQ(OutputStepGains[1], 8.0f);
  // Step 2 is now a mix of two file bytes and two old ones, so it is compared byte by byte; as a
  // real number it would mean nothing.
  uint8_t step2[4], before[4];
  std::memcpy(step2, &OutputStepGains[2], 4);
  std::memcpy(before, &step2Before, 4);
  EXPECT_EQ(step2[0], 0x01);
  EXPECT_EQ(step2[1], 0x02);
  EXPECT_EQ(step2[2], before[2]);
  EXPECT_EQ(OutputStepGains[3], 5.0f) << "no computed defaults when a file was read";
  EXPECT_EQ(GainSteps[0], 6.0f);
}

}  // namespace
