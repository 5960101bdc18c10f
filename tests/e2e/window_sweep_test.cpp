// Impedance sweeps in the real window measure what headless sweeps measure. The window's
// interface runs paced and its hardware fast: the wall time the program spends drawing and
// pumping the window between two reads of the board must not become time on the board's sample
// clock, or a capture meets samples run on while nobody read them and a point lands far off.
// Fifty sweeps of the default woofer in one visit to the screen, once headless and once in a
// window on a private X server, each saved with F2; every point of every sweep agrees within
// 0.01 % (what is left is the board's noise, drawn at other moments). Skipped without Xvfb.
#include <gtest/gtest.h>

#include <complex>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "session_workspace.h"
#include "x_server.h"

namespace {

namespace fs = std::filesystem;

constexpr int kSweeps = 50;
constexpr int kSweepPoints = 133;  // 1/12 octave from 10 Hz to 20 kHz
constexpr double kTolerance = 1e-4;

// A key given during a sweep is read by the sweep, so the script waits it out: the default
// sweep lasts 44.25 s of virtual time, fast-forwarded. What the wait has beyond that passes in
// wall time in the window, whose interface is paced; so it is kept short.
constexpr const char* kSweepAndSave = "key G\nwait 44400\nkey F2\ntype R%d\nkey Enter\n";

std::string Script() {
  std::string script = "wait 100\nkey Enter\nwait 100\nkey S\nwait 100\nkey I\nwait 100\n";
  for (int k = 1; k <= kSweeps; ++k) {
    char step[96];
    std::snprintf(step, sizeof step, kSweepAndSave, k);
    script += step;
  }
  return script + "key Esc\nwait 100\nkey D\nkey X\n";
}

struct Point {
  float re, im, hz;
};
static_assert(sizeof(Point) == 12);

// The curve of a saved .IMP: the count at byte 112, the points from byte 342. Empty when the
// file is missing or short.
std::vector<Point> Curve(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  const std::string s = bytes.str();
  std::vector<Point> points;
  if (s.size() < 342) return points;
  const int count = static_cast<uint8_t>(s[112]) | static_cast<uint8_t>(s[113]) << 8;
  if (s.size() < 342 + sizeof(Point) * count) return points;
  points.resize(count);
  std::memcpy(points.data(), s.data() + 342, sizeof(Point) * count);
  return points;
}

// The points of `window` that are not those of `headless`, as "n: f Hz" words.
std::string Differences(const std::vector<Point>& headless, const std::vector<Point>& window) {
  if (window.size() != headless.size())
    return std::to_string(window.size()) + " points, not " + std::to_string(headless.size());
  std::string words;
  for (size_t i = 0; i < headless.size(); ++i) {
    const std::complex<double> h(headless[i].re, headless[i].im), w(window[i].re, window[i].im);
    if (window[i].hz != headless[i].hz || std::abs(w - h) > kTolerance * std::abs(h))
      words += " " + std::to_string(i) + ": " + std::to_string(headless[i].hz) + " Hz " +
               std::to_string(std::abs(w)) + " ohm, not " + std::to_string(std::abs(h)) + ";";
  }
  return words;
}

class WindowSweep : public e2e::SessionWorkspace {
 protected:
  WindowSweep() : SessionWorkspace("varo-window-sweep") {}

  // A copy of the calibrated program directory that a session runs in.
  fs::path Copy(const std::string& name) {
    const fs::path to = dir_ / name;
    fs::create_directories(to);
    for (const char* file : {"VARO.EXE", "lev.cal", "sin.cal", "mls1.cal", "rta.cal"})
      fs::copy_file(dir_ / file, to / file);
    // The fixed settling passes alone, so every sweep lasts what the script waits: the settling
    // check's extra readings would follow the board's noise, drawn at other moments in the two.
    static constexpr char kSettleOff[8] = {0, 0, char(0x90), 1, char(0x6F), 0x12, 3, 0x3A};
    std::ofstream(to / "settle.stp", std::ios::binary).write(kSettleOff, sizeof kSettleOff);
    return to;
  }
};

TEST_F(WindowSweep, EverySweepInTheWindowIsTheHeadlessSweep) {
  if (!test_support::OnPath("Xvfb")) GTEST_SKIP() << "needs Xvfb";
  static test_support::XServer server;
  ASSERT_TRUE(server.Start());
  // The impedance screen needs sin.cal: the program's own calibration first.
  ASSERT_EQ(Run("wait 100\nkey Enter\nwait 100\nkey D\nkey C\nwait 100\nkey Enter\nwait 100\n"
                "key Enter\nwait 1000000\nkey D\nkey X\n"),
            0)
      << output_;
  ASSERT_TRUE(fs::exists(dir_ / "sin.cal"));
  const fs::path headless = Copy("headless"), window = Copy("window");
  std::ofstream(headless / "sweeps.txt") << Script();
  std::ofstream(window / "sweeps.txt") << Script();
  // A program that hangs is killed, since it may not hear the polite signal.
  ASSERT_EQ(Shell("sh -c 'cd headless && timeout -k 5 60 ./VARO.EXE --headless --script "
                  "sweeps.txt'"),
            0)
      << output_;
  // The window as the operator starts it: fast hardware is the default. The leak checker's
  // tracer and SDL's threads do not get on at exit; this test is about the points.
  ASSERT_EQ(Shell("sh -c 'cd window && ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}"
                  "detect_leaks=0\" timeout -k 5 100 ./VARO.EXE --mute --script sweeps.txt'"),
            0)
      << output_;

  int differing = 0;
  for (int k = 1; k <= kSweeps; ++k) {
    const std::string name = "data/JOB1/R" + std::to_string(k) + ".IMP";
    const std::vector<Point> reference = Curve(headless / name);
    ASSERT_EQ(reference.size(), size_t{kSweepPoints})
        << name << ": the headless sweep was not saved whole; does the sweep outlast the wait?";
    const std::string words = Differences(reference, Curve(window / name));
    if (!words.empty()) {
      ++differing;
      ADD_FAILURE() << name << " in the window:" << words;
    }
  }
  EXPECT_EQ(differing, 0) << "of " << kSweeps << " sweeps";
}

}  // namespace
