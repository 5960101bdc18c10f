// The text screen before graphics start and after they close: lines in UTF-8 on standard
// output, and a wait for one key that only waits on a terminal.
#include "platform/text_screen.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace platform {
namespace {

TEST(TextScreen, PrintsLinesAndDoesNotWaitWithoutATerminal) {
  ASSERT_NE(std::freopen("/dev/null", "r", stdin), nullptr);
  testing::internal::CaptureStdout();
  TextScreenWriteLine("Not enough memory: 12 \xEA");
  EXPECT_EQ(TextScreenWaitKey(), 0);
  std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(printed, "Not enough memory: 12 \u03A9\n");
  ASSERT_EQ(TextScreenLines().size(), 1u);
  EXPECT_EQ(TextScreenLines()[0], "Not enough memory: 12 \xEA");
}

// On a terminal the wait takes one key, without Enter.
TEST(TextScreen, WaitsForOneKeyOnATerminal) {
  int master = -1;
  pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
  ASSERT_GE(child, 0);
  if (child == 0) {
    alarm(5);  // a wait that never ends fails the test instead of hanging it
    _exit(TextScreenWaitKey() == 'x' ? 0 : 1);
  }
  usleep(100000);  // let the child switch the terminal to single keys first
  ASSERT_EQ(write(master, "x", 1), 1);
  int status = -1;
  waitpid(child, &status, 0);
  close(master);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace platform
