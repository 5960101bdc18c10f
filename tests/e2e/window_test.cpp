// The real window, on a virtual X server: keys typed into the SDL window reach the program, and
// Exit from the Disk menu ends it through the exit routine. Skipped where Xvfb or xdotool are
// not installed.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

bool Installed(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

TEST(WindowSession, KeysInTheWindowReachTheMenuAndExitEndsTheProgram) {
  if (!Installed("xvfb-run") || !Installed("xdotool")) GTEST_SKIP() << "needs xvfb-run and xdotool";
  const fs::path dir = fs::temp_directory_path() / ("varo-window-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  fs::copy_file(VARO_BINARY, dir / "VARO.EXE");
  {
    // The pointer goes into the window first: without a window manager the keyboard follows it.
    // Under the sanitizers the leak checker's stop-the-world tracer can crash at exit while SDL's
    // threads hold an X connection; leaks of our own code are checked by every other test, this
    // one is about the window.
    std::ofstream script(dir / "drive.sh");
    const std::string noLeakCheck =
        "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" ";
    script << "cd '" << dir.string() << "'\n"
           << noLeakCheck << "'" << VARO_BINARY << "' --mute &\n"
           << "pid=$!\n"
           << "wid=$(xdotool search --sync --onlyvisible --pid $pid | head -1)\n"
           << "xdotool mousemove --window \"$wid\" 300 300\n"
           << "sleep 1\n"
           << "xdotool key --delay 300 Return d x\n"
           << "wait $pid\n";
  }
  const std::string command =
      "timeout 60 xvfb-run -a bash '" + (dir / "drive.sh").string() + "' >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);

  std::ifstream deb(dir / "varo.deb", std::ios::binary);
  std::stringstream text;
  text << deb.rdbuf();
  EXPECT_NE(text.str().find("\r\nERROR : 0\r\n"), std::string::npos) << text.str();
  EXPECT_EQ(fs::exists(dir / "varo.stp") ? fs::file_size(dir / "varo.stp") : 0u, 539u);
  if (!HasFailure()) fs::remove_all(dir);
}

// The impedance screen in the real window: "&Go" clicked with the mouse measures the woofer and
// draws it. On fast hardware the sweep is done before Esc; on paced hardware it takes about as
// long as on the instrument, the window keeps taking input meanwhile, and Esc stops the sweep
// after the point in progress. The curve and its polyline are read back from the files the
// screen leaves (DumImp.Frs, dumgraf.Imp) after Esc and Exit.
class WindowGo : public ::testing::TestWithParam<const char*> {};

TEST_P(WindowGo, GoClickedWithTheMouseMeasuresAndDraws) {
  const bool paced = std::string(GetParam()) == "paced";
  if (!Installed("xvfb-run") || !Installed("xdotool")) GTEST_SKIP() << "needs xvfb-run and xdotool";
  const fs::path dir = fs::temp_directory_path() /
                       ("varo-window-go-" + std::string(GetParam()) + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  fs::copy_file(VARO_BINARY, dir / "VARO.EXE");
  // The impedance entry needs sin.cal: one headless calibration run first.
  {
    std::ofstream(dir / "calibrate.txt")
        << "wait 100\nkey Enter\nwait 100\nkey D\nkey C\nwait 100\nkey Enter\nwait 100\n"
           "key Enter\nwait 1000000\nkey D\nkey X\n";
    const std::string calibrate = "cd '" + dir.string() + "' && timeout 60 ./VARO.EXE --headless " +
                                  "--script calibrate.txt >/dev/null 2>&1";
    ASSERT_EQ(std::system(calibrate.c_str()), 0);
    ASSERT_TRUE(fs::exists(dir / "sin.cal"));
  }
  {
    // Window scale 2: "&Go" (93 x 12 at 530, 439) is clicked at its middle, (576, 445) x 2.
    std::ofstream script(dir / "drive.sh");
    const std::string noLeakCheck =
        "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" ";
    script << "cd '" << dir.string() << "'\n"
           << noLeakCheck << "./VARO.EXE --mute --hardware-speed " << GetParam() << " &\n"
           << "pid=$!\n"
           << "wid=$(xdotool search --sync --onlyvisible --pid $pid | head -1)\n"
           << "xdotool mousemove --window \"$wid\" 300 300\n"
           << "sleep 1\n"
           << "xdotool key --delay 300 Return s Down Return\n"
           << "sleep 1\n"
           << "xdotool mousemove --window \"$wid\" 1152 890 click 1\n"
           << "sleep 6\n"
           << "xdotool mousemove --window \"$wid\" 300 300\n"
           // The first Esc stops a sweep still running, the second leaves the screen.
           << "xdotool key Escape\n"
           << "sleep 3\n"
           << "xdotool key --delay 300 Escape d x\n"
           << "wait $pid\n";
  }
  const std::string command =
      "timeout 90 xvfb-run -a bash '" + (dir / "drive.sh").string() + "' >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);

  std::ifstream scratch(dir / "DumImp.Frs", std::ios::binary);
  std::stringstream curve;
  curve << scratch.rdbuf();
  ASSERT_EQ(curve.str().size(), 6444u) << "the screen left no scratch curve";
  const int points = static_cast<uint8_t>(curve.str()[6]) | static_cast<uint8_t>(curve.str()[7])
                                                                << 8;
  if (paced) {
    EXPECT_GT(points, 1) << "the sweep measured in the window";
    EXPECT_LT(points, 133) << "Esc reached the sweep while it ran";
  } else {
    EXPECT_EQ(points, 133) << "a 1/12-octave sweep from 10 Hz to 20 kHz";
  }
  std::ifstream graph(dir / "dumgraf.Imp", std::ios::binary);
  std::stringstream slots;
  slots << graph.rdbuf();
  ASSERT_EQ(slots.str().size(), 25764u);
  const int last = static_cast<uint8_t>(slots.str()[2144]) | static_cast<uint8_t>(slots.str()[2145])
                                                                 << 8;
  EXPECT_EQ(last, points - 1) << "the curve was drawn as a polyline of its points";
  if (!HasFailure()) fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(HardwareSpeed, WindowGo, ::testing::Values("fast", "paced"));

}  // namespace
