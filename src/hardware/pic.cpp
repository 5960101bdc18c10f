#include "hardware/pic.h"

namespace hardware {

Pic::Pic(machine::PortBus& bus) : master_(bus, 0x20, 0x21, this), slave_(bus, 0xA0, 0xA1, this) {}

uint8_t Pic::Read(uint16_t port) {
  int chip = port >= 0xA0 ? 1 : 0;
  // The command port reads the in-service register, which is empty: nothing is ever serviced.
  return (port & 1) ? mask_[chip] : 0;
}

void Pic::Write(uint16_t port, uint8_t value) {
  int chip = port >= 0xA0 ? 1 : 0;
  if (!(port & 1)) {
    // ICW1 starts an initialisation; the data port then takes ICW2..ICW4 before the mask.
    if (value & 0x10) initStep_[chip] = 3;
    return;
  }
  if (initStep_[chip] > 0) {
    --initStep_[chip];
    if (initStep_[chip] == 0) mask_[chip] = 0;  // a freshly initialised 8259 masks nothing
    return;
  }
  mask_[chip] = value;
}

}  // namespace hardware
