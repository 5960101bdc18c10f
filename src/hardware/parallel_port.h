#pragma once
// A PC parallel port: data latch at base, status at base+1, control at base+2. Whatever is
// plugged into it (the switch box of the bench) watches the data latch.
#include <cstdint>
#include <functional>

#include "machine/ports.h"

namespace hardware {

class ParallelPort : public machine::PortDevice {
 public:
  ParallelPort(machine::PortBus& bus, uint16_t base);
  uint8_t Read(uint16_t port) override;
  void Write(uint16_t port, uint8_t value) override;

  uint16_t Base() const { return base_; }
  uint8_t Data() const { return data_; }
  void SetDataListener(std::function<void(uint8_t)> listener) { listener_ = std::move(listener); }

 private:
  uint16_t base_;
  uint8_t data_ = 0;
  uint8_t control_ = 0x0C;  // init high, strobe low, as the BIOS leaves it
  std::function<void(uint8_t)> listener_;
  machine::PortClaim claim_;
};

}  // namespace hardware
