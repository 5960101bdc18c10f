// Scripted sessions of the oscilloscope, the FFT analysis and the frequency response: each
// screen entered from the menu, measured, printed, saved and exported, with screenshots along
// the way; the files they leave are checked against the bench they measured.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>

#include "session_workspace.h"

namespace {

namespace fs = std::filesystem;

class ModuleSession : public e2e::SessionWorkspace {
 protected:
  ModuleSession() : SessionWorkspace("varo-e2e-modules") {}
};

// Tools, Scope: single shot at 0.5 ms/div, print, save and export; then FFT with the flat top
// at 2048 points, exported and saved; the menu comes back and the program ends cleanly.
TEST_F(ModuleSession, ScopeAndFftMeasureTheLoopedBackGenerator) {
  ASSERT_EQ(Run("wait 100\nkey Enter\nwait 100\n"
                "key T\nkey Down\nkey Down\nkey Enter\nwait 100\nscreenshot scope0.png\n"
                "key Alt+1\nkey PageUp\nkey Enter\nwait 300\nscreenshot scope.png\n"
                "key Alt+P\nwait 100\nkey F2\nkey Shift+F2\n"
                "key Ctrl+F1\nwait 100\nscreenshot scopehelp.png\nkey Esc\nwait 100\n"
                "key Esc\nwait 100\n"
                "key F\nwait 100\nkey Alt+W\nkey Alt+S\nkey Alt+S\nkey Enter\nwait 300\n"
                "screenshot fft.png\nkey Shift+F2\nkey F2\nkey Esc\nwait 100\n"
                "screenshot menu.png\nkey D\nkey X\n",
                "--bench 'mode=loopback ideal=yes'"),
            0)
      << output_;
  for (const char* shot : {"scope0.png", "scope.png", "scopehelp.png", "fft.png", "menu.png"})
    EXPECT_TRUE(fs::exists(dir_ / shot)) << shot;
  EXPECT_TRUE(fs::exists(dir_ / "SCOPE.SCP"));
  EXPECT_TRUE(fs::exists(dir_ / "SPECTRUM.FFT"));
  bool printed = false;
  for (const auto& entry : fs::recursive_directory_iterator(dir_))
    printed |= entry.path().filename().string().rfind("PRN", 0) == 0;
  EXPECT_TRUE(printed) << "Alt+P printed the scope";

  // The scope's text: 0.5 ms/div, ten divisions of samples from a rising zero crossing of a
  // 1 V sine.
  const std::string scope = Bytes("SCOPE.TXT");
  ASSERT_EQ(scope.rfind("* VARO oscilloscope, 51200 Hz, 0.0005 s/div, A 0.5 V/div", 0), 0u)
      << scope.substr(0, 80);
  double t, a, b, peak = 0;
  std::istringstream lines(scope);
  std::string line;
  int samples = 0;
  while (std::getline(lines, line))
    if (std::sscanf(line.c_str(), "%lf %lf %lf", &t, &a, &b) == 3) {
      ++samples;
      peak = std::max(peak, a);
      EXPECT_NEAR(a, b, 1.5 / 16384) << "a loopback shows the same on both inputs, to a code";
    }
  EXPECT_EQ(samples, 257);
  EXPECT_NEAR(peak, 1.0, 0.01);

  // The spectrum's text: the peak at 1 kHz, -3.01 dBV.
  const std::string fft = Bytes("SPECTRUM.TXT");
  ASSERT_EQ(fft.rfind("* VARO FFT analysis, 2048 points at 51200 Hz\r\n* peak 1000.00 Hz -3.0", 0),
            0u)
      << fft.substr(0, 100);
}

// Disk, Calibration on a low-pass section, then Sinusoidal, FreqResponse: a sweep, the overlay
// on, a second sweep 6 dB quieter, the marker moved, .frd and the file written.
TEST_F(ModuleSession, FrequencyResponseOfTheBenchLowPassAfterCalibration) {
  ASSERT_EQ(
      Run("wait 100\nkey Enter\nwait 100\n"
          "key D\nkey C\nwait 100\nkey Enter\nwait 100\nkey Enter\nwait 2000000\n"
          "key S\nkey Enter\nwait 100\nscreenshot fr0.png\n"
          "key Enter\nwait 100000\nscreenshot fr1.png\n"
          "key Alt+O\nkey F7\nkey F7\nkey F7\nkey F7\nkey F7\nkey F7\nkey Enter\nwait 100000\n"
          "key Right\nkey Right\nkey Right\nscreenshot fr2.png\n"
          "key Ctrl+F1\nwait 100\nscreenshot frhelp.png\nkey Esc\nwait 100\n"
          "key Shift+F2\nkey F2\nkey Esc\nwait 100\nkey D\nkey X\n",
          "--bench 'mode=network type=lowpass2'"),
      0)
      << output_;
  for (const char* shot : {"fr0.png", "fr1.png", "fr2.png", "frhelp.png"})
    EXPECT_TRUE(fs::exists(dir_ / shot)) << shot;
  EXPECT_TRUE(fs::exists(dir_ / "FREQRESP.FRQ"));
  const std::string frd = Bytes("FREQRESP.FRD");
  ASSERT_EQ(frd.rfind("* VARO frequency response\r\n", 0), 0u) << frd.substr(0, 80);
  // Every point against the 1 kHz Butterworth section, down to -40 dB.
  std::istringstream lines(frd);
  std::string line;
  int compared = 0;
  while (std::getline(lines, line)) {
    double f, db, deg;
    if (line[0] == '*' || std::sscanf(line.c_str(), "%lf %lf %lf", &f, &db, &deg) != 3) continue;
    const double x = f / 1000.0;
    const double exactDb = -10 * std::log10(1 + x * x * x * x);
    if (exactDb < -40) continue;
    const double exactDeg = -std::atan2(std::sqrt(2.0) * x, 1 - x * x) * 180 / 3.141592653589793;
    EXPECT_NEAR(db, exactDb, 0.1) << f;
    EXPECT_NEAR(deg, exactDeg, 1.0) << f;
    ++compared;
  }
  EXPECT_GT(compared, 100);
}

}  // namespace
