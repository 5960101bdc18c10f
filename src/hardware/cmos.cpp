#include "hardware/cmos.h"

namespace hardware {

Cmos::Cmos(machine::PortBus& bus) : claim_(bus, 0x70, 0x71, this) {
  ram_[0x0A] = 0x26;  // 32.768 kHz time base, 1024 Hz periodic rate
  ram_[0x0B] = 0x02;  // 24-hour mode, BCD
  ram_[0x0D] = 0x80;  // battery good
}

uint8_t Cmos::Read(uint16_t port) {
  // The index port is write-only on the AT; it floats when read.
  if (port == 0x70) return 0xFF;
  return ram_[index_];
}

void Cmos::Write(uint16_t port, uint8_t value) {
  if (port == 0x70) {
    nmiDisabled_ = value & 0x80;
    index_ = value & 0x7F;
    return;
  }
  // Status registers C and D are read-only.
  if (index_ != 0x0C && index_ != 0x0D) ram_[index_] = value;
}

}  // namespace hardware
