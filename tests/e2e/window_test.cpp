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

}  // namespace
