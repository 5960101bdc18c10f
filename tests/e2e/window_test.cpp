// The real window, on a virtual X server: keys typed into the SDL window reach the program, and
// Exit from the Disk menu ends it through the exit routine; a setup change made with the mouse is
// there after a restart; closing the window saves the setup; without a sound card the program
// says so once. Skipped where Xvfb or xdotool are not installed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "close_window.h"
#include "platform/png_pixel.h"
#include "x_server.h"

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

// ---- one X server for the tests below, and the program started in it --------------------------

using test_support::Shell;

bool StartSharedServer() {
  static test_support::XServer server;
  static bool started = server.Start();
  return started;
}

std::string Contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

struct Session {
  pid_t pid = -1;
  std::string window;  // X window id, empty when none appeared
};

// The program in its window at scale 1 (window pixels are screen pixels), stderr into a file;
// `environment` is added to this process's.
Session StartInWindow(const fs::path& dir, const std::vector<std::string>& options,
                      const std::vector<std::string>& environment = {}) {
  Session run;
  run.pid = ::fork();
  if (run.pid == 0) {
    const int err = ::open((dir / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(err, 2);
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    if (::chdir(dir.c_str()) != 0) ::_exit(127);
    for (const std::string& e : environment) ::putenv(const_cast<char*>(e.c_str()));
    // As above: the leak checker's tracer and SDL's threads do not get on at exit.
    const char* asan = std::getenv("ASAN_OPTIONS");
    static std::string noLeakCheck;
    noLeakCheck =
        std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") + "detect_leaks=0";
    ::putenv(noLeakCheck.data());
    std::vector<const char*> argv = {VARO_BINARY, "--scale", "1"};
    for (const std::string& o : options) argv.push_back(o.c_str());
    argv.push_back(nullptr);
    ::execv(VARO_BINARY, const_cast<char* const*>(argv.data()));
    ::_exit(127);
  }
  // xdotool's search can end at once with nothing when a window it looks at goes away under it
  // (SDL makes and drops helper windows while it starts); on a loaded machine that happens
  // several times in a row, so it looks again until the program has had 30 s to show its window.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (run.window.empty() && std::chrono::steady_clock::now() < deadline &&
         ::kill(run.pid, 0) == 0) {
    run.window = Shell("timeout 20 xdotool search --sync --onlyvisible --pid " +
                       std::to_string(run.pid) + " 2>/dev/null | head -1");
    if (run.window.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  // Without a window manager the keyboard goes where the pointer is.
  if (!run.window.empty()) Shell("xdotool mousemove --window " + run.window + " 320 240");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  return run;
}

// The wait status, or -1 when the program does not end in time (it is then killed).
int WaitForStatus(pid_t pid, int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > end) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return status;
}

bool EndedWithZero(int status) {
  return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A press and release at a screen pixel, then a pause long enough that the next one is no
// double click.
void Click(const Session& run, int x, int y) {
  Shell("xdotool mousemove --window " + run.window + " " + std::to_string(x) + " " +
        std::to_string(y) + " click 1");
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
}

void Keys(const std::string& keys) {
  Shell("xdotool key --delay 300 " + keys);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

class WindowProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test_support::OnPath("Xvfb") || !test_support::OnPath("xdotool"))
      GTEST_SKIP() << "needs Xvfb and xdotool";
    ASSERT_TRUE(StartSharedServer());
    dir_ = fs::temp_directory_path() /
           ("varo-window-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::copy_file(VARO_BINARY, dir_ / "VARO.EXE");
  }
  void TearDown() override {
    if (!HasFailure() && !dir_.empty()) fs::remove_all(dir_);
  }
  uint8_t PaletteNumber() {
    const std::string setup = Contents(dir_ / "varo.stp");
    return setup.size() == 539 ? static_cast<uint8_t>(setup[514]) : 0;
  }
  fs::path dir_;
};

// Palette 6 chosen with the mouse in "SETUP WINDOW" and kept with "O&k", then Exit by mouse: the
// next start shows palette 6, whose colour 3 (the title bar) is white.
TEST_F(WindowProgram, ASetupChangeMadeWithTheMouseSurvivesARestart) {
  Session run = StartInWindow(dir_, {"--mute"});
  ASSERT_FALSE(run.window.empty());
  Keys("Return");        // the about box
  Click(run, 25, 28);    // "&Disk"
  Click(run, 30, 66);    // " Set&up "
  Click(run, 285, 270);  // "PALETTE 6 "
  Click(run, 235, 342);  // "O&k"
  Click(run, 25, 28);    // "&Disk"
  Click(run, 30, 92);    // " E&xit "
  EXPECT_TRUE(EndedWithZero(WaitForStatus(run.pid, 20000))) << Contents(dir_ / "stderr.txt");
  EXPECT_EQ(PaletteNumber(), 6);

  {
    std::ofstream script(dir_ / "look.txt");
    script << "key Enter\nwait 100\nscreenshot menu.png\n";
  }
  const std::string again = "cd '" + dir_.string() + "' && timeout 60 '" + VARO_BINARY +
                            "' --headless --script look.txt >/dev/null 2>&1";
  ASSERT_EQ(std::system(again.c_str()), 0);
  EXPECT_EQ(screenshot_check::PngPixel((dir_ / "menu.png").string(), 100, 10), 0xFFFFFFu)
      << "the title bar is not in palette 6";
  EXPECT_EQ(PaletteNumber(), 6);
}

// The window's close button ends the program through its exit routine, from the menu and from
// a dialog alike: both files are written and the setup holds what was chosen.
TEST_F(WindowProgram, ClosingTheWindowSavesTheSetup) {
  for (const bool inDialog : {false, true}) {
    SCOPED_TRACE(inDialog ? "closed under the setup dialog" : "closed at the menu");
    fs::remove(dir_ / "varo.stp");
    fs::remove(dir_ / "varo.deb");
    Session run = StartInWindow(dir_, {"--mute"});
    ASSERT_FALSE(run.window.empty());
    Keys("Return d u");        // the about box, then " Set&up "
    Click(run, 285, 190);      // "PALETTE 2 "
    if (!inDialog) Keys("k");  // "O&k"
    ASSERT_TRUE(test_support::CloseWindow(run.window));
    EXPECT_TRUE(EndedWithZero(WaitForStatus(run.pid, 20000))) << Contents(dir_ / "stderr.txt");
    EXPECT_NE(Contents(dir_ / "varo.deb").find("\r\nERROR : 0\r\n"), std::string::npos);
    EXPECT_EQ(PaletteNumber(), 2);
  }
}

// No sound card: one line says the beeps are silent; ALSA's own complaints do not reach the
// operator.
TEST_F(WindowProgram, WithoutASoundCardOneLineSaysSo) {
  Session run = StartInWindow(dir_, {}, {"SDL_AUDIODRIVER=alsa", "ALSA_CARD=VaroNoSuchCard"});
  ASSERT_FALSE(run.window.empty());
  ASSERT_TRUE(test_support::CloseWindow(run.window));
  EXPECT_TRUE(EndedWithZero(WaitForStatus(run.pid, 20000)));
  EXPECT_EQ(Contents(dir_ / "stderr.txt"),
            "varo: no sound device; the speaker's beeps are silent\n");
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
