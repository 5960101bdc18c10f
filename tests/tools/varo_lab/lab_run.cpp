/*
 * Runs the varo-lab program through the shell and collects its exit status, standard output and
 * standard error in a LabRun. RunLab takes output from a pipe and reads errors from a scratch file
 * once the program has ended. RunLabOnTerminal forks a child whose standard error is a
 * pseudo-terminal, and Drain empties pipe and terminal together before the child is waited for.
 */
#include "lab_run.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "scratch_dir.h"

namespace {

std::string InDirectory(const std::string& command, const std::string& directory) {
  return directory.empty() ? command : "cd '" + directory + "' && " + command;
}

// Reads both descriptors until each has ended (a terminal's end reads as an error).
void Drain(int out, int tty, std::string& outText, std::string& ttyText) {
  pollfd fds[2] = {{out, POLLIN, 0}, {tty, POLLIN, 0}};
  std::string* texts[2] = {&outText, &ttyText};
  int open = 2;
  while (open > 0) {
    // Twenty seconds with nothing on either descriptor, or a failed poll, ends the reading; the
    // text gathered so far stays.
    if (poll(fds, 2, 20000) <= 0) return;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buffer[4096];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        texts[i]->append(buffer, size_t(n));
      } else {
        // poll skips a negative descriptor, so the ended one no longer wakes the loop while the
        // other is still read.
        fds[i].fd = -1;
        --open;
      }
    }
  }
}

}  // namespace

LabRun RunLab(const std::string& arguments, const std::string& directory) {
  const test_support::ScratchDir scratch;
  const std::string errFile = scratch.File("stderr.txt");
  const std::string command =
      InDirectory(std::string(VARO_LAB) + " " + arguments + " 2>" + errFile, directory);
  LabRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.out.append(buffer, n);
  const int raw = pclose(pipe);
  // On Linux an exit with 2 arrives here as 512 and comes out as 2; a shell ended by a signal
  // gives -1.
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  std::ifstream err(errFile);
  std::stringstream text;
  text << err.rdbuf();
  run.err = text.str();
  return run;
}

LabRun RunLabOnTerminal(const std::string& arguments, const std::string& directory) {
  LabRun run;
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  int out[2];
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0 || pipe(out) != 0) return run;
  const std::string terminal = ptsname(master);
  const std::string command = InDirectory(std::string(VARO_LAB) + " " + arguments, directory);
  const pid_t child = fork();
  if (child == 0) {
    const int slave = open(terminal.c_str(), O_RDWR | O_NOCTTY);
    // The bytes as the program wrote them: no line ends made into carriage return and line feed.
    termios mode;
    tcgetattr(slave, &mode);
    mode.c_oflag &= ~tcflag_t(OPOST);
    tcsetattr(slave, TCSANOW, &mode);
    dup2(slave, STDERR_FILENO);
    dup2(out[1], STDOUT_FILENO);
    close(slave);
    close(master);
    close(out[0]);
    close(out[1]);
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  // The pipe ends only when no write end is open, so the parent's copy must go before Drain.
  close(out[1]);
  // Drained before waitpid, since a child blocked on a full pipe would never exit.
  Drain(out[0], master, run.out, run.err);
  close(out[0]);
  close(master);
  int raw = 0;
  waitpid(child, &raw, 0);
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return run;
}
