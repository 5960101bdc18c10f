// varo-lab rta and slm on the bench's sound field and loopback, read back from their JSON.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "json_value.h"
#include "lab_run.h"
#include "scratch_dir.h"

namespace {

class LabRoom : public ::testing::Test {
 protected:
  test_support::ScratchDir dir_;
  JsonValue Json(const std::string& arguments, int status = 0) {
    const LabRun run = RunLab(arguments + " --format json", dir_.Path().string());
    EXPECT_EQ(run.status, status) << arguments << "\n" << run.err;
    last_ = run;
    try {
      return ParseJson(run.out);
    } catch (const std::exception& e) {
      ADD_FAILURE() << arguments << ": " << e.what() << "\n" << run.out << run.err;
      return {};
    }
  }
  LabRun last_;
};

constexpr const char* kTone94 =
    "--bench \"wiring.mode=field field.kind=tone field.level=94 board.ideal=yes\" ";

TEST_F(LabRoom, SlmReadsA94DbToneAs94InEveryWeighting) {
  for (const char* w : {"A", "C", "Z"}) {
    const JsonValue r =
        Json(std::string(kTone94) + "slm --seconds 3 --sensitivity 12.5 --weighting " + w);
    for (const char* member : {"leq", "lmax", "lmin", "l10", "l50", "l90"})
      EXPECT_NEAR(r[member].Number(), 94.0, 0.1) << w << " " << member;
    EXPECT_GE(r["lpeak"].Number(), 96.9) << w;
    EXPECT_EQ(r["unit"].text, "dB SPL");
  }
  // Without a sensitivity the levels are dBV: 1 Pa at 12.5 mV/Pa.
  const JsonValue dbv = Json(std::string(kTone94) + "slm --seconds 2 --weighting Z");
  EXPECT_NEAR(dbv["leq"].Number(), 20 * std::log10(0.0125 * 1.0023773), 0.1);
  EXPECT_EQ(dbv["unit"].text, "dBV");
}

TEST_F(LabRoom, SlmCatchesABurstOfTheFieldAsFastWeightingShould) {
  const JsonValue r = Json(
      "--bench \"wiring.mode=field field.kind=burst field.frequency=4000 field.level=94 "
      "field.burst_ms=200 field.period_ms=1000 board.ideal=yes\" slm --weighting Z --time fast "
      "--seconds 7 --sensitivity 12.5");
  // Seven bursts: the pause between two captures may cut one short, not all of them.
  EXPECT_NEAR(r["lmax"].Number(), 94.0 - 1.0, 0.3);
  // Silent four fifths of the time, the level falls away between bursts.
  EXPECT_LT(r["l90"].Number(), r["lmax"].Number() - 20);
  EXPECT_LT(r["l50"].Number(), r["l10"].Number());
}

double EnergySum(const JsonValue& bands) {
  double sum = 0;
  for (const JsonValue& b : bands.items) sum += std::pow(10.0, b["level"].Number() / 10);
  return 10 * std::log10(sum);
}

TEST_F(LabRoom, RtaOfTheGeneratorsPinkNoiseOnALoopbackIsFlatInEveryFraction) {
  for (int fraction : {1, 3, 24}) {
    const JsonValue r = Json("--bench \"wiring.mode=loopback board.ideal=yes\" rta --fraction " +
                             std::to_string(fraction) + " --averages 2");
    const JsonValue& bands = r["bands"];
    ASSERT_GT(bands.items.size(), size_t(9 * fraction));
    double at1k = 0;
    for (const JsonValue& b : bands.items)
      if (std::fabs(b["centre"].Number() / 1000 - 1) < 0.03) at1k = b["level"].Number();
    for (const JsonValue& b : bands.items) {
      const double hz = b["centre"].Number();
      // Low bands hold a line or two of the period; the noise stops at 0.45 of the rate, short of
      // the top bands' upper skirts.
      if (hz < 250 || hz > 8000) continue;
      EXPECT_NEAR(b["level"].Number(), at1k, fraction == 24 ? 1.5 : 0.1)
          << "1/" << fraction << " at " << hz;
    }
    EXPECT_EQ(r["unit"].text, "dBV");
    EXPECT_EQ(r["source"].text, "pink noise");
  }
}

TEST_F(LabRoom, RtaOfAPinkFieldSumsToItsLevel) {
  const JsonValue r = Json(
      "--bench \"wiring.mode=field field.kind=pink field.level=80 board.ideal=yes\" rta "
      "--sensitivity 12.5 --averages 8");
  EXPECT_EQ(r["source"].text, "field");
  EXPECT_EQ(r["bands"].items.size(), 30u);
  EXPECT_EQ(r["bands"].items[16]["centre"].Number(), 1000);
  EXPECT_NEAR(EnergySum(r["bands"]), 80.0, 0.5);
  EXPECT_NEAR(r["bands"].items[16]["level"].Number(), 80 - 10 * std::log10(30.0), 1.0);
}

TEST_F(LabRoom, RtaScoresARunAgainstAStoredReference) {
  const std::string field =
      "--bench \"wiring.mode=field field.kind=pink board.ideal=yes field.level=";
  const std::string rta = "\" rta --sensitivity 12.5 --averages 16 ";
  Json(field + "80" + rta + "--store REF.TXT");
  std::ifstream stored(dir_.Path() / "REF.TXT");
  std::stringstream text;
  text << stored.rdbuf();
  ASSERT_NE(text.str().find("ABSOLUTE"), std::string::npos) << text.str();
  // The bands below 200 Hz hold a few bins of noise each and scatter by a dB or two from run to
  // run; a reference made for a test leaves them out, as its user may.
  std::string bands;
  std::istringstream lines(text.str());
  for (std::string line; std::getline(lines, line);) {
    double centre = 0;
    if (std::sscanf(line.c_str(), "%lf", &centre) != 1 || centre >= 200) bands += line + "\n";
  }
  std::ofstream(dir_.Path() / "REF.TXT") << bands;

  JsonValue r = Json(field + "80" + rta + "--reference REF.TXT");
  EXPECT_EQ(r["verdict"].text, "PASS");
  EXPECT_GT(r["worstMargin"].Number(), 0);
  EXPECT_NEAR(r["worstMargin"].Number(), 3.0, 0.01) << "the same field at the same moments";
  // 5 dB louder everywhere: outside the 3 dB tolerance, by about 2 dB in the worst band (the
  // louder field takes another input range, so its blocks are other stretches of the noise).
  r = Json(field + "85" + rta + "--reference REF.TXT", 1);
  EXPECT_EQ(r["verdict"].text, "FAIL");
  EXPECT_NEAR(r["worstMargin"].Number(), -2.0, 1.0) << "the noise scatters by a few tenths a band";
  EXPECT_NE(last_.err.find("FAIL: worst band"), std::string::npos) << last_.err;
  // Judged by its shape alone, the louder run passes.
  std::string relative = bands;
  relative.replace(relative.find("ABSOLUTE"), 8, "RELATIVE");
  std::ofstream(dir_.Path() / "REL.TXT") << relative;
  r = Json(field + "85" + rta + "--reference REL.TXT");
  EXPECT_EQ(r["verdict"].text, "PASS");
}

TEST_F(LabRoom, BadOptionsAreRefused) {
  for (const char* arguments : {"rta --fraction 5", "slm --weighting B", "slm --time medium",
                                "rta --store A --reference B", "slm --fraction 3"}) {
    const LabRun run = RunLab(arguments, dir_.Path().string());
    EXPECT_EQ(run.status, 2) << arguments;
  }
}

}  // namespace
