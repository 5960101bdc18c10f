// The MLS analysis and the waterfall of the whole program, run headless with a script in a
// workspace of its own, and varo-lab's response --mls: the files they leave in the job folder and
// what the operator is told when a file the measurement needs is missing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "session_workspace.h"

namespace {

namespace fs = std::filesystem;

class MlsSession : public e2e::SessionWorkspace {
 protected:
  MlsSession() : SessionWorkspace("varo-e2e-mls") {}

  void Permutations() { ASSERT_EQ(Shell(std::string("'") + MLS_PERMUTATIONS + "' ."), 0); }
  void Calibrate() { ASSERT_EQ(Shell(std::string("'") + VARO_LAB + "' calibrate"), 0) << output_; }
};

// A file name typed into a prompt that holds an earlier answer.
std::string Name(const std::string& name) {
  std::string keys = "key End\n";
  for (int i = 0; i < 12; ++i) keys += "key Backspace\n";
  return keys + "type " + name + "\nkey Enter\nwait 100\n";
}

// The second-order low-pass: Go, save, .frd, the impulse view, print; then the waterfall, its
// file and text, its Measure (one more MLS run and back), Esc to the menu.
TEST_F(MlsSession, TheLowPassIsMeasuredSavedExportedAndItsWaterfallDrawn) {
  Permutations();
  Calibrate();
  const int exitCode =
      Run("wait 100\nkey Enter\nwait 100\n"
          "key M\nkey Enter\nwait 100\nscreenshot empty.png\n"
          "key G\nwait 3000\nscreenshot response.png\n"
          "key F2\nwait 100\n" +
              Name("LP2") + "key Shift+F2\nwait 100\n" + Name("LP2") +
              "key I\nwait 100\nscreenshot impulse.png\nkey Alt+P\nwait 100\n"
              "key Esc\nwait 100\n"
              "key M\nkey Down\nkey Enter\nwait 100\nscreenshot waterfall.png\n"
              "key F2\nwait 100\n" +
              Name("LP2W") + "screenshot saved.png\nkey Shift+F2\nwait 100\n" + Name("LP2W") +
              "key M\nwait 100\nscreenshot again.png\nkey Esc\nwait 100\n"
              "screenshot back.png\nkey Esc\nwait 100\nkey D\nkey X\n",
          "--bench 'wiring.mode=network network.type=lowpass2'");
  ASSERT_EQ(exitCode, 0) << output_;
  for (const char* shot : {"empty.png", "response.png", "impulse.png", "waterfall.png", "saved.png",
                           "again.png", "back.png"})
    ASSERT_TRUE(fs::exists(dir_ / shot)) << shot;
  EXPECT_NE(Bytes("empty.png"), Bytes("response.png"));
  EXPECT_NE(Bytes("response.png"), Bytes("impulse.png"));
  // Measure leaves the waterfall for the MLS window, which shows the last measurement; Esc there
  // brings the waterfall back, under the name it was saved as.
  EXPECT_EQ(Bytes("again.png"), Bytes("impulse.png"));
  EXPECT_NE(Bytes("saved.png"), Bytes("waterfall.png"));
  EXPECT_EQ(Bytes("back.png"), Bytes("saved.png"));

  const fs::path job = fs::path("data") / "JOB1";
  EXPECT_EQ(Bytes(job / "LP2.MLR").substr(0, 4), "VMLR");
  EXPECT_EQ(Bytes(job / "LP2W.WTF").substr(0, 4), "VWTF");
  EXPECT_FALSE(Bytes(job / "LP2W.TXT").empty());
  ASSERT_TRUE(fs::exists(dir_ / job / "PRN00001.PDF") || fs::exists(dir_ / job / "SCR00001.PNG"));
  // The 1 kHz Butterworth section is 3 dB down at 1 kHz and 12 dB per octave below that at 2 kHz.
  std::istringstream frd(Bytes(job / "LP2.FRD"));
  std::string line;
  int points = 0;
  double near1k = 0.0, at1k = 0.0;
  while (std::getline(frd, line)) {
    if (line.empty() || line[0] == '*') continue;
    double hz, db, deg;
    ASSERT_EQ(std::sscanf(line.c_str(), "%lf %lf %lf", &hz, &db, &deg), 3) << line;
    ++points;
    if (std::abs(hz - 1000.0) < std::abs(near1k - 1000.0)) near1k = hz, at1k = db;
  }
  EXPECT_EQ(points, 529);
  const double w = near1k / 1000.0;
  EXPECT_NEAR(at1k, -10.0 * std::log10(1.0 + w * w * w * w), 0.1);
}

// The marker moves by keys and by a click and its read-out changes with it; the title bar's
// close icon leaves the window; a second visit and a restart of the program show the same last
// measurement (from the scratch file), with the marker back in the middle.
TEST_F(MlsSession, TheMarkerMovesTheIconsAnswerAndTheMeasurementOutlivesARestart) {
  Permutations();
  Calibrate();
  const std::string bench = "--bench 'wiring.mode=network network.type=lowpass2'";
  const std::string enter = "wait 100\nkey Enter\nwait 100\nkey M\nkey Enter\nwait 100\n";
  const std::string quit = "key Esc\nwait 100\nkey D\nkey X\n";
  ASSERT_EQ(Run(enter +
                    "key G\nwait 3000\nscreenshot middle.png\n"
                    "key Right\nkey Right\nkey Ctrl+Right\nwait 50\nscreenshot right.png\n"
                    "key Ctrl+Left\nkey Left\nkey Left\nwait 50\nscreenshot back.png\n"
                    "click 150 200\nwait 50\nscreenshot clicked.png\n"
                    "key I\nwait 100\nscreenshot impulse.png\n"
                    "wait 1000\nclick 627 12\nwait 100\nscreenshot menu.png\n"
                    "key M\nkey Enter\nwait 100\nscreenshot visit2.png\n" +
                    quit,
                bench),
            0)
      << output_;
  EXPECT_NE(Bytes("middle.png"), Bytes("right.png"));
  EXPECT_EQ(Bytes("middle.png"), Bytes("back.png"));  // the XOR line leaves nothing behind
  EXPECT_NE(Bytes("middle.png"), Bytes("clicked.png"));
  EXPECT_NE(Bytes("impulse.png"), Bytes("menu.png"));
  EXPECT_NE(Bytes("visit2.png"), Bytes("menu.png"));
  ASSERT_TRUE(fs::exists(dir_ / "DumMls.Mls") || fs::exists(dir_ / "DUMMLS.MLS"));
  ASSERT_EQ(Run(enter + "screenshot restart.png\n" + quit, bench), 0) << output_;
  EXPECT_EQ(Bytes("restart.png"), Bytes("visit2.png"));
}

// Without the permutation files the measurement says so and measures nothing: there is nothing
// to save afterwards.
TEST_F(MlsSession, MissingPermutationFilesAreANotice) {
  Calibrate();
  const int exitCode =
      Run("wait 100\nkey Enter\nwait 100\nkey M\nkey Enter\nwait 100\nscreenshot before.png\n"
          "key G\nwait 100\nscreenshot notice.png\nkey Enter\nwait 100\nscreenshot after.png\n"
          "key F2\nwait 100\nscreenshot nosave.png\nkey Esc\nwait 100\nkey D\nkey X\n",
          "--bench 'wiring.mode=network network.type=lowpass2'");
  ASSERT_EQ(exitCode, 0) << output_;
  EXPECT_NE(Bytes("before.png"), Bytes("notice.png"));
  EXPECT_EQ(Bytes("before.png"), Bytes("after.png"));
  EXPECT_EQ(Bytes("before.png"), Bytes("nosave.png"));  // F2 only beeps
  EXPECT_FALSE(fs::exists(dir_ / "data" / "JOB1" / "LP2.MLR"));
}

// varo-lab response --mls on the speaker at 1 m: the direct sound's peak at 1 m / 344 m/s.
TEST_F(MlsSession, VaroLabResponseMlsPrintsTheGatedResponse) {
  Permutations();
  Calibrate();
  output_.clear();
  ASSERT_EQ(Shell(std::string("'") + VARO_LAB +
                  "' --bench 'wiring.mode=acoustic device.kind=speaker' response --mls"
                  " --gate-start 1.9 --gate-end 6.3 --format frd 2>lab.err >speaker.frd; s=$?; cat "
                  "lab.err; exit $s"),
            0)
      << output_;
  double peakMs = 0.0;
  const size_t at = output_.find("impulse peak at ");
  ASSERT_NE(at, std::string::npos) << output_;
  peakMs = std::atof(output_.c_str() + at + 16);
  EXPECT_NEAR(peakMs, 1000.0 / 344.0, 0.05);
  const std::string frd = Bytes("speaker.frd");
  EXPECT_EQ(frd.substr(0, 1), "*");
  EXPECT_NE(frd.find("gate 1.90 to 6.30 ms"), std::string::npos);
}

}  // namespace
