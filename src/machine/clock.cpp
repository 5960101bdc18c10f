#include "machine/clock.h"

#include <algorithm>
#include <thread>

namespace machine {

namespace {
// A frame every 1/60 s keeps the window responsive without eating time in the pump.
constexpr uint64_t kPumpIntervalUs = 16667;
// Sleeps are cut into slices so the window keeps being pumped during long waits.
constexpr uint64_t kSleepSliceUs = 10000;
constexpr uint64_t kIdlePassUs = 1000;
}  // namespace

Clock::Clock(ClockMode uiMode, ClockMode hardwareMode)
    : uiMode_(uiMode), hardwareMode_(hardwareMode), start_(std::chrono::steady_clock::now()) {}

uint64_t Clock::WallUs() const {
  auto elapsed = std::chrono::steady_clock::now() - start_;
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count());
}

uint64_t Clock::FollowedNowUs() {
  int64_t followed = static_cast<int64_t>(WallUs()) + pacedOffsetUs_;
  // Never hand out a time before one already handed out.
  if (followed > static_cast<int64_t>(virtualUs_)) virtualUs_ = static_cast<uint64_t>(followed);
  return virtualUs_;
}

void Clock::AdvanceVirtual(uint64_t timeUs) {
  uint64_t now = NowUs();
  if (timeUs <= now) return;
  if (FollowsWall()) pacedOffsetUs_ += static_cast<int64_t>(timeUs - now);
  virtualUs_ = timeUs;
}

void Clock::SleepUntil(uint64_t timeUs) {
  for (uint64_t now = NowUs(); now < timeUs; now = NowUs()) {
    std::this_thread::sleep_for(std::chrono::microseconds(std::min(timeUs - now, kSleepSliceUs)));
    Sync();
  }
}

void Clock::DelayUs(uint64_t us) {
  AdvanceTo(NowUs() + us);
}

void Clock::AdvanceToSlow(uint64_t timeUs) {
  SleepUntil(timeUs);
  Sync();
}

// A paced interface's wait: the hook's, or about 1 ms.
void Clock::IdleWait() {
  if (idleWaitHook_)
    idleWaitHook_();
  else
    std::this_thread::sleep_for(std::chrono::microseconds(kIdlePassUs));
}

void Clock::IdlePass() {
  if (uiMode_ == ClockMode::Fast) {
    AdvanceVirtual(NowUs() + kIdlePassUs);
  } else if (FollowsWall()) {
    // Time follows the wall by itself.
    IdleWait();
  } else {
    const uint64_t wall = WallUs();
    IdleWait();
    virtualUs_ += WallUs() - wall;
  }
  Sync();
}

void Clock::Pump() {
  uint64_t wall = WallUs();
  if (wall < nextPumpWallUs_) return;
  nextPumpWallUs_ = wall + kPumpIntervalUs;
  // The hook may poll input, which syncs the clock again; that must not recurse.
  pumping_ = true;
  pumpHook_();
  pumping_ = false;
}

void Clock::SetModes(ClockMode uiMode, ClockMode hardwareMode) {
  uint64_t now = NowUs();
  uiMode_ = uiMode;
  hardwareMode_ = hardwareMode;
  // Keep time continuous across the switch.
  if (FollowsWall()) pacedOffsetUs_ = static_cast<int64_t>(now) - static_cast<int64_t>(WallUs());
  virtualUs_ = now;
}

Clock& TheClock() {
  static Clock clock;
  return clock;
}

}  // namespace machine
