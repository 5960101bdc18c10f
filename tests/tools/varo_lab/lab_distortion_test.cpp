// varo-lab distortion as a user runs it: the JSON names the checks outside the suite read, with
// the numbers of a known two-port, the text with the same numbers, and the options refused.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "json_value.h"
#include "lab_run.h"

namespace {

// a1 = 1, a2 = 0.1 at the generator's 1 V: H2 is 0.05 of the fundamental, nothing above it.
const std::string kSquare =
    "--bench 'mode=network type=polynomial coefficients=1,0.1 ideal=yes' distortion";

TEST(LabDistortion, JsonHoldsEachPointsFundamentalHarmonicsAndThd) {
  for (const char* method : {"stepped", "sweep"}) {
    const LabRun run = RunLab(kSquare + " --start 500 --stop 2000 --resolution 1/3 --method " +
                              method + " --harmonics 4 --format json");
    ASSERT_EQ(run.status, 0) << run.err;
    const JsonValue v = ParseJson(run.out);
    EXPECT_EQ(v["command"].text, "distortion");
    const JsonValue& points = v["points"];
    ASSERT_GE(points.items.size(), 3u) << run.out;
    for (const JsonValue& p : points.items) {
      const std::string where = std::string(method) + " " + std::to_string(p["frequency"].Number());
      EXPECT_NEAR(p["fundamental_dbv"].Number(), 20 * std::log10(1 / std::sqrt(2.0)), 0.05)
          << where;
      ASSERT_EQ(p["harmonics"].items.size(), 3u) << where;  // H2, H3, H4
      EXPECT_NEAR(p["harmonics"].items[0].Number(), 20 * std::log10(0.05), 0.1) << where;
      // x^2's harmonic is -cos 2wt: a sine's phase of -90 degrees.
      ASSERT_EQ(p["harmonic_phases_deg"].items.size(), 3u) << where;
      EXPECT_NEAR(p["harmonic_phases_deg"].items[0].Number(), -90.0, 2.0) << where;
      EXPECT_TRUE(p["fundamental_db_spl"].IsNull()) << where;
      // The sweep's windows let a little of H2's impulse into H3's at the lowest points.
      EXPECT_LT(p["harmonics"].items[1].Number(), std::string(method) == "sweep" ? -70.0 : -90.0)
          << where;
      EXPECT_NEAR(p["thd_percent"].Number(), 5.0, 0.06) << where;
      // The sweep has no THD+N; the stepped sine's is the THD on an ideal board.
      if (std::string(method) == "sweep")
        EXPECT_TRUE(p["thdn_percent"].IsNull()) << where;
      else
        EXPECT_NEAR(p["thdn_percent"].Number(), 5.0, 0.06) << where;
    }
  }
}

TEST(LabDistortion, TextHasALinePerPointWithTheSameNumbers) {
  const LabRun run = RunLab(kSquare + " --start 1000 --stop 1000 --harmonics 2");
  ASSERT_EQ(run.status, 0) << run.err;
  const size_t line = run.out.find("   1000.00");
  ASSERT_NE(line, std::string::npos) << run.out;
  float hz, dbv, h2, thd, thdn;
  ASSERT_EQ(std::sscanf(run.out.c_str() + line, "%f %f %f %f %f", &hz, &dbv, &h2, &thd, &thdn), 5);
  EXPECT_NEAR(dbv, -3.01, 0.01);
  EXPECT_NEAR(h2, -26.02, 0.02);
  EXPECT_NEAR(thd, 5.0, 0.01);
}

// --spl on the acoustic bench, the program told the bench microphone's 12.5 mV/Pa: each point
// reads the target at the microphone, at the generator level it took.
TEST(LabDistortion, SplDrivesEachPointToTheTarget) {
  const LabRun run = RunLab(
      "--bench 'mode=acoustic height=0 ideal=yes' distortion --start 300 --stop 3000 "
      "--resolution 1/3 --spl 85 --sensitivity 132.04 --format json");
  ASSERT_EQ(run.status, 0) << run.err;
  const JsonValue v = ParseJson(run.out);
  EXPECT_EQ(v["targetSplDb"].Number(), 85.0);
  ASSERT_GE(v["points"].items.size(), 10u) << run.out;
  for (const JsonValue& p : v["points"].items) {
    EXPECT_NEAR(p["fundamental_db_spl"].Number(), 85.0, 0.05) << p["frequency"].Number();
    EXPECT_NEAR(p["fundamental_dbv"].Number(), 85.0 - 132.04, 0.05) << p["frequency"].Number();
    EXPECT_LT(p["generator_db"].Number(), 6.0) << p["frequency"].Number();
  }
}

TEST(LabDistortion, BadOptionsAreRefused) {
  for (const char* options :
       {"--method impulse", "--harmonics 10", "--harmonics 1", "--spl 20", "--spl 150",
        "--sensitivity 10", "--sweep-seconds 0.1", "--sweep-seconds 11"}) {
    const LabRun run = RunLab(kSquare + " " + options);
    EXPECT_EQ(run.status, 2) << options;
    EXPECT_NE(run.err.find(std::string(options).substr(0, std::string(options).find(' '))),
              std::string::npos)
        << run.err;
  }
  // --method belongs to distortion alone.
  EXPECT_EQ(RunLab("response --method sweep").status, 2);
}

}  // namespace
