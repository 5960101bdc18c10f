#include "platform/input.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>

#include <deque>

#include "machine/clock.h"
#include "platform/bios.h"
#include "platform/interrupts.h"
#include "platform/mouse.h"

namespace platform {

namespace {

// Live input that nobody reads is dropped beyond this, as a real keyboard would beep.
constexpr size_t kMaxQueued = 256;
// A press or release nobody has read yet holds back the next button change, but not forever:
// a screen that only reads keys must not freeze the queue.
constexpr uint64_t kUnseenButtonHoldUs = 200000;

struct InputState {
  std::deque<InputEvent> queue;
  std::function<void()> pump;
  std::function<void()> scriptStep;
  bool quit = false;
  QuitHandler quitHandler = nullptr;
  bool quitHandled = false;
  bool polling = false;
  uint64_t lastButtonChangeUs = 0;
};

// Asked to stop (Ctrl+C, kill, a closed terminal): the program ends through its exit path.
constexpr int kQuitSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Set by the signal handler, taken over into the quit flag at the next poll.
volatile sig_atomic_t QuitSignalled = 0;

void OnQuitSignal(int) {
  QuitSignalled = 1;
}

sigset_t QuitSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : kQuitSignals) sigaddset(&set, signal);
  return set;
}

InputState& State() {
  static InputState state;
  return state;
}

bool ButtonChangeHeld(const InputState& s) {
  return MouseChangeUnseen() &&
         machine::TheClock().NowUs() - s.lastButtonChangeUs < kUnseenButtonHoldUs;
}

// Applies queued events in order; stops at a key the full ring cannot take and at a button
// change while the previous one is still unread.
void ApplyQueue(InputState& s) {
  while (!s.queue.empty()) {
    const InputEvent& event = s.queue.front();
    switch (event.kind) {
      case InputEvent::Kind::Key:
        if (!BiosPushKey(event.keyWord)) return;
        break;
      case InputEvent::Kind::MouseMove:
        // A release must be seen where it happened, so moves wait behind it too.
        if (ButtonChangeHeld(s)) return;
        MouseDriverMove(event.x, event.y);
        break;
      case InputEvent::Kind::MouseButtons:
        if (event.buttons == MouseDriverButtonState()) break;
        if (ButtonChangeHeld(s)) return;
        MouseDriverButtons(event.buttons);
        s.lastButtonChangeUs = machine::TheClock().NowUs();
        break;
    }
    s.queue.pop_front();
  }
}

}  // namespace

void PostInputEvent(const InputEvent& event) {
  InputState& s = State();
  // Only the latest of several moves in a row matters.
  if (event.kind == InputEvent::Kind::MouseMove && !s.queue.empty() &&
      s.queue.back().kind == InputEvent::Kind::MouseMove) {
    s.queue.back() = event;
    return;
  }
  if (s.queue.size() < kMaxQueued) s.queue.push_back(event);
}

size_t PendingInputEvents() {
  return State().queue.size();
}

void SetInputPump(std::function<void()> pump) {
  State().pump = std::move(pump);
}
void SetScriptStep(std::function<void()> step) {
  State().scriptStep = std::move(step);
}

void RequestQuit() {
  State().quit = true;
}
void SetQuitHandler(QuitHandler handler) {
  State().quitHandler = handler;
}

void InstallQuitSignals() {
  struct sigaction action = {};
  action.sa_handler = OnQuitSignal;
  sigemptyset(&action.sa_mask);
  for (int signal : kQuitSignals) sigaction(signal, &action, nullptr);
}

void WaitForQuitSignal() {
  // Blocked while the flag is looked at, so a signal cannot slip in between the look and the
  // wait; ppoll lets it through and returns once the handler ran. The timeout only matters when
  // another thread took the signal: then the flag is seen on the next look.
  const sigset_t quitSignals = QuitSignals();
  sigset_t previous;
  pthread_sigmask(SIG_BLOCK, &quitSignals, &previous);
  sigset_t waiting = previous;
  for (int signal : kQuitSignals) sigdelset(&waiting, signal);
  const timespec look = {0, 250'000'000};
  while (!QuitSignalled) ppoll(nullptr, 0, &look, &waiting);
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  RequestQuit();
}

bool QuitRequested() {
  InputState& s = State();
  if (QuitSignalled) s.quit = true;
  return s.quit;
}

void ResetInput() {
  InputState& s = State();
  s = InputState();
  QuitSignalled = 0;
}

void PollInput() {
  InputState& s = State();
  if (s.polling) return;  // a backend that syncs the clock lands here again
  s.polling = true;
  if (QuitSignalled) s.quit = true;
  if (s.pump) s.pump();
  if (s.scriptStep && s.queue.empty()) s.scriptStep();
  ApplyQueue(s);
  BiosTicks();
  s.polling = false;
  // Outside the guard: the exit path may still delay or read input on its way out.
  if (s.quit && s.quitHandler != nullptr && !s.quitHandled) {
    s.quitHandled = true;
    s.quitHandler();
  }
}

}  // namespace platform
