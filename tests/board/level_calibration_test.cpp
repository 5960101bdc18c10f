// The level tables computed from the step sizes, as the program has them without a "lev.cal".
#include "board/level_calibration.h"

#include <gtest/gtest.h>

#include "level_calibration_fixture.h"

namespace {

using level_test::LevelCalibration;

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

}  // namespace
