#pragma once
// The PC speaker: timer channel 2 (ports 0x42 data, 0x43 control) feeding the speaker through
// the gate and data bits of port 0x61. Every change of what sounds is recorded with its time, so
// a headless run can tell which tones played; the tone listener on the ground (a window's
// audio) makes them audible.
#include <cstdint>
#include <vector>

#include "machine/clock.h"
#include "machine/pc.h"
#include "machine/ports.h"

namespace hardware {

constexpr double kPitClockHz = static_cast<double>(machine::kPitInputHz);

struct ToneEvent {
  uint64_t timeUs;   // virtual time of the change
  uint16_t divisor;  // channel 2's count (0 stands for 65536)
  bool on;           // the speaker sounds from here on
  bool operator==(const ToneEvent&) const = default;
};

class Speaker : public machine::PortDevice {
 public:
  // Claims 0x42, 0x43 and 0x61 on the bus for its lifetime; reads the time from the clock.
  explicit Speaker(machine::PortBus& bus = machine::ThePorts(),
                   machine::Clock& clock = machine::TheClock());
  ~Speaker() override;
  Speaker(const Speaker&) = delete;
  Speaker& operator=(const Speaker&) = delete;

  uint8_t Read(uint16_t port) override;
  void Write(uint16_t port, uint8_t value) override;

  bool Sounding() const { return sounding_; }
  uint16_t Divisor() const { return divisor_; }
  double FrequencyHz() const { return kPitClockHz / (divisor_ ? divisor_ : 65536); }
  const std::vector<ToneEvent>& Record() const { return record_; }
  void ClearRecord() { record_.clear(); }

 private:
  void Update();

  machine::Clock& clock_;
  // Channel 2 of the 8254.
  uint8_t accessMode_ = 3;      // 1 low byte, 2 high byte, 3 low then high
  uint8_t counterMode_ = 3;     // 3 = square wave, the only one that makes a tone
  bool writeHighNext_ = false;  // low/high flip-flop of the count register
  bool readHighNext_ = false;
  uint16_t pendingLow_ = 0;
  uint16_t divisor_ = 0;
  bool latched_ = false;
  uint16_t latch_ = 0;
  uint64_t loadedUs_ = 0;  // when the count was loaded, for OUT2 and read-back
  // Port 0x61.
  uint8_t control61_ = 0;       // bit 0 gate of channel 2, bit 1 speaker data, bits 2-3 checks
  bool refreshToggle_ = false;  // bit 4 flips on every read, as the refresh cycles do

  bool sounding_ = false;
  uint16_t soundingDivisor_ = 0;
  std::vector<ToneEvent> record_;
  // Last: claimed once the registers above exist, released before they go.
  machine::PortClaim timerClaim_;
  machine::PortClaim controlClaim_;
};

}  // namespace hardware
