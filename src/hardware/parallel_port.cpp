#include "hardware/parallel_port.h"

namespace hardware {

namespace {

constexpr int kDataPort = 0, kStatusPort = 1, kControlPort = 2;  // offsets from the base
// Status: not busy, no acknowledge, paper in, selected, no error.
constexpr uint8_t kStatusReady = 0xDF;
// Control: bits 0-4 (strobe, auto feed, init, select, interrupt enable) keep what was written;
// the top three read as ones.
constexpr uint8_t kControlBits = 0x1F;
constexpr uint8_t kControlUnusedBits = 0xE0;

}  // namespace

ParallelPort::ParallelPort(machine::PortBus& bus, uint16_t base)
    : base_(base), claim_(bus, base, uint16_t(base + kControlPort), this) {}

uint8_t ParallelPort::Read(uint16_t port) {
  switch (port - base_) {
    case kDataPort:
      return data_;  // the latch reads back what was written
    case kStatusPort:
      return kStatusReady;
    default:
      return uint8_t(kControlUnusedBits | control_);
  }
}

void ParallelPort::Write(uint16_t port, uint8_t value) {
  if (port == base_ + kDataPort) {
    data_ = value;
    if (listener_) listener_(value);
  } else if (port == base_ + kControlPort) {
    control_ = value & kControlBits;
  }
}

}  // namespace hardware
