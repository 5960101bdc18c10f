/*
 * Prints text lines to standard output, keeping each in one shared list as it was given, and reads
 * single keys from the terminal.
 */
#include "platform/text_screen.h"

#include <termios.h>
#include <unistd.h>

#include <cstdio>

#include "platform/cp437.h"

namespace platform {

namespace {
std::vector<std::string>& Lines() {
  static std::vector<std::string> lines;
  return lines;
}
}  // namespace

void TextScreenWriteLine(const std::string& text) {
  Lines().push_back(text);
  std::string line = Cp437ToUtf8(text) + "\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

uint16_t TextScreenWaitKey() {
  if (!isatty(STDIN_FILENO)) return 0;
  termios saved;
  if (tcgetattr(STDIN_FILENO, &saved) != 0) return 0;
  // One key without Enter and without echo, as the PC's "press any key".
  termios raw = saved;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  // With these two values read blocks until one byte is there, with no time limit.
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  unsigned char key = 0;
  ssize_t got = read(STDIN_FILENO, &key, 1);
  // Put back before the result is looked at, so a failed read restores the terminal too.
  tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  return got == 1 ? key : 0;
}

const std::vector<std::string>& TextScreenLines() {
  return Lines();
}

}  // namespace platform
