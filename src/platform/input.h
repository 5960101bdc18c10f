#pragma once
// The one queue between the input backends (window, script) and the PC services: the program
// sees an event only when it next polls (interrupts.h PollInput), in the order the events came.
#include <cstdint>
#include <functional>

namespace platform {

struct InputEvent {
  enum class Kind : uint8_t { Key, MouseMove, MouseButtons };
  Kind kind = Kind::Key;
  uint16_t keyWord = 0;  // Key: scan code x 256 + character
  int x = 0, y = 0;      // MouseMove
  uint8_t buttons = 0;   // MouseButtons: bit 0 left, bit 1 right, bit 2 middle
};

void PostInputEvent(const InputEvent& event);
size_t PendingInputEvents();

// Called at the start of every PollInput: the window backend reads its events here.
void SetInputPump(std::function<void()> pump);
// Called after the pump while no earlier script event is still queued: the script posts its
// next event (or runs a wait or a screenshot).
void SetScriptStep(std::function<void()> step);

// The window was closed or the script ended.
void RequestQuit();

// From here on SIGINT, SIGTERM and SIGHUP request quit at the next poll, as closing the window
// does, so the program still ends through its exit routine.
void InstallQuitSignals();
// Waits, using no processor time, until one of those signals comes (at once if one came
// already), then requests quit. For a run that has nothing to do until it is told to end.
void WaitForQuitSignal();

// Called once, from PollInput, after quit was requested, so that the program ends through its
// own exit path from wherever it happens to wait. The handler is not expected to return; if it
// does, polling goes on and waiting key reads see Esc.
using QuitHandler = void (*)();
void SetQuitHandler(QuitHandler handler);

// Empties the queue and drops the pump, the script step, the quit handler and the quit flag.
void ResetInput();

}  // namespace platform
