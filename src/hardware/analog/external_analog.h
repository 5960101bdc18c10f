#pragma once
// A real analogue world behind the board's converters instead of the bench: a device that plays
// the DAC's output and delivers the two inputs, sample by sample, on its own sample clock.
#include <array>
#include <cstdint>
#include <string>

namespace hardware {

// What a calibration made through the device depends on: its name, its rate and the length of
// its cycles (the round trip from output to inputs follows from them).
struct ExternalSettings {
  std::string device;
  uint32_t sampleRate = 0;
  uint32_t cycleFrames = 0;
};

class ExternalAnalog {
 public:
  virtual ~ExternalAnalog() = default;
  // The board's sample clock starts (at its rate) or stops. Every start begins a new timeline
  // whose round trip from output to input is the same as every other start's.
  virtual void Start(uint32_t rate) = 0;
  virtual void Stop() = 0;
  // One sample period: the DAC's output as a fraction of its full scale in, the two inputs as
  // fractions of the ADC's full scale out. Waits for the device, whose clock thereby paces the
  // board.
  virtual std::array<double, 2> Exchange(double output) = 0;
  // What keeps the device from delivering what it captures, in the operator's words (it went
  // away, or its connections did), or nullptr while it delivers.
  virtual const char* Fault() { return nullptr; }
  // The settings it runs on now; false for a device without any that matter.
  virtual bool Settings(ExternalSettings&) { return false; }
};

}  // namespace hardware
