#include "machine/ports.h"

#include "machine/clock.h"

namespace machine {

void PortBus::Map(uint16_t first, uint16_t last, PortDevice* device) {
  for (uint32_t port = first; port <= last; ++port) devices_[port] = device;
}

void PortBus::Unmap(PortDevice* device) {
  for (PortDevice*& slot : devices_)
    if (slot == device) slot = nullptr;
}

uint8_t PortBus::In(uint16_t port) {
  PortDevice* device = devices_[port];
  // An ISA read with nobody answering floats high.
  uint8_t value = device ? device->Read(port) : 0xFF;
  if (tracing_) trace_.push_back({false, port, value, TheClock().NowUs()});
  return value;
}

void PortBus::Out(uint16_t port, uint8_t value) {
  // Trace before the device acts, so a write that triggers further I/O stays in order.
  if (tracing_) trace_.push_back({true, port, value, TheClock().NowUs()});
  if (PortDevice* device = devices_[port]) device->Write(port, value);
}

void PortBus::Reset() {
  for (PortDevice*& slot : devices_) slot = nullptr;
  tracing_ = false;
  trace_.clear();
}

PortBus& ThePorts() {
  static PortBus bus;
  return bus;
}

}  // namespace machine
