#include "hardware/parallel_port.h"

namespace hardware {

ParallelPort::ParallelPort(machine::PortBus& bus, uint16_t base)
    : base_(base), claim_(bus, base, uint16_t(base + 2), this) {}

uint8_t ParallelPort::Read(uint16_t port) {
  switch (port - base_) {
    case 0:
      return data_;  // the latch reads back what was written
    case 1:
      return 0xDF;  // not busy, no acknowledge, paper in, selected, no error
    default:
      return uint8_t(0xE0 | control_);
  }
}

void ParallelPort::Write(uint16_t port, uint8_t value) {
  if (port == base_) {
    data_ = value;
    if (listener_) listener_(value);
  } else if (port == base_ + 2) {
    control_ = value & 0x1F;
  }
}

}  // namespace hardware
