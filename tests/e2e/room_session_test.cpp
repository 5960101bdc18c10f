// A scripted session of the room screens on the bench's pink field: the calibration writes
// rta.cal, the RTA listens to the field, keeps it as the job's reference and scores a second run
// against it, saves and exports; the sound level meter listens for its ten seconds and leaves its
// log; each screen's help opens.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "session_workspace.h"

namespace {

namespace fs = std::filesystem;

class RoomSession : public e2e::SessionWorkspace {
 protected:
  RoomSession() : SessionWorkspace("varo-e2e-rooms") {}
  void SetUp() override {
    SessionWorkspace::SetUp();
    fs::create_directories(dir_ / "DATA" / "JOB1");
  }
};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST_F(RoomSession, RtaScoresTheFieldAndTheMeterLogsIt) {
  const std::string calibrate =
      "key D\nkey C\nwait 100\nkey Enter\nwait 100\nkey Enter\nwait 2000000\nkey Enter\nwait 100\n";
  const std::string rta =
      "key R\nkey Enter\nwait 300\nkey Alt+N\nkey Alt+A\nkey Alt+A\nkey Enter\nwait 300\n"
      "screenshot rta.png\nkey Alt+R\nwait 100\nkey Enter\nwait 300\nscreenshot rtapass.png\n"
      "key F2\nwait 100\ntype PINK\nkey Enter\nwait 100\n"
      "key Shift+F2\nwait 100\ntype PINK\nkey Enter\nwait 100\n"
      "key Ctrl+F1\nwait 100\nscreenshot rtahelp.png\nkey Esc\nwait 100\n"
      "key Alt+B\nkey Alt+B\nkey Enter\nwait 300\nscreenshot rta12.png\nkey Esc\nwait 100\n";
  const std::string leq =
      "key A\nkey Down\nkey Enter\nwait 300\nkey Enter\nwait 20000\nscreenshot leq.png\n"
      "key F2\nwait 100\ntype QUIET\nkey Enter\nwait 100\n"
      "key Ctrl+F1\nwait 100\nscreenshot leqhelp.png\nkey Esc\nwait 100\nkey Esc\nwait 100\n";
  ASSERT_EQ(Run("wait 100\nkey Enter\nwait 100\n" + calibrate + rta + leq + "key D\nkey X\n",
                "--bench 'wiring.mode=field field.kind=pink field.level=80 board.ideal=yes'"),
            0)
      << output_;
  ASSERT_TRUE(fs::exists(dir_ / "rta.cal")) << "the RTA needs it";
  for (const char* shot :
       {"rta.png", "rtapass.png", "rtahelp.png", "rta12.png", "leq.png", "leqhelp.png"})
    EXPECT_TRUE(fs::exists(dir_ / shot)) << shot;

  // The reference: ABSOLUTE and a row a third-octave band, 25 Hz to 20 kHz, each about 80 dB
  // spread over 30 bands (in dBV at 12.5 mV/Pa).
  const std::vector<std::string> reference = Lines(Bytes("DATA/JOB1/RTAREF.TXT"));
  ASSERT_EQ(reference.size(), 32u) << Bytes("DATA/JOB1/RTAREF.TXT");
  EXPECT_EQ(reference[1].substr(0, 8), "ABSOLUTE");
  double centre = 0, level = 0, upper = 0, lower = 0;
  ASSERT_EQ(std::sscanf(reference[18].c_str(), "%lf %lf %lf %lf", &centre, &level, &upper, &lower),
            4);
  EXPECT_EQ(centre, 1000);
  const double expected = 80 - 10 * std::log10(30.0) + 20 * std::log10(20e-6 * 12.5e-3);
  EXPECT_NEAR(level, expected, 1.0);
  EXPECT_EQ(upper, 3.0);
  EXPECT_EQ(lower, -3.0);
  EXPECT_TRUE(fs::exists(dir_ / "DATA" / "JOB1" / "PINK.RTA"));
  EXPECT_EQ(Lines(Bytes("DATA/JOB1/PINK.TXT")).size(), 31u) << "a header and 30 bands";

  // The meter's log: a row a second of its ten seconds, each near the field's level.
  const std::vector<std::string> log = Lines(Bytes("DATA/JOB1/LEQLOG.CSV"));
  ASSERT_GE(log.size(), 10u) << Bytes("DATA/JOB1/LEQLOG.CSV");
  EXPECT_EQ(log[0].substr(0, 19), "seconds,leq,level,l");
  double second = 0, leqDb = 0;
  ASSERT_EQ(std::sscanf(log[5].c_str(), "%lf,%lf", &second, &leqDb), 2);
  EXPECT_EQ(second, 5);
  // A takes 2.8 dB off pink noise: the mean of its third-octave values from 25 Hz to 20 kHz.
  EXPECT_NEAR(leqDb, 80 - 2.8 + 20 * std::log10(20e-6 * 12.5e-3), 0.5) << "A-weighted pink";
  EXPECT_TRUE(fs::exists(dir_ / "DATA" / "JOB1" / "QUIET.LEQ"));
}

}  // namespace
