// "lev.cal": the three tables in one block, replacing the computed ones in order, as far as the
// file goes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "board/level_calibration.h"
#include "level_calibration_fixture.h"

namespace {

using level_test::LevelCalibration;

TEST_F(LevelCalibration, TheFileReplacesAllThreeTablesInOrder) {
  LevelCalibrationFile file;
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
  uint8_t step2[4], before[4];
  std::memcpy(step2, &OutputStepGains[2], 4);
  std::memcpy(before, &step2Before, 4);
  EXPECT_EQ(step2[0], 0x01);
  EXPECT_EQ(step2[1], 0x02);
  EXPECT_EQ(step2[2], before[2]);
  EXPECT_EQ(OutputStepGains[3], 5.0f) << "no computed defaults when a file was read";
  EXPECT_EQ(GainSteps[0], 6.0f);
}

// A file of the tables' size and 4 GiB more is no lev.cal of the right size with its length
// wrapped round: it is refused unread, and the tables are computed as with no file.
TEST_F(LevelCalibration, AFileFourGibibytesTooLongIsRefusedUnread) {
  LevelCalibrationFile file;
  for (float& g : file.inputRangeGains) g = 100.0f;
  for (float& g : file.outputStepGains) g = 200.0f;
  for (float& g : file.gainSteps) g = 300.0f;
  WriteFile(&file, sizeof file);
  std::filesystem::resize_file(root_ / "LEV.CAL", (uint64_t{1} << 32) + sizeof file);
  LoadLevelCalibration();
  EXPECT_EQ(InputRangeGains[4], 1.0f) << "range 0's computed gain";
  EXPECT_NE(OutputStepGains[0], 200.0f);
  EXPECT_NE(GainSteps[15], 300.0f);
}

}  // namespace
