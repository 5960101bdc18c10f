/*
 * Finds a default printer and hands it files by running lp and lpstat as child processes.
 * FindPrintQueue fills a PrintQueue, which the caller passes back to SubmitPrintJob; nothing else
 * is kept between the calls. Both look programs up with FindOnPath, and Run does the fork, the
 * time limit and the collecting of output.
 */
#include "platform/print_queue.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

namespace platform {

namespace {

// lp hands the file to the spooler and returns; a queue that takes longer has hung.
constexpr auto kRunLimit = std::chrono::seconds(10);

std::string FindOnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return {};
  const std::string dirs = path;
  size_t start = 0;
  // The loop goes on at size() itself, so that a trailing colon still yields its empty entry,
  // which means the current directory: "/bin:" tries /bin, then ".".
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::string dir = end > start ? dirs.substr(start, end - start) : ".";
    const std::string candidate = dir + "/" + program;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return {};
}

// ran is true only after a normal exit with a code other than 127. After a timeout it stays false,
// though output may hold what was read so far.
struct RunResult {
  bool ran = false;
  int exitCode = -1;
  std::string output;
};

// Runs the program with the arguments, its standard input empty, its error output dropped, and
// what it writes to its standard output collected.
RunResult Run(const std::string& program, const std::vector<std::string>& arguments) {
  RunResult result;
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int out[2];
  if (::pipe(out) != 0) return result;
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(out[0]);
    ::close(out[1]);
    return result;
  }
  if (child == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
      ::dup2(null, STDIN_FILENO);
      ::dup2(null, STDERR_FILENO);
    }
    ::dup2(out[1], STDOUT_FILENO);
    ::close(out[0]);
    ::close(out[1]);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  ::fcntl(out[0], F_SETFL, O_NONBLOCK);
  const auto deadline = std::chrono::steady_clock::now() + kRunLimit;
  int status = 0;
  bool finished = false;
  // The pipe is drained while the child still runs, since a child that fills it would block in its
  // write and never exit. The read end does not block, so each pass also gets to the exit check
  // and the deadline.
  while (true) {
    char buffer[256];
    ssize_t n;
    while ((n = ::read(out[0], buffer, sizeof buffer)) > 0) result.output.append(buffer, n);
    if (finished) break;
    const pid_t done = ::waitpid(child, &status, WNOHANG);
    if (done == child) {
      finished = true;  // one more read for what is still in the pipe
      continue;
    }
    // The killed child is still waited for, so that no zombie remains.
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      ::close(out[0]);
      return result;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ::close(out[0]);
  // 127 is what the child exits with when execv fails, so it counts as not run.
  result.ran = WIFEXITED(status) && WEXITSTATUS(status) != 127;
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

std::string DefaultDestination() {
  for (const char* name : {"LPDEST", "PRINTER"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return value;
  }
  const std::string lpstat = FindOnPath("lpstat");
  if (lpstat.empty()) return {};
  const RunResult r = Run(lpstat, {"-d"});
  if (!r.ran || r.exitCode != 0) return {};
  // "system default destination: NAME", or "no system default destination".
  const std::string marker = "default destination: ";
  // "system default destination: office" has the marker at 7 and gives "office"; the answer for no
  // default lacks the colon and is not found.
  const size_t at = r.output.find(marker);
  if (at == std::string::npos) return {};
  std::string name = r.output.substr(at + marker.size());
  const size_t end = name.find_first_of(" \t\r\n");
  if (end != std::string::npos) name.resize(end);
  return name;
}

}  // namespace

PrintQueue FindPrintQueue() {
  PrintQueue queue;
  if (FindOnPath("lp").empty()) return queue;
  queue.destination = DefaultDestination();
  queue.present = !queue.destination.empty();
  return queue;
}

bool SubmitPrintJob(const PrintQueue& queue, const std::string& hostPath,
                    const std::string& title) {
  if (!queue.present) return false;
  const std::string lp = FindOnPath("lp");
  if (lp.empty()) return false;
  // "--" ends the options, so a path that begins with a dash is still taken as a file.
  const RunResult r = Run(lp, {"-d", queue.destination, "-t", title, "--", hostPath});
  return r.ran && r.exitCode == 0;
}

}  // namespace platform
