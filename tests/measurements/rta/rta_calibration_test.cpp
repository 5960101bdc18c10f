/*
 * Encodes small calibration records to bytes, turns them back into rows of frequency and channel A
 * level, and checks the correction read from those rows. The first test covers interpolation, the
 * ends and a damaged file. The second passes one set of bytes through the board, a card and the
 * board again, so each step relies on the hook and record left by the one before.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "board/level_calibration.h"
#include "measurements/rta/rta_measure.h"
#include "modules/calibration/calibration_files.h"
#include "modules/calibration/card_calibration.h"
#include "platform/dos.h"
#include "platform/platform.h"
#include "scratch_dir.h"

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
  // Halfway in log frequency between 100 and 1000 Hz: (-1.0 + 0.5) / 2 = -0.25; interpolating
  // linearly in Hz would give about -0.64.
  EXPECT_NEAR(RtaCalibrationDb(rows, std::sqrt(100.0 * 1000.0)), -0.25, 1e-6);
  EXPECT_NEAR(RtaCalibrationDb(rows, 3162.2776601683795), 1.25, 1e-6);
  // Outside the rows the nearest end value holds, with no extrapolation; no rows at all give 0 dB.
  EXPECT_EQ(RtaCalibrationDb(rows, 20), -1.0);
  EXPECT_EQ(RtaCalibrationDb(rows, 20000), 2.0);
  EXPECT_EQ(RtaCalibrationDb({}, 1000), 0.0);
  // A damaged file corrects nothing.
  std::vector<uint8_t> bytes = EncodeRtaCalibration(file);
  bytes.back() ^= 1;
  EXPECT_TRUE(RtaCalibrationRows(bytes).empty());
}

bool JigCard(CardSettings& settings) {
  settings = {"jig", 48000, 256};
  return true;
}

// An rta.cal holds the round trip it was measured through: one of the board's own is not used
// on a sound card, nor a card's on the board, as with sin.cal and mls1.cal.
TEST(RtaCalibration, IsUsedOnlyOnTheAnalogueSideItWasMeasuredOn) {
  platform::ResetPlatform();
  const test_support::ScratchDir dir;
  dos::SetProgramRoot(dir.Path().string());
  // Reset before LevelTablesCrc() is taken, so the file carries the checksum of the tables in
  // force.
  ResetLevelTables();
  RtaCalibration file;
  file.sampleRate = 51200;
  file.levelTablesCrc = LevelTablesCrc();
  file.records = {{1000, 1000, {0.5f, 0.0f}}};
  const std::vector<uint8_t> bytes = EncodeRtaCalibration(file);
  std::string note;
  EXPECT_EQ(RtaCalibrationRowsHere(bytes, note).size(), 1u) << note;
  EXPECT_TRUE(note.empty());
  CardSettingsHook = JigCard;
  EXPECT_TRUE(RtaCalibrationRowsHere(bytes, note).empty());
  EXPECT_NE(note.find("rta.cal"), std::string::npos) << note;
  // Needs the hook still set: this ties the bytes to the jig card, and the same lookup then
  // succeeds.
  ASSERT_TRUE(RecordCalibrationCard("rta.cal", bytes));
  EXPECT_EQ(RtaCalibrationRowsHere(bytes, note).size(), 1u) << note;
  CardSettingsHook = nullptr;
  EXPECT_TRUE(RtaCalibrationRowsHere(bytes, note).empty()) << "a card's, on the board";
  EXPECT_NE(note.find("not used"), std::string::npos) << note;
}

}  // namespace
