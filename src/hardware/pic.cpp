#include "hardware/pic.h"

namespace hardware {

namespace {

constexpr uint8_t kIcw1 = 0x10;  // command port: bit 4 marks ICW1, clear for OCW2/OCW3
constexpr uint8_t kIcw1Single = 0x02;
constexpr uint8_t kIcw1NeedsIcw4 = 0x01;
constexpr uint8_t kIcw2VectorBits = 0xF8;  // the low three bits are the line number

}  // namespace

Pic::Pic(machine::PortBus& bus) : master_(bus, 0x20, 0x21, this), slave_(bus, 0xA0, 0xA1, this) {}

uint8_t Pic::Read(uint16_t port) {
  const Chip& chip = chip_[port >= 0xA0 ? 1 : 0];
  // The command port reads the request or in-service register, both empty: nothing is raised.
  return (port & 1) ? chip.mask : 0;
}

void Pic::Write(uint16_t port, uint8_t value) {
  Chip& chip = chip_[port >= 0xA0 ? 1 : 0];
  if (!(port & 1)) {
    if (!(value & kIcw1)) return;  // OCW2 (end of interrupt) or OCW3 (register select)
    // ICW1 starts over: a freshly initialised 8259 masks nothing.
    chip.mask = 0;
    chip.single = value & kIcw1Single;
    chip.needsIcw4 = value & kIcw1NeedsIcw4;
    chip.step = InitStep::Icw2;
    return;
  }
  if (chip.step != InitStep::Done)
    InitWord(chip, value);
  else
    chip.mask = value;  // OCW1
}

void Pic::InitWord(Chip& chip, uint8_t value) {
  const InitStep afterIcw3 = chip.needsIcw4 ? InitStep::Icw4 : InitStep::Done;
  switch (chip.step) {
    case InitStep::Icw2:
      chip.vectorBase = value & kIcw2VectorBits;
      chip.step = chip.single ? afterIcw3 : InitStep::Icw3;
      return;
    case InitStep::Icw3:  // the cascade wiring, fixed on a PC
      chip.step = afterIcw3;
      return;
    case InitStep::Icw4:  // 8086 mode and end-of-interrupt style: nothing here depends on them
    case InitStep::Done:
      chip.step = InitStep::Done;
      return;
  }
}

}  // namespace hardware
