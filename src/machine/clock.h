#pragma once
// Virtual time in microseconds: the one clock behind hardware waits, BIOS ticks, the codec's
// sample clock and scripted input.
//
// Paced hardware: virtual time follows wall time (plus an offset that grows whenever the
// interface is fast-forwarded); delays sleep.
// Fast hardware: delays and hardware waits move virtual time at once. Under a paced interface
// idle passes sleep and count the wall time they slept, so a waiting interface keeps pace with
// the wall clock; the wall time the program spends computing or drawing never becomes virtual
// time, or a capture would find its samples run on while nobody read them.
// Fast interface: idle passes move virtual time by 1 ms; nothing sleeps.
#include <chrono>
#include <cstdint>
#include <functional>

namespace machine {

enum class ClockMode { Paced, Fast };

class Clock {
 public:
  explicit Clock(ClockMode uiMode = ClockMode::Fast, ClockMode hardwareMode = ClockMode::Fast);

  // Current virtual time; monotonic.
  uint64_t NowUs() { return FollowsWall() ? FollowedNowUs() : virtualUs_; }

  // A fixed hardware wait ("wait 200 ms"): follows the hardware mode.
  void DelayUs(uint64_t us);
  void DelayMs(uint64_t ms) { DelayUs(ms * 1000); }

  // A device that is polled before its next event moves time forward to that event (a poll
  // costs time). Follows the hardware mode: fast jumps, paced sleeps until wall time arrives.
  void AdvanceTo(uint64_t timeUs) {
    // Inline for the fast clock: a poll loop lands here per sample.
    if (hardwareMode_ == ClockMode::Fast) {
      if (timeUs > virtualUs_) virtualUs_ = timeUs;
      Sync();
      return;
    }
    AdvanceToSlow(timeUs);
  }

  // One pass of a waiting user-interface loop: paced sleeps ~1 ms, or as long as the idle wait
  // hook decides (until the next input or timer event), and that much virtual time passes;
  // fast advances 1 ms.
  void IdlePass();
  void SetIdleWaitHook(std::function<void()> hook) { idleWaitHook_ = std::move(hook); }

  // Wall-time sync: calls the pump hook (display events, frame present) at most ~60 times a
  // wall-clock second. Called from every time-moving operation above.
  void Sync() {
    if (pumpHook_ && !pumping_) Pump();
  }
  void SetPumpHook(std::function<void()> hook) { pumpHook_ = std::move(hook); }

  ClockMode UiMode() const { return uiMode_; }
  ClockMode HardwareMode() const { return hardwareMode_; }
  void SetModes(ClockMode uiMode, ClockMode hardwareMode);

  // Wall time in microseconds since the clock was made (steady clock), for the pump and stats.
  uint64_t WallUs() const;

 private:
  uint64_t FollowedNowUs();
  void AdvanceToSlow(uint64_t timeUs);  // paced hardware: sleeps until wall time arrives
  void Pump();
  void AdvanceVirtual(uint64_t timeUs);
  bool FollowsWall() const { return hardwareMode_ == ClockMode::Paced; }
  void SleepUntil(uint64_t timeUs);
  void IdleWait();

  ClockMode uiMode_;
  ClockMode hardwareMode_;
  uint64_t virtualUs_ = 0;     // fast-hardware time, or the last value handed out when paced
  int64_t pacedOffsetUs_ = 0;  // paced hardware: virtual = wall + offset
  uint64_t nextPumpWallUs_ = 0;
  bool pumping_ = false;
  std::function<void()> pumpHook_;
  std::function<void()> idleWaitHook_;
  std::chrono::steady_clock::time_point start_;
};

// The machine's clock; created on first use in fast mode.
Clock& TheClock();

}  // namespace machine
