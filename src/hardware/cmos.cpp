#include "hardware/cmos.h"

namespace hardware {

namespace {

constexpr uint16_t kIndexPort = 0x70, kDataPort = 0x71;
// Index port.
constexpr uint8_t kNmiDisable = 0x80;
constexpr uint8_t kIndexBits = 0x7F;
// The clock chip's status registers.
constexpr uint8_t kStatusA = 0x0A, kStatusB = 0x0B, kStatusC = 0x0C, kStatusD = 0x0D;
constexpr uint8_t kTimeBase32k1024Hz = 0x26;  // A: 32.768 kHz time base, 1024 Hz periodic rate
constexpr uint8_t kHours24 = 0x02;            // B: 24-hour mode (BCD: bit 2 clear)
constexpr uint8_t kBatteryGood = 0x80;        // D: valid RAM and time

}  // namespace

Cmos::Cmos(machine::PortBus& bus) : claim_(bus, kIndexPort, kDataPort, this) {
  ram_[kStatusA] = kTimeBase32k1024Hz;
  ram_[kStatusB] = kHours24;
  ram_[kStatusD] = kBatteryGood;
}

uint8_t Cmos::Read(uint16_t port) {
  // The index port is write-only on the AT; it floats when read.
  if (port == kIndexPort) return 0xFF;
  return ram_[index_];
}

void Cmos::Write(uint16_t port, uint8_t value) {
  if (port == kIndexPort) {
    nmiDisabled_ = value & kNmiDisable;
    index_ = value & kIndexBits;
    return;
  }
  // Status registers C and D are read-only.
  if (index_ != kStatusC && index_ != kStatusD) ram_[index_] = value;
}

}  // namespace hardware
