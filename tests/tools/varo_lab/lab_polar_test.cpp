// varo-lab polar read back: the JSON's angles and [frequency, dB, degrees] rows, the table's
// columns, and the .frd files named as crossover tools read them, each holding its angle's curve.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "json_value.h"
#include "lab_run.h"
#include "scratch_dir.h"

namespace {

// Each test gets a fixture object of its own, and with it a scratch directory that SetUp has
// calibrated before the test body runs.
class LabPolar : public ::testing::Test {
 protected:
  // Calibrates first, then runs the MLS_PERMUTATIONS command on the same directory. A fatal
  // failure in either step keeps the test body from running.
  void SetUp() override {
    const LabRun calibrate = Run("calibrate");
    ASSERT_EQ(calibrate.status, 0) << calibrate.err;
    const std::string permutations =
        std::string(MLS_PERMUTATIONS) + " '" + dir_.Path().string() + "' > /dev/null";
    ASSERT_EQ(std::system(permutations.c_str()), 0);
  }
  LabRun Run(const std::string& arguments) { return RunLab(arguments, dir_.Path().string()); }
  test_support::ScratchDir dir_;
};

// Ends in a space so that tests can append their own options directly.
constexpr const char* kPiston =
    "--bench \"wiring.mode=acoustic height=0 directivity=piston radius=0.05 ideal=yes\" polar "
    "--gate-end 30 ";

TEST_F(LabPolar, JsonListsEachAngleWithItsRows) {
  const LabRun run = Run(std::string(kPiston) + "--from -30 --to 90 --step 30 --format json");
  ASSERT_EQ(run.status, 0) << run.err;
  const JsonValue j = ParseJson(run.out);
  EXPECT_EQ(j["command"].text, "polar");
  EXPECT_EQ(j["plane"].text, "horizontal");
  EXPECT_EQ(j["method"].text, "mls");
  const JsonValue& angles = j["angles"];
  // Both ends of the range count: -30, 0, 30, 60 and 90. The fixed array and indices below rely on
  // these five.
  ASSERT_EQ(angles.items.size(), 5u);
  double at5k[5];
  for (size_t a = 0; a < 5; ++a) {
    EXPECT_EQ(angles.items[a]["angle"].Number(), -30.0 + 30.0 * double(a));
    const JsonValue& points = angles.items[a]["points"];
    ASSERT_GT(points.items.size(), 500u);
    for (const JsonValue& row : points.items) {
      ASSERT_EQ(row.items.size(), 3u);
      // Overwritten by each row up to 5 kHz, so with rising frequencies the level of the last
      // point at or below 5 kHz remains.
      if (row.items[0].Number() <= 5000.0) at5k[a] = row.items[1].Number();
    }
  }
  // The piston narrows: at 5 kHz (ka = 4.6) -30 and 30 degrees alike, well below the axis.
  EXPECT_NEAR(at5k[0], at5k[2], 0.01);
  // Index 1 is the axis at 0 degrees, 2 is 30 degrees and 4 is 90 degrees.
  EXPECT_LT(at5k[2], at5k[1] - 3.0);
  EXPECT_LT(at5k[4], at5k[1] - 10.0);
}

TEST_F(LabPolar, FrdFilesAreNamedByPlaneAndAngle) {
  // The test does not create this directory, so the tool has to.
  const std::string out = (dir_.Path() / "set").string();
  const LabRun run =
      Run(std::string(kPiston) + "--plane vertical --from -15 --to 15 --step 15 --format frd " +
          "--out '" + out + "'");
  ASSERT_EQ(run.status, 0) << run.err;
  for (const char* name :
       {"varo-lab ver -15.frd", "varo-lab ver 0.frd", "varo-lab ver 15.frd", "varo-lab ver.txt"}) {
    std::ifstream file(std::filesystem::path(out) / name);
    ASSERT_TRUE(file) << name;
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_NE(text.str().find("* VARO polar"), std::string::npos) << name;
  }
  std::ifstream table(std::filesystem::path(out) / "varo-lab ver.txt");
  std::string line, columns;
  // Keeps the line that starts with "* Hz", the column names. getline leaves the CR in place,
  // which the comparison expects.
  while (std::getline(table, line))
    if (line.rfind("* Hz", 0) == 0) columns = line;
  EXPECT_EQ(columns, "* Hz ver-15dB ver-15deg ver0dB ver0deg ver15dB ver15deg\r")
      << "CR LF ends it";
}

TEST_F(LabPolar, ABadRangeIsACommandLineError) {
  // Each value is acceptable alone; only their order is wrong.
  const LabRun run = Run("polar --from 90 --to 0");
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("--from lies above --to"), std::string::npos) << run.err;
  // A plane that does not exist ends with the same status 2.
  EXPECT_EQ(Run("polar --plane diagonal").status, 2);
}

}  // namespace
