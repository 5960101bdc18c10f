// The reverberation-time window of the whole program, run headless with a script on the bench's
// room: Go measures, F2 writes the impulse response as WAV, Shift+F2 the table, Thirds and the
// marker keys change the view, F3 reads the WAV back; Sweep measures by the log sweep; a
// background too loud is said.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "session_workspace.h"

namespace {

namespace fs = std::filesystem;

class Rt60Session : public e2e::SessionWorkspace {
 protected:
  Rt60Session() : SessionWorkspace("varo-e2e-rt60") {}
  void Permutations() { ASSERT_EQ(Shell(std::string("'") + MLS_PERMUTATIONS + "' ."), 0); }
};

std::string Name(const std::string& name) {
  std::string keys = "key End\n";
  for (int i = 0; i < 12; ++i) keys += "key Backspace\n";
  return keys + "type " + name + "\nkey Enter\nwait 100\n";
}

// The T30 column of the exported table, by band.
std::vector<std::pair<double, double>> T30s(const std::string& text) {
  std::vector<std::pair<double, double>> rows;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    double hz, edt, t20, t30;
    if (std::sscanf(line.c_str(), "%lf %lf %lf %lf", &hz, &edt, &t20, &t30) == 4)
      rows.push_back({hz, t30});
  }
  return rows;
}

constexpr const char* kRoom =
    "--bench 'wiring.mode=room acoustic.distance=3 "
    "room.t60=125:0.9,250:0.8,500:0.75,1000:0.7,2000:0.65,4000:0.6' T60";

TEST_F(Rt60Session, TheRoomIsMeasuredSavedExportedAndReadBack) {
  Permutations();
  ASSERT_EQ(Run("wait 200\nscreenshot empty.png\nkey G\nwait 3000\nscreenshot octave.png\n"
                "key F2\nwait 100\n" +
                    Name("ROOM1") + "key Shift+F2\nwait 100\n" + Name("ROOM1") +
                    "key Right\nwait 50\nscreenshot right.png\n"
                    "key T\nwait 100\nscreenshot thirds.png\n"
                    "key T\nwait 100\nkey F3\nwait 100\n" +
                    Name("ROOM1") + "screenshot loaded.png\nkey Esc\nwait 100\n",
                kRoom),
            0)
      << output_;
  for (const char* shot : {"empty.png", "octave.png", "right.png", "thirds.png", "loaded.png"})
    ASSERT_TRUE(fs::exists(dir_ / shot)) << shot;
  EXPECT_NE(Bytes("empty.png"), Bytes("octave.png"));
  EXPECT_NE(Bytes("octave.png"), Bytes("right.png"));
  EXPECT_NE(Bytes("right.png"), Bytes("thirds.png"));
  EXPECT_NE(Bytes("loaded.png"), Bytes("right.png")) << "the file's name and source are shown";

  const fs::path job = fs::path("data") / "JOB1";
  const std::string wav = Bytes(job / "ROOM1.WAV");
  ASSERT_GT(wav.size(), 44u + 4 * 16383u);
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  EXPECT_EQ(wav.substr(8, 4), "WAVE");
  const auto rows = T30s(Bytes(job / "ROOM1.TXT"));
  ASSERT_EQ(rows.size(), 7u);  // 63 Hz to 4 kHz at 12800 Hz
  const double t60[] = {0.9, 0.9, 0.8, 0.75, 0.7, 0.65, 0.6};
  for (size_t i = 2; i < rows.size(); ++i)
    EXPECT_NEAR(rows[i].second, t60[i], 0.08 * t60[i]) << rows[i].first << " Hz";
}

// Sweep down, Go measures by the log sweep, without the permutation files the MLS needs; the
// table's T30s are the room's.
TEST_F(Rt60Session, TheRoomIsMeasuredByTheLogSweep) {
  ASSERT_EQ(Run("wait 200\nkey S\nwait 100\nscreenshot sweep_empty.png\nkey G\nwait 3000\n"
                "screenshot sweep.png\nkey Shift+F2\nwait 100\n" +
                    Name("SWEEP") + "key Esc\nwait 100\n",
                kRoom),
            0)
      << output_;
  ASSERT_TRUE(fs::exists(dir_ / "sweep.png"));
  EXPECT_NE(Bytes("sweep_empty.png"), Bytes("sweep.png"));
  const auto rows = T30s(Bytes(fs::path("data") / "JOB1" / "SWEEP.TXT"));
  ASSERT_EQ(rows.size(), 7u);
  const double t60[] = {0.9, 0.9, 0.8, 0.75, 0.7, 0.65, 0.6};
  for (size_t i = 2; i < rows.size(); ++i)
    EXPECT_NEAR(rows[i].second, t60[i], 0.08 * t60[i]) << rows[i].first << " Hz";
}

TEST_F(Rt60Session, ABackgroundTooLoudIsSaidOnTheScreenAndInTheTable) {
  Permutations();
  ASSERT_EQ(Run("wait 200\nkey G\nwait 3000\nscreenshot short.png\nkey Shift+F2\nwait 100\n" +
                    Name("LOUD") + "key Esc\nwait 100\n",
                "--bench 'wiring.mode=room acoustic.distance=3 room.noise=68' T60"),
            0)
      << output_;
  const std::string text = Bytes(fs::path("data") / "JOB1" / "LOUD.TXT");
  EXPECT_NE(text.find("decay range under 45 dB: no T30"), std::string::npos) << text;
  EXPECT_NE(text.find("   --"), std::string::npos) << text;
}

}  // namespace
