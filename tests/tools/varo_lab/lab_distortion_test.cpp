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

TEST(LabDistortion, BadOptionsAreRefused) {
  for (const char* options : {"--method impulse", "--harmonics 10", "--harmonics 1"}) {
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
