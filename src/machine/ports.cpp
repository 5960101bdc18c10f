/*
 * Fills and clears the port-to-device table, and stamps traced accesses with the machine clock's
 * virtual time.
 */
#include "machine/ports.h"

#include "machine/clock.h"

namespace machine {

void PortBus::Map(uint16_t first, uint16_t last, PortDevice* device) {
  // With last at 0xFFFF a 16-bit counter would wrap to 0 and never end the loop.
  for (uint32_t port = first; port <= last; ++port) devices_[port] = device;
}

void PortBus::Unmap(PortDevice* device) {
  for (PortDevice*& slot : devices_)
    if (slot == device) slot = nullptr;
}

void PortBus::Record(bool write, uint16_t port, uint8_t value) {
  trace_.push_back({write, port, value, TheClock().NowUs()});
}

void PortBus::Reset() {
  for (PortDevice*& slot : devices_) slot = nullptr;
  tracing_ = false;
  trace_.clear();
}

constinit PortBus thePortBus;

}  // namespace machine
