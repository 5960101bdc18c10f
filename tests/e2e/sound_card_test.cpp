// The program with a sound card for the board's analogue side (bench.ini: analog = audio), on a
// jackd of its own with the dummy driver: an idle headless program ends without a word about the
// card; the generator left playing while the window idles is reported, as the card played
// silence meanwhile; a start the card refuses says what the operator can do.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "session_workspace.h"
#include "x_server.h"

namespace {

namespace fs = std::filesystem;

// jackd under a name of its own, so that it never meets a user's server; JACK_DEFAULT_SERVER
// names it to the programs this process starts.
class JackServer {
 public:
  JackServer() : name_("varo-e2e-" + std::to_string(::getpid())) {
    if (!test_support::OnPath("jackd")) return;
    ::setenv("JACK_DEFAULT_SERVER", name_.c_str(), 1);
    pid_ = ::fork();
    if (pid_ == 0) {
      std::freopen("/dev/null", "w", stdout);
      std::freopen("/dev/null", "w", stderr);
      ::execlp("jackd", "jackd", "--no-realtime", "-n", name_.c_str(), "-d", "dummy", "-r", "48000",
               "-p", "256", "-C", "2", "-P", "2", static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }
  ~JackServer() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  pid_t Pid() const { return pid_; }

 private:
  std::string name_;
  pid_t pid_ = -1;
};

class CardSession : public e2e::SessionWorkspace {
 protected:
  CardSession() : SessionWorkspace("varo-e2e-card") {}

  void SetUp() override {
    SessionWorkspace::SetUp();
    std::ofstream(dir_ / "bench.ini") << "[board]\nanalog = audio\n";
  }

  // The server up, as the program's own device list finds it.
  bool ServerUp() {
    static JackServer server;
    if (server.Pid() <= 0) return false;
    const auto give = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < give) {
      if (Shell("./VARO.EXE --list-audio >/dev/null 2>&1") == 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }
};

// Headless without a script the program waits at the menu for a signal; the card runs all the
// while and the board, asked for nothing, puts out nothing.
TEST_F(CardSession, AnIdleHeadlessProgramEndsWithoutAWordAboutTheCard) {
  if (!test_support::OnPath("jackd")) GTEST_SKIP() << "needs jackd";
  ASSERT_TRUE(ServerUp());
  Shell("timeout -s TERM 3 ./VARO.EXE --headless 2>err.txt");
  const std::string err = Bytes("err.txt");
  EXPECT_EQ(err.rfind("varo: headless without a script: the main menu is up; SIGINT, SIGTERM or "
                      "SIGHUP ends the program\n",
                      0),
            0u)
      << err;
  // The board gave the card nothing to play, so nothing played as silence in its place. The
  // server's own drop-outs (its cycles missed on a loaded machine) are its report, not the
  // board's, and may come or not.
  EXPECT_EQ(err.find("silence"), std::string::npos) << err;
  EXPECT_EQ(err.find("fell behind"), std::string::npos) << err;
}

// In the window the interface idles in wall time and nothing runs the board meanwhile: the sine
// started in the generator panel is not played for the 1.5 s the script waits, and the program
// says so at the end. The window session itself starts and ends on the card.
TEST_F(CardSession, TheGeneratorLeftPlayingWhileTheWindowIdlesIsReported) {
  if (!test_support::OnPath("jackd") || !test_support::OnPath("Xvfb"))
    GTEST_SKIP() << "needs jackd and Xvfb";
  ASSERT_TRUE(ServerUp());
  static test_support::XServer x;
  ASSERT_TRUE(x.Start());
  // F4 at the menu opens the panel; "&Start" and "S&top" are clicked. A program that hangs is
  // killed, since it may not hear the polite signal.
  std::ofstream(dir_ / "generator.txt")
      << "wait 100\nkey Enter\nwait 300\nkey F4\nwait 300\nclick left 220 332\nwait 1500\n"
         "click left 320 332\nwait 300\nkey Esc\nwait 100\nkey D\nkey X\n";
  ASSERT_EQ(Shell("sh -c 'ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" "
                  "timeout -k 5 60 ./VARO.EXE --mute --script generator.txt 2>err.txt'"),
            0)
      << Bytes("err.txt");
  // The board's own line, wherever the libraries under the window put words of theirs.
  const std::string err = Bytes("err.txt");
  const char* kFellBehind = "varo: the board fell behind the sound card; ";
  const size_t at = err.find(kFellBehind);
  ASSERT_NE(at, std::string::npos) << err;
  long long silent = 0;
  ASSERT_EQ(std::sscanf(err.c_str() + at + std::strlen(kFellBehind), "%lld", &silent), 1) << err;
  EXPECT_GE(silent, 48000 / 2) << "at least half a second of the card's 48 kHz";
}

TEST_F(CardSession, ARefusedStartSaysWhatTheOperatorCanDo) {
  const int status =
      Shell("env JACK_DEFAULT_SERVER=varo-e2e-nobody ./VARO.EXE --headless 2>err.txt");
  EXPECT_EQ(status, 2);
  const std::string err = Bytes("err.txt");
  EXPECT_EQ(err.rfind("varo: ", 0), 0u) << err;
  EXPECT_NE(err.find("; not started. Start the audio server and name a device that --list-audio "
                     "shows (device=NAME), or measure on the emulated bench with analog=bench\n"),
            std::string::npos)
      << err;
  EXPECT_EQ(err.find("the bench is the default"), std::string::npos) << err;
}

}  // namespace
