#include "hardware/speaker.h"

#include "machine/tone_output.h"

namespace hardware {

namespace {

constexpr uint16_t kTimerData = 0x42;     // channel 2's count
constexpr uint16_t kTimerControl = 0x43;  // the mode register of all three channels
constexpr uint16_t kControl61 = 0x61;     // speaker gate and data, refresh and OUT2 read-back

// Timer control word: channel in bits 6-7, access in bits 4-5, counter mode in bits 1-3.
constexpr int kChannelShift = 6, kAccessShift = 4, kModeShift = 1;
constexpr uint8_t kChannel2 = 2;
constexpr uint8_t kAccessLatch = 0, kAccessLow = 1, kAccessHigh = 2;
constexpr uint8_t kAccessBits = 0x03, kModeBits = 0x07;

// Port 0x61.
constexpr uint8_t kGate2 = 0x01;          // channel 2 counts
constexpr uint8_t kSpeakerData = 0x02;    // the speaker follows OUT2
constexpr uint8_t kWritableBits = 0x0F;   // gate, data and the two check enables
constexpr uint8_t kRefreshToggle = 0x10;  // flips on every read
constexpr uint8_t kOut2 = 0x20;           // channel 2's output

constexpr uint8_t kSquareWave = 3;

}  // namespace

Speaker::Speaker(machine::PortBus& bus, machine::Clock& clock)
    : clock_(clock),
      timerClaim_(bus, kTimerData, kTimerControl, this),
      controlClaim_(bus, kControl61, kControl61, this) {}

Speaker::~Speaker() {
  if (sounding_) machine::ToneChanged(0.0);
}

uint8_t Speaker::Read(uint16_t port) {
  uint64_t now = clock_.NowUs();
  uint32_t count = divisor_ ? divisor_ : 65536;
  // Where channel 2 stands now: it counts down by two per input clock in square-wave mode.
  uint64_t clocks = (now - loadedUs_) * machine::kPitInputHz / 1000000;
  uint32_t phase = static_cast<uint32_t>(clocks % count);
  if (port == kControl61) {
    refreshToggle_ = !refreshToggle_;
    bool out2 = (control61_ & kGate2) ? phase < count / 2 : true;
    return static_cast<uint8_t>((control61_ & kWritableBits) |
                                (refreshToggle_ ? kRefreshToggle : 0) | (out2 ? kOut2 : 0));
  }
  if (port == kTimerData) {
    uint16_t value = latched_ ? latch_ : static_cast<uint16_t>(count - phase);
    uint8_t byte;
    if (accessMode_ == kAccessLow) {
      byte = static_cast<uint8_t>(value);
      latched_ = false;
    } else if (accessMode_ == kAccessHigh) {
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
    case kTimerControl: {
      if ((value >> kChannelShift) != kChannel2) return;  // channels 0 and 1 are not ours
      uint8_t access = (value >> kAccessShift) & kAccessBits;
      if (access == kAccessLatch) {
        // Counter latch command: freeze the current count for reading.
        uint32_t count = divisor_ ? divisor_ : 65536;
        uint64_t clocks = (clock_.NowUs() - loadedUs_) * machine::kPitInputHz / 1000000;
        latch_ = static_cast<uint16_t>(count - clocks % count);
        latched_ = true;
        readHighNext_ = false;
        return;
      }
      accessMode_ = access;
      counterMode_ = (value >> kModeShift) & kModeBits;
      if (counterMode_ > 5) counterMode_ -= 4;  // 6 and 7 are aliases of 2 and 3
      writeHighNext_ = false;
      readHighNext_ = false;
      break;
    }
    case kTimerData:
      if (accessMode_ == kAccessLow) {
        divisor_ = value;
      } else if (accessMode_ == kAccessHigh) {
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
    case kControl61:
      control61_ = value & kWritableBits;
      break;
    default:
      return;
  }
  Update();
}

void Speaker::Update() {
  // The speaker follows OUT2 when both the gate and the data bit are on; a square wave makes
  // a tone, anything else only clicks, which we treat as silence.
  const uint8_t both = kGate2 | kSpeakerData;
  bool sounding = (control61_ & both) == both && counterMode_ == kSquareWave;
  if (sounding == sounding_ && (!sounding || divisor_ == soundingDivisor_)) return;
  sounding_ = sounding;
  soundingDivisor_ = divisor_;
  record_.push_back({clock_.NowUs(), divisor_, sounding});
  double frequencyHz = sounding ? FrequencyHz() : 0.0;
  machine::ToneChanged(frequencyHz);
}

}  // namespace hardware
