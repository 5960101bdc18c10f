#pragma once
// A program directory of its own, where a "lev.cal" may be written, and the level tables as a
// fresh start leaves them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "board/level_calibration.h"
#include "platform/dos.h"
#include "scratch_dir.h"

namespace level_test {

class LevelCalibration : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = scratch_.Path();
    dos::SetProgramRoot(root_.string());
    ResetLevelTables();
  }
  void WriteFile(const void* data, size_t bytes) {
    std::ofstream(root_ / "LEV.CAL", std::ios::binary).write(static_cast<const char*>(data), bytes);
  }
  test_support::ScratchDir scratch_;
  std::filesystem::path root_;
};

}  // namespace level_test
