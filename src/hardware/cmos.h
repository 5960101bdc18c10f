#pragma once
// CMOS RAM and clock chip at 0x70/0x71. Bit 7 of the index port gates the non-maskable
// interrupt; the program sets it once at start-up.
#include <array>
#include <cstdint>

#include "machine/ports.h"

namespace hardware {

class Cmos : public machine::PortDevice {
 public:
  explicit Cmos(machine::PortBus& bus);
  uint8_t Read(uint16_t port) override;
  void Write(uint16_t port, uint8_t value) override;

  bool NmiDisabled() const { return nmiDisabled_; }
  uint8_t SelectedRegister() const { return index_; }

 private:
  std::array<uint8_t, 128> ram_{};
  uint8_t index_ = 0;
  bool nmiDisabled_ = false;
  machine::PortClaim claim_;
};

}  // namespace hardware
