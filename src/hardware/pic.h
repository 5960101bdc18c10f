#pragma once
// The two 8259 interrupt controllers, as far as the program uses them: the initialisation word
// sequence, the mask registers (bit 0 of the master's is the system timer) and the operation
// commands (end of interrupt, register select), which change nothing here because no interrupt
// is ever raised or serviced.
#include <cstdint>

#include "machine/ports.h"

namespace hardware {

class Pic : public machine::PortDevice {
 public:
  explicit Pic(machine::PortBus& bus);
  uint8_t Read(uint16_t port) override;
  void Write(uint16_t port, uint8_t value) override;

  uint8_t MasterMask() const { return chip_[0].mask; }
  uint8_t SlaveMask() const { return chip_[1].mask; }
  // Interrupt vector of IRQ 0 (master) or IRQ 8 (slave), as ICW2 set it.
  uint8_t MasterVectorBase() const { return chip_[0].vectorBase; }
  uint8_t SlaveVectorBase() const { return chip_[1].vectorBase; }
  // An initialisation sequence has begun and still expects words on the data port.
  bool Initialising(int chip) const { return chip_[chip & 1].step != InitStep::Done; }

 private:
  enum class InitStep : uint8_t { Done, Icw2, Icw3, Icw4 };
  struct Chip {
    uint8_t mask;            // IMR: a set bit keeps its interrupt line out
    uint8_t vectorBase;      // ICW2: vector of the chip's line 0
    bool single = false;     // ICW1 bit 1: no partner chip, so no ICW3
    bool needsIcw4 = false;  // ICW1 bit 0
    InitStep step = InitStep::Done;
  };

  void InitWord(Chip& chip, uint8_t value);

  // As a DOS machine leaves them: timer, keyboard and cascade unmasked, the BIOS vectors.
  Chip chip_[2] = {{.mask = 0xB8, .vectorBase = 0x08}, {.mask = 0x8F, .vectorBase = 0x70}};
  machine::PortClaim master_;
  machine::PortClaim slave_;
};

}  // namespace hardware
