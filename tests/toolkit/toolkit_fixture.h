#pragma once
// A fresh PC with the graphics kernel and the pointer driver for every test, and scripted
// input: the toolkit's idle hook posts one scripted action per pass of the waiting loop into
// the platform's input queue, so every press, move and release is seen by its own poll.
#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>
#include <string>

#include "platform/graphics.h"
#include "platform/input.h"
#include "platform/key_words.h"
#include "platform/platform.h"
#include "toolkit/toolkit.h"

namespace toolkit_test {

struct Action {
  enum class Kind { Key, Pointer, Wait, WaitSincePress } kind;
  uint16_t key = 0;
  int x = 0, y = 0;
  uint8_t buttons = 0;
  uint32_t ticks = 0;
};

inline std::deque<Action>& Script() {
  static std::deque<Action> script;
  return script;
}

inline Action KeyAction(uint16_t key) {
  return Action{Action::Kind::Key, key};
}
inline Action PointerAction(int x, int y, uint8_t buttons) {
  return Action{Action::Kind::Pointer, 0, x, y, buttons};
}
inline Action Press(int x, int y) {
  return PointerAction(x, y, toolkit::kLeftButton);
}
inline Action Release(int x, int y) {
  return PointerAction(x, y, 0);
}
inline Action WaitTicks(uint32_t ticks) {
  return Action{Action::Kind::Wait, 0, 0, 0, 0, ticks};
}
// Until this many ticks have passed since the last scripted left press was posted.
inline Action WaitSincePress(uint32_t ticks) {
  return Action{Action::Kind::WaitSincePress, 0, 0, 0, 0, ticks};
}

inline uint32_t& LastPressTick() {
  static uint32_t tick = 0;
  return tick;
}

inline void Post(const Action& a) {
  platform::InputEvent event;
  if (a.kind == Action::Kind::Key) {
    event.kind = platform::InputEvent::Kind::Key;
    event.keyWord = a.key;
    platform::PostInputEvent(event);
    return;
  }
  event.kind = platform::InputEvent::Kind::MouseMove;
  event.x = a.x;
  event.y = a.y;
  platform::PostInputEvent(event);
  event.kind = platform::InputEvent::Kind::MouseButtons;
  event.buttons = a.buttons;
  platform::PostInputEvent(event);
}

// Idle passes allowed after the script ran dry before the test is declared stuck.
constexpr int kStuckPasses = 20000;

struct HookState {
  int idleAfterEnd = 0;
  bool waiting = false;
  uint32_t waitStart = 0;
  uint8_t lastButtons = 0;
};
inline HookState& Hook() {
  static HookState state;
  return state;
}

inline void ScriptHook() {
  int& idleAfterEnd = Hook().idleAfterEnd;
  bool& waiting = Hook().waiting;
  uint32_t& waitStart = Hook().waitStart;
  auto& script = Script();
  if (script.empty()) {
    if (++idleAfterEnd > kStuckPasses) {
      idleAfterEnd = 0;
      throw std::runtime_error("the window still waits after the script ended");
    }
    return;
  }
  idleAfterEnd = 0;
  Action& next = script.front();
  if (next.kind == Action::Kind::WaitSincePress) {
    if (toolkit::Ticks() - LastPressTick() < next.ticks) return;
    script.pop_front();
    return;
  }
  if (next.kind == Action::Kind::Wait) {
    if (!waiting) {
      waiting = true;
      waitStart = toolkit::Ticks();
    }
    if (toolkit::Ticks() - waitStart < next.ticks) return;
    waiting = false;
    script.pop_front();
    return;
  }
  uint8_t& lastButtons = Hook().lastButtons;
  if (next.kind == Action::Kind::Pointer) {
    if ((next.buttons & toolkit::kLeftButton) && !(lastButtons & toolkit::kLeftButton)) {
      LastPressTick() = toolkit::Ticks();
    }
    lastButtons = next.buttons;
  }
  Post(next);
  script.pop_front();
}

// The toolkit's records are packed, and gtest's comparisons take their arguments by
// reference, so the tests compare record fields by value: EXPECT_EQ(+w.focus, 2).
inline int Pixel(int x, int y) {
  return gfx::Framebuffer()[y * gfx::kScreenWidth + x];
}
inline void Paint(int colour) {
  gfx::SetFillStyle(gfx::SolidFill, colour);
  gfx::Bar(0, 0, gfx::kMaxX, gfx::kMaxY);
}

// The toolkit-wide state as at program start, so that tests also run one after another in
// one process.
inline void ResetToolkitState() {
  using namespace toolkit;
  CurrentKey = 0;
  MouseEvent = NoMouseEvent;
  MouseX = MouseY = PreviousX = PreviousY = 0;
  PreviousLeft = PreviousRight = PreviousMiddle = false;
  LastClickTime = 0;
  LastClickWindow = nullptr;
  LastClickEntry = -1;
  LastClickPart = 0;
  ClickPending = false;
  MotionEvents = 0;
  IdleHook = nullptr;
  CaretEnabled = CaretVisible = false;
  CaretBlinkTime = 0;
  InputCheckOff = true;
  ListDragging = RepeatArmed = EditFresh = false;
  OpenPullDown = nullptr;
  HideDepth = 0;
  MousePresent = false;
}

// The framed window the control tests draw in; their positions are relative to its corner.
constexpr int kControlsLeft = 40, kControlsTop = 30;
inline char kControlsTitle[] = "CONTROLS";
inline toolkit::WindowRecord ControlsWindow(toolkit::ControlRecord* controls, int height = 400,
                                            int width = 560) {
  return toolkit::WindowRecord{kControlsTop,
                               kControlsLeft,
                               static_cast<int16_t>(height),
                               static_cast<int16_t>(width),
                               kControlsTitle,
                               0,
                               controls,
                               0,
                               0,
                               0,
                               0,
                               0,
                               0,
                               0,
                               0,
                               0};
}

class ToolkitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ResetPlatform();
    gfx::InitGraph();
    // Start a second into the day: a click time of 0 means "no click yet".
    machine::TheClock().DelayMs(1000);
    Script().clear();
    Hook() = HookState{};
    ResetToolkitState();
    toolkit::MouseReset();
    toolkit::SetIdleHook(&ScriptHook);
  }

  // Every drawing pairs its hide and show: the depth is back at 0 after each test.
  void TearDown() override { EXPECT_EQ(toolkit::HideDepth, 0); }

  void Run(std::initializer_list<Action> actions) {
    for (const Action& a : actions) Script().push_back(a);
  }

  // One owner step: the result as EventStep left it, then FinishEventStep.
  struct Result {
    int16_t kind, code, extra;
  };
  Result Step(toolkit::WindowRecord& w) {
    toolkit::EventStep(w);
    Result r{w.resultKind, w.resultCode, w.resultExtra};
    toolkit::FinishEventStep(w);
    return r;
  }
  // Runs the first step after ShowWindow and the steps that only move the focus.
  Result StepPastFocus(toolkit::WindowRecord& w) {
    Result r = Step(w);
    while (r.kind == toolkit::FocusMoved || r.kind == toolkit::FocusRequest) r = Step(w);
    return r;
  }
  // Shows the window and presses Tab once, which takes the focus from the first tab stop to the
  // next; the caller checks where it went.
  void ShowAndTabOnce(toolkit::WindowRecord& w) {
    toolkit::ShowWindow(w);
    Step(w);
    toolkit::PushKey(platform::kKeyTab);
    Step(w);
    Step(w);
  }
};

}  // namespace toolkit_test
