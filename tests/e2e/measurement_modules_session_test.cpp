// Scripted sessions of the oscilloscope, the FFT analysis and the frequency response: each
// screen entered from the menu, measured, printed, saved and exported, with screenshots along
// the way; the files they leave are checked against the bench they measured.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "session_workspace.h"

namespace {

namespace fs = std::filesystem;

class ModuleSession : public e2e::SessionWorkspace {
 protected:
  ModuleSession() : SessionWorkspace("varo-e2e-modules") {}
  void SetUp() override {
    SessionWorkspace::SetUp();
    fs::create_directories(dir_ / "DATA" / "JOB1");
  }
};

// The keys that save (F2) or export (Shift+F2) under a typed name.
std::string SaveAs(const std::string& name) {
  return "key F2\nwait 100\ntype " + name + "\nkey Enter\nwait 100\n";
}
std::string ExportAs(const std::string& name) {
  return "key Shift+F2\nwait 100\ntype " + name + "\nkey Enter\nwait 100\n";
}

// Tools, Scope: single shot at 0.5 ms/div, print, saved through the title bar's save icon and
// exported; then FFT with the flat top at 2048 points, exported and saved, measured again at
// 4096 points, the first loaded back through the load icon and exported again; F6 makes a second
// job folder that the next save goes to; the close icon leaves, the menu comes back and the program
// ends cleanly.
TEST_F(ModuleSession, ScopeAndFftMeasureTheLoopedBackGenerator) {
  const std::string loadIcon = "click 12 12\nwait 100\n", saveIcon = "click 29 12\nwait 100\n",
                    closeIcon = "click 627 12\nwait 100\n";
  ASSERT_EQ(Run("wait 100\nkey Enter\nwait 100\n"
                "key T\nkey Down\nkey Down\nkey Enter\nwait 100\nscreenshot scope0.png\n"
                "key Alt+1\nkey PageUp\nkey Enter\nwait 300\nscreenshot scope.png\n"
                "key Alt+P\nwait 100\n" +
                    saveIcon + "screenshot scopesave.png\ntype SINE\nkey Enter\nwait 100\n" +
                    ExportAs("SINE") +
                    "key Ctrl+F1\nwait 100\nscreenshot scopehelp.png\nkey Esc\nwait 100\n"
                    "key Esc\nwait 100\n"
                    "key F\nwait 100\nkey Alt+W\nkey Alt+S\nkey Alt+S\nkey Enter\nwait 300\n"
                    "screenshot fft.png\n" +
                    ExportAs("SPECTRUM") + SaveAs("SPECTRUM") + "key Alt+S\nkey Enter\nwait 300\n" +
                    loadIcon + "screenshot fftload.png\nkey Enter\nwait 100\n" + ExportAs("AGAIN") +
                    "key F6\nwait 100\ntype JOB2\nwait 50\nscreenshot fftmkdir.png\n"
                    "key Enter\nwait 100\n" +
                    SaveAs("SPECTRUM") + closeIcon + "screenshot menu.png\nkey D\nkey X\n",
                "--bench 'mode=loopback ideal=yes'"),
            0)
      << output_;
  for (const char* shot : {"scope0.png", "scope.png", "scopesave.png", "scopehelp.png", "fft.png",
                           "fftload.png", "fftmkdir.png", "menu.png"})
    EXPECT_TRUE(fs::exists(dir_ / shot)) << shot;
  EXPECT_TRUE(fs::exists(dir_ / "DATA" / "JOB1" / "SINE.SCP"));
  EXPECT_TRUE(fs::exists(dir_ / "DATA" / "JOB1" / "SPECTRUM.FFT"));
  EXPECT_EQ(Bytes("DATA/JOB1/AGAIN.TXT"), Bytes("DATA/JOB1/SPECTRUM.TXT"))
      << "the spectrum loaded back is the one saved, not the one measured since";
  EXPECT_NE(Bytes("DATA/JOB1/AGAIN.TXT").size(), 0u);
  EXPECT_EQ(Bytes("DATA/JOB2/SPECTRUM.FFT"), Bytes("DATA/JOB1/SPECTRUM.FFT"))
      << "F6 made JOB2 the job";
  bool printed = false;
  for (const auto& entry : fs::recursive_directory_iterator(dir_))
    printed |= entry.path().filename().string().rfind("PRN", 0) == 0;
  EXPECT_TRUE(printed) << "Alt+P printed the scope";

  // The scope's text: 0.5 ms/div, ten divisions of samples from a rising zero crossing of a
  // 1 V sine.
  const std::string scope = Bytes("DATA/JOB1/SINE.TXT");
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
  const std::string fft = Bytes("DATA/JOB1/SPECTRUM.TXT");
  ASSERT_EQ(fft.rfind("* VARO FFT analysis, 2048 points at 51200 Hz\r\n* peak 1000.00 Hz -3.0", 0),
            0u)
      << fft.substr(0, 100);
}

// Disk, Calibration on a low-pass section, then Sinusoidal, FreqResponse: a sweep saved and
// exported as FIRST; the settings dialog takes 1/6 octave from 100 to 5000 Hz at -6 dB, the
// overlay on and a second sweep; FIRST again is refused at "Replace it ?", so it goes to SECOND;
// a cancelled export writes nothing; FIRST loaded from the list exports as it was written.
TEST_F(ModuleSession, FrequencyResponseOfTheBenchLowPassAfterCalibration) {
  // The dialog (top 90, left 85): "1/6 Octave", the three edit fields, Ok.
  const std::string settings =
      "key S\nwait 100\nclick 126 176\nclick 425 155\ntype 100\nclick 425 185\ntype 5000\n"
      "click 425 215\ntype -6\nwait 50\nscreenshot frsett.png\nclick 345 316\nwait 100\n";
  ASSERT_EQ(Run("wait 100\nkey Enter\nwait 100\n"
                "key D\nkey C\nwait 100\nkey Enter\nwait 100\nkey Enter\nwait 2000000\n"
                "key Enter\nwait 100\n"
                "key S\nkey Enter\nwait 100\nscreenshot fr0.png\n"
                "key Enter\nwait 100000\nscreenshot fr1.png\n" +
                    SaveAs("FIRST") + ExportAs("FIRST") + settings +
                    "key Alt+O\nkey Enter\nwait 100000\n"
                    "key Right\nkey Right\nkey Right\nscreenshot fr2.png\n"
                    "key F2\nwait 100\ntype FIRST\nkey Enter\nwait 100\nscreenshot frreplace.png\n"
                    "key Enter\nwait 100\n" +
                    SaveAs("SECOND") + ExportAs("SECOND") +
                    "key Shift+F2\nwait 100\ntype NOTHING\nwait 50\nscreenshot frexport.png\n"
                    "key Esc\nwait 100\n"
                    "key F3\nwait 100\nscreenshot frload.png\nkey Enter\nwait 100\n" +
                    ExportAs("LOADED") +
                    "key Ctrl+F1\nwait 100\nscreenshot frhelp.png\nkey Esc\nwait 100\n"
                    "key Esc\nwait 100\nkey D\nkey X\n",
                "--bench 'mode=network type=lowpass2'"),
            0)
      << output_;
  for (const char* shot : {"fr0.png", "fr1.png", "frsett.png", "fr2.png", "frreplace.png",
                           "frexport.png", "frload.png", "frhelp.png"})
    EXPECT_TRUE(fs::exists(dir_ / shot)) << shot;
  // The level the sweep ran at stands after the sensitivity: FIRST kept its 0 dB.
  auto levelOf = [&](const std::string& name) {
    const std::string bytes = Bytes("DATA/JOB1/" + name);
    float level = 99.0f;
    if (bytes.size() > 30) std::memcpy(&level, bytes.data() + 26, 4);
    return level;
  };
  EXPECT_EQ(levelOf("FIRST.FRQ"), 0.0f) << "No at \"Replace it ?\" keeps the file";
  EXPECT_EQ(levelOf("SECOND.FRQ"), -6.0f);
  EXPECT_FALSE(fs::exists(dir_ / "DATA" / "JOB1" / "NOTHING.FRD"));
  const std::string frd = Bytes("DATA/JOB1/FIRST.FRD");
  ASSERT_EQ(frd.rfind("* VARO frequency response\r\n", 0), 0u) << frd.substr(0, 80);
  EXPECT_EQ(Bytes("DATA/JOB1/LOADED.FRD"), frd) << "FIRST.FRQ loaded back is the first sweep";
  // The second sweep: 1/6 octave from the grid point at or below 100 Hz to the first at or
  // above 5000 Hz.
  {
    std::istringstream lines(Bytes("DATA/JOB1/SECOND.FRD"));
    std::string line;
    std::vector<double> hz;
    while (std::getline(lines, line)) {
      double f, db, deg;
      if (line[0] != '*' && std::sscanf(line.c_str(), "%lf %lf %lf", &f, &db, &deg) == 3)
        hz.push_back(f);
    }
    ASSERT_GT(hz.size(), 2u);
    EXPECT_NEAR(hz[0], 100.0, 0.5);
    EXPECT_NEAR(hz[1] / hz[0], std::pow(10.0, 0.05), 1e-3);
    EXPECT_GE(hz.back(), 5000.0);
    EXPECT_LT(hz.back(), 5000.0 * std::pow(10.0, 0.05));
  }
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
