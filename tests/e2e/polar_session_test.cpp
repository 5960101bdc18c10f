// The polar response window of the whole program, run headless with a script on a piston on the
// acoustic bench: a horizontal and a vertical set measured, every view drawn, the set saved and
// exported for crossover tools with the spatial averages beside it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>

#include "session_workspace.h"

namespace {

namespace fs = std::filesystem;

class PolarSession : public e2e::SessionWorkspace {
 protected:
  PolarSession() : SessionWorkspace("varo-e2e-polar") {}
  void SetUp() override {
    SessionWorkspace::SetUp();
    ASSERT_EQ(Shell(std::string("'") + MLS_PERMUTATIONS + "' ."), 0) << output_;
    ASSERT_EQ(Shell(std::string("'") + VARO_LAB + "' calibrate"), 0) << output_;
  }
  // The level of an .frd file of the job folder nearest 1 kHz.
  double DbNear1k(const std::string& file) {
    std::istringstream frd(Bytes(fs::path("data") / "JOB1" / file));
    std::string line;
    double best = 0, at = -999;
    while (std::getline(frd, line)) {
      double hz, db, deg;
      if (line.empty() || line[0] == '*') continue;
      if (std::sscanf(line.c_str(), "%lf %lf %lf", &hz, &db, &deg) != 3) continue;
      if (std::abs(std::log(hz / 1000)) < std::abs(std::log(best / 1000))) best = hz, at = db;
    }
    return at;
  }
};

// An answer typed over the one a prompt holds.
std::string Answer(const std::string& text) {
  std::string keys = "key End\n";
  for (int i = 0; i < 12; ++i) keys += "key Backspace\n";
  return keys + "type " + text + "\nkey Enter\nwait 100\n";
}

TEST_F(PolarSession, TwoPlanesAreMeasuredShownSavedAndExported) {
  const std::string views =
      "key Alt+V\nwait 100\nscreenshot map.png\nkey Alt+V\nwait 100\nscreenshot index.png\n"
      "key Alt+V\nwait 100\nscreenshot averages.png\nkey Alt+V\nwait 100\n";
  const int exitCode = Run(
      "wait 100\nkey Enter\nwait 100\nkey S\nkey O\nwait 100\nscreenshot empty.png\n"
      "key Alt+G\nwait 3000\nscreenshot plot.png\n" +
          views + "key Alt+S\nwait 100\n" + Answer("-90") + Answer("180") + Answer("15") +
          Answer("1") + "key Enter\nwait 100\nkey Enter\nwait 100\nkey Enter\nwait 100\n" +
          "key Alt+G\nwait 3000\nscreenshot vertical.png\nkey Alt+V\nkey Alt+V\nkey Alt+V\n" +
          "wait 100\nscreenshot both.png\nkey Alt+P\nwait 100\nkey F2\nwait 100\n" + Answer("BOX") +
          "key Shift+F2\nwait 100\n" + Answer("BOX") + "key Esc\nwait 100\nkey D\nkey X\n",
      "--bench 'wiring.mode=acoustic acoustic.height=0 directivity=piston radius=0.05'");
  ASSERT_EQ(exitCode, 0) << output_;
  for (const char* shot : {"empty.png", "plot.png", "map.png", "index.png", "averages.png",
                           "vertical.png", "both.png"})
    ASSERT_TRUE(fs::exists(dir_ / shot)) << shot;
  EXPECT_NE(Bytes("empty.png"), Bytes("plot.png"));
  EXPECT_NE(Bytes("plot.png"), Bytes("map.png"));
  EXPECT_NE(Bytes("averages.png"), Bytes("both.png")) << "the averages appear with both planes";

  const fs::path job = fs::path("data") / "JOB1";
  EXPECT_EQ(Bytes(job / "BOX.POL").substr(0, 4), "VPOL");
  EXPECT_TRUE(fs::exists(dir_ / job / "PRN00001.PDF") || fs::exists(dir_ / job / "SCR00001.PNG"))
      << "the print of the averages";
  // The vertical set from -90 to 180 by 15, each angle under the name crossover tools read.
  for (int degrees = -90; degrees <= 180; degrees += 15)
    EXPECT_TRUE(fs::exists(dir_ / job / ("BOX ver " + std::to_string(degrees) + ".frd")))
        << degrees;
  EXPECT_FALSE(fs::exists(dir_ / job / "BOX ver -105.frd"));
  EXPECT_FALSE(Bytes(job / "BOX ver.txt").empty());
  // The averages' on-axis curve is the on-axis measurement; a piston (ka = 0.9 at 1 kHz) is
  // nearly omni there, its sound power a little over 3 dB down (nothing behind the baffle).
  const double axis = DbNear1k("BOX ver 0.frd");
  EXPECT_NEAR(DbNear1k("BOX On-axis.frd"), axis, 0.05);
  EXPECT_NEAR(DbNear1k("BOX Listening window.frd"), axis, 0.3);
  EXPECT_NEAR(DbNear1k("BOX Sound power.frd"), axis - 3.5, 0.5);
}

}  // namespace
