#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "measurements/rta/rta_measure.h"
#include "modules/calibration/calibration_files.h"

namespace {

TEST(RtaCalibration, InputAsRowsOfTheFileCorrectBetweenCentresInLogFrequency) {
  RtaCalibration file;
  file.sampleRate = 51200;
  file.inputRange = 0;
  file.levelTablesCrc = LevelTablesCrc();
  file.records = {
      {100, 100, {-1.0f, 5.0f}}, {1000, 1000, {0.5f, 5.0f}}, {10000, 10000, {2.0f, 5.0f}}};
  const auto rows = RtaCalibrationRows(EncodeRtaCalibration(file));
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].second, -1.0) << "channel A's level, not B's";
  EXPECT_NEAR(RtaCalibrationDb(rows, std::sqrt(100.0 * 1000.0)), -0.25, 1e-6);
  EXPECT_NEAR(RtaCalibrationDb(rows, 3162.2776601683795), 1.25, 1e-6);
  EXPECT_EQ(RtaCalibrationDb(rows, 20), -1.0);
  EXPECT_EQ(RtaCalibrationDb(rows, 20000), 2.0);
  EXPECT_EQ(RtaCalibrationDb({}, 1000), 0.0);
  // A damaged file corrects nothing.
  std::vector<uint8_t> bytes = EncodeRtaCalibration(file);
  bytes.back() ^= 1;
  EXPECT_TRUE(RtaCalibrationRows(bytes).empty());
}

}  // namespace
