// The quit signals: SIGINT, SIGTERM and SIGHUP reach the quit handler at the next poll, and
// the wait for one ends with it.
#include "platform/input.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <chrono>
#include <thread>

#include "platform/interrupts.h"
#include "platform/platform.h"

namespace platform {
namespace {

int QuitHandlerCalls = 0;
void CountQuit() {
  ++QuitHandlerCalls;
}

// SIGINT, SIGTERM and SIGHUP end the program the way a closed window does: at the next poll,
// through the quit handler, once.
TEST(QuitSignals, ASignalReachesTheQuitHandlerAtTheNextPoll) {
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    ResetPlatform();
    QuitHandlerCalls = 0;
    SetQuitHandler(CountQuit);
    InstallQuitSignals();
    PollInput();
    EXPECT_FALSE(QuitRequested());
    ASSERT_EQ(::raise(signal), 0);
    EXPECT_EQ(QuitHandlerCalls, 0) << "the handler runs from a poll, not from the signal";
    PollInput();
    PollInput();
    EXPECT_TRUE(QuitRequested());
    EXPECT_EQ(QuitHandlerCalls, 1) << signal;
  }
  // A fresh machine forgets a signal of the last run.
  ResetPlatform();
  EXPECT_FALSE(QuitRequested());
}

TEST(QuitSignals, TheWaitEndsWithTheSignalAndRequestsQuit) {
  ResetPlatform();
  InstallQuitSignals();
  const pthread_t waiter = ::pthread_self();
  std::thread sender([waiter] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ::pthread_kill(waiter, SIGTERM);
  });
  WaitForQuitSignal();
  sender.join();
  EXPECT_TRUE(QuitRequested());
  // A signal that came before the wait ends it at once.
  ResetPlatform();
  ASSERT_EQ(::raise(SIGINT), 0);
  WaitForQuitSignal();
  EXPECT_TRUE(QuitRequested());
}

}  // namespace
}  // namespace platform
