#pragma once
// The two 8259 interrupt controllers, as far as the program uses them: the mask registers
// (bit 0 of the master's is the system timer) and end-of-interrupt commands that change nothing.
#include <cstdint>

#include "machine/ports.h"

namespace hardware {

class Pic : public machine::PortDevice {
 public:
  explicit Pic(machine::PortBus& bus);
  uint8_t Read(uint16_t port) override;
  void Write(uint16_t port, uint8_t value) override;

  uint8_t MasterMask() const { return mask_[0]; }
  uint8_t SlaveMask() const { return mask_[1]; }

 private:
  uint8_t mask_[2] = {0xB8, 0x8F};  // as a DOS machine leaves them: timer, keyboard, cascade on
  uint8_t initStep_[2] = {0, 0};    // position in an initialisation word sequence
  machine::PortClaim master_;
  machine::PortClaim slave_;
};

}  // namespace hardware
