#include "hardware/speaker.h"

#include "machine/tone_output.h"

namespace hardware {

Speaker::Speaker(machine::PortBus& bus, machine::Clock& clock)
    : clock_(clock), timerClaim_(bus, 0x42, 0x43, this), controlClaim_(bus, 0x61, 0x61, this) {}

Speaker::~Speaker() {
  if (sounding_) machine::ToneChanged(0.0);
}

uint8_t Speaker::Read(uint16_t port) {
  uint64_t now = clock_.NowUs();
  uint32_t count = divisor_ ? divisor_ : 65536;
  // Where channel 2 stands now: it counts down by two per input clock in square-wave mode.
  uint64_t clocks = (now - loadedUs_) * machine::kPitInputHz / 1000000;
  uint32_t phase = static_cast<uint32_t>(clocks % count);
  if (port == 0x61) {
    refreshToggle_ = !refreshToggle_;
    bool out2 = (control61_ & 1) ? phase < count / 2 : true;
    return static_cast<uint8_t>((control61_ & 0x0F) | (refreshToggle_ ? 0x10 : 0) |
                                (out2 ? 0x20 : 0));
  }
  if (port == 0x42) {
    uint16_t value = latched_ ? latch_ : static_cast<uint16_t>(count - phase);
    uint8_t byte;
    if (accessMode_ == 1) {
      byte = static_cast<uint8_t>(value);
      latched_ = false;
    } else if (accessMode_ == 2) {
      byte = static_cast<uint8_t>(value >> 8);
      latched_ = false;
    } else {
      byte = static_cast<uint8_t>(readHighNext_ ? value >> 8 : value);
      if (readHighNext_) latched_ = false;
      readHighNext_ = !readHighNext_;
    }
    return byte;
  }
  return 0xFF;  // the control register cannot be read
}

void Speaker::Write(uint16_t port, uint8_t value) {
  switch (port) {
    case 0x43: {
      if ((value >> 6) != 2) return;  // channels 0 and 1 are not ours
      uint8_t access = (value >> 4) & 3;
      if (access == 0) {
        // Counter latch command: freeze the current count for reading.
        uint32_t count = divisor_ ? divisor_ : 65536;
        uint64_t clocks = (clock_.NowUs() - loadedUs_) * machine::kPitInputHz / 1000000;
        latch_ = static_cast<uint16_t>(count - clocks % count);
        latched_ = true;
        readHighNext_ = false;
        return;
      }
      accessMode_ = access;
      counterMode_ = (value >> 1) & 7;
      if (counterMode_ > 5) counterMode_ -= 4;  // 6 and 7 are aliases of 2 and 3
      writeHighNext_ = false;
      readHighNext_ = false;
      break;
    }
    case 0x42:
      if (accessMode_ == 1) {
        divisor_ = value;
      } else if (accessMode_ == 2) {
        divisor_ = static_cast<uint16_t>(value << 8);
      } else if (!writeHighNext_) {
        pendingLow_ = value;
        writeHighNext_ = true;
        return;  // the count takes effect with its high byte
      } else {
        divisor_ = static_cast<uint16_t>(pendingLow_ | (value << 8));
        writeHighNext_ = false;
      }
      loadedUs_ = clock_.NowUs();
      break;
    case 0x61:
      control61_ = value & 0x0F;
      break;
    default:
      return;
  }
  Update();
}

void Speaker::Update() {
  // The speaker follows OUT2 when both the gate and the data bit are on; a square wave makes
  // a tone, anything else only clicks, which we treat as silence.
  bool sounding = (control61_ & 3) == 3 && counterMode_ == 3;
  if (sounding == sounding_ && (!sounding || divisor_ == soundingDivisor_)) return;
  sounding_ = sounding;
  soundingDivisor_ = divisor_;
  record_.push_back({clock_.NowUs(), divisor_, sounding});
  double frequencyHz = sounding ? FrequencyHz() : 0.0;
  machine::ToneChanged(frequencyHz);
}

}  // namespace hardware
