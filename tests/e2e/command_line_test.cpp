// The command lines of the program and the small tools as a user meets them: --help, options
// they do not know, and the program started headless without a script.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "scratch_dir.h"

namespace {

namespace fs = std::filesystem;

struct Outcome {
  int status = -1;
  std::string out, err;
};

std::string Contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

Outcome RunCommand(const std::string& binary, const std::string& arguments) {
  const test_support::ScratchDir scratch;
  const std::string errFile = scratch.File("stderr.txt");
  // A tool that opened a window by mistake must not hang the run.
  const std::string command = "cd '" + scratch.Path().string() +
                              "' && env -u DISPLAY -u WAYLAND_DISPLAY timeout 60 '" + binary +
                              "' " + arguments + " 2>'" + errFile + "'";
  Outcome run;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, n);
  const int raw = ::pclose(pipe);
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  run.err = Contents(errFile);
  return run;
}

struct Executable {
  const char* name;
  const char* path;
};
const Executable kExecutables[] = {{"varo", VARO_BINARY},
                                   {"gfx-sheet", GFX_SHEET},
                                   {"toolkit-gallery", TOOLKIT_GALLERY},
                                   {"mls-permutations", MLS_PERMUTATIONS}};

TEST(CommandLine, EveryExecutableAnswersHelpWithItsUsage) {
  for (const Executable& e : kExecutables) {
    const Outcome run = RunCommand(e.path, "--help");
    EXPECT_EQ(run.status, 0) << e.name << "\n" << run.err;
    EXPECT_EQ(run.out.rfind(std::string("usage: ") + e.name, 0), 0u) << e.name << "\n" << run.out;
    EXPECT_TRUE(run.err.empty()) << e.name << "\n" << run.err;
  }
  // The program's help names every option it takes.
  const std::string help = RunCommand(VARO_BINARY, "--help").out;
  for (const char* option : {"--headless", "--script FILE", "--scale N", "--hardware-speed",
                             "--mute", "--bench FILE|WORDS", "--workspace DIR", "--memory BYTES"})
    EXPECT_NE(help.find(option), std::string::npos) << option;
}

TEST(CommandLine, AnUnknownOptionPrintsTheUsageLineAndEndsWithTwo) {
  for (const Executable& e : kExecutables) {
    const Outcome run = RunCommand(e.path, "--frobnicate");
    EXPECT_EQ(run.status, 2) << e.name;
    EXPECT_TRUE(run.out.empty()) << e.name << "\n" << run.out;
    const std::string message = std::string(e.name) + ": unknown option --frobnicate\n";
    EXPECT_EQ(run.err.rfind(message, 0), 0u) << e.name << "\n" << run.err;
    EXPECT_NE(run.err.find(std::string("\nusage: ") + e.name), std::string::npos) << run.err;
  }
}

// What the program says about options it knows but cannot use; none of these starts it.
TEST(CommandLine, BadValuesAreNamedBeforeTheProgramStarts) {
  const struct {
    const char* arguments;
    const char* message;
    bool usage;
  } cases[] = {
      {"--headless --scale 9", "varo: --scale takes 1 to 8, not 9\n", true},
      {"--headless --memory 2000000",
       "varo: --memory takes a number of bytes up to 983040, not 2000000\n", true},
      {"--headless --bench", "varo: --bench needs a value\n", true},
      {"--headless --workspace /nonexistent/varo",
       "varo: the program directory /nonexistent/varo does not exist\n", false},
      {"--headless --bench kind=unicorn", "varo: --bench, word 1: kind: ", false},
      {"", "varo: no display to open a window on; run with --headless (and --script FILE)\n",
       false},
  };
  for (const auto& c : cases) {
    const Outcome run = RunCommand(VARO_BINARY, c.arguments);
    EXPECT_EQ(run.status, 2) << c.arguments << "\n" << run.err;
    EXPECT_EQ(run.err.rfind(c.message, 0), 0u) << c.arguments << "\n" << run.err;
    EXPECT_EQ(run.err.find("usage: varo") != std::string::npos, c.usage) << run.err;
  }
}

// Processor time the process has used so far, in seconds.
double CpuSeconds(pid_t pid) {
  const std::string stat = Contents("/proc/" + std::to_string(pid) + "/stat");
  const size_t close = stat.rfind(')');
  if (close == std::string::npos) return -1.0;
  std::istringstream fields(stat.substr(close + 2));
  std::vector<std::string> f;
  for (std::string field; fields >> field;) f.push_back(field);
  // After the name: state is field 3, utime and stime are fields 14 and 15.
  if (f.size() < 13) return -1.0;
  return (std::stod(f[11]) + std::stod(f[12])) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// Reads what the process writes to fd until `wanted` appears or the time is up.
bool ReadUntil(int fd, const std::string& wanted, std::string& text, int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (text.find(wanted) == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          end - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0) return false;
    pollfd p = {fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    char buffer[512];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) return false;
    text.append(buffer, static_cast<size_t>(n));
  }
  return true;
}

// Ends with the wait status, or -1 when the process does not end in time (it is then killed).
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

// Ends with the exit status, or -1 when the process does not end in time or by a signal.
int WaitForExit(pid_t pid, int timeoutMs) {
  const int status = WaitForStatus(pid, timeoutMs);
  return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The program started headless without a script in a workspace of its own, and read up to the
// line that says the main menu is up.
struct HeadlessRun {
  pid_t pid = -1;
  int err = -1;
  std::string said;
};
HeadlessRun StartAtTheMenu(const fs::path& dir) {
  fs::create_directories(dir);
  fs::copy_file(VARO_BINARY, dir / "VARO.EXE");
  HeadlessRun run;
  int err[2];
  if (::pipe(err) != 0) return run;
  run.pid = ::fork();
  if (run.pid == 0) {
    ::dup2(err[1], 2);
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::close(err[0]);
    // The crashes below are wanted; their core dumps are not.
    const rlimit noCore = {0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    if (::chdir(dir.c_str()) != 0) ::_exit(127);
    ::execl(VARO_BINARY, VARO_BINARY, "--headless", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(err[1]);
  run.err = err[0];
  ReadUntil(run.err, "\n", run.said, 30000);
  return run;
}

// Headless without a script: start-up runs to the main menu and says so, the program then waits
// without using the processor, and SIGTERM, SIGINT or SIGHUP ends it through its exit routine.
TEST(HeadlessWithoutAScript, ReachesTheMenuWaitsIdleAndEndsOnASignal) {
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal);
    const test_support::ScratchDir scratch;
    const fs::path dir = scratch.File("workspace");
    const HeadlessRun run = StartAtTheMenu(dir);
    ASSERT_GT(run.pid, 0);
    EXPECT_EQ(run.said,
              "varo: headless without a script: the main menu is up; SIGINT, SIGTERM or SIGHUP "
              "ends the program\n");

    // A program that spins uses a whole second of processor time in this second.
    const double before = CpuSeconds(run.pid);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const double used = CpuSeconds(run.pid) - before;
    EXPECT_GE(before, 0.0);
    EXPECT_LT(used, 0.1) << "seconds of processor time while waiting";
    EXPECT_EQ(::waitpid(run.pid, nullptr, WNOHANG), 0) << "the program ended by itself";

    ASSERT_EQ(::kill(run.pid, signal), 0);
    EXPECT_EQ(WaitForExit(run.pid, 20000), 0);
    ::close(run.err);
    const std::string deb = Contents(dir / "varo.deb");
    EXPECT_NE(deb.find("\r\nERROR : 0\r\n"), std::string::npos) << deb;
    EXPECT_NE(deb.find("\r\nVARO REL : VERSION 4.23\r\n"), std::string::npos) << deb;
    EXPECT_EQ(fs::exists(dir / "varo.stp") ? fs::file_size(dir / "varo.stp") : 0u, 539u);
  }
}

// A crash still leaves the diagnostics, with the fault's code, and the setup; the process then
// ends by its signal as it would have.
TEST(HeadlessWithoutAScript, ACrashStillWritesTheDiagnosticsAndTheSetup) {
  const struct {
    int signal;
    const char* line;
  } cases[] = {{SIGSEGV, "ERROR : 216"},
               {SIGBUS, "ERROR : 216"},
               {SIGFPE, "ERROR : 200"},
               {SIGABRT, "ERROR : 255"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.signal);
    const test_support::ScratchDir scratch;
    const fs::path dir = scratch.File("workspace");
    const HeadlessRun run = StartAtTheMenu(dir);
    ASSERT_GT(run.pid, 0);
    ASSERT_NE(run.said.find("the main menu is up"), std::string::npos) << run.said;
    ASSERT_EQ(::kill(run.pid, c.signal), 0);
    const int status = WaitForStatus(run.pid, 20000);
    ::close(run.err);
    EXPECT_TRUE(status != -1 && WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << status;
    const std::string deb = Contents(dir / "varo.deb");
    EXPECT_NE(deb.find("\r\n" + std::string(c.line) + "\r\n"), std::string::npos) << deb;
    EXPECT_EQ(deb.rfind("Memory Start : ", 0), 0u) << deb;
    EXPECT_NE(deb.find("\r\nPageRec : 1\r\n"), std::string::npos) << deb;
    EXPECT_NE(deb.find("\r\nVARO REL : VERSION 4.23\r\n\r\n\r\n\r\n"), std::string::npos) << deb;
    const std::string setup = Contents(dir / "varo.stp");
    ASSERT_EQ(setup.size(), 539u);
    EXPECT_EQ(setup.substr(0, 5), std::string("\x04JOB1", 5));
  }
}

}  // namespace
