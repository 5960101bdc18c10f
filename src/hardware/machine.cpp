/*
 * Wires the emulated devices to one bus, memory and clock, building the optional ones only where
 * the configuration gives a nonzero base.
 */
#include "hardware/machine.h"

#include "machine/pc.h"

namespace hardware {

Machine::Machine(const MachineConfig& config)
    : Machine(config, machine::ThePorts(), machine::TheMemory(), machine::TheClock()) {}

Machine::Machine(const MachineConfig& config, machine::PortBus& bus, machine::Memory& memory,
                 machine::Clock& clock)
    : config_(config), dma_(bus, memory, clock), pic_(bus), cmos_(bus), speaker_(bus) {
  for (int i = 0; i < 3; ++i) {
    uint16_t base = config.parallelPorts[i];
    // An empty slot leaves its lpt_ entry null, so {0x378, 0, 0x278} puts LPT3 at parallel_[1].
    if (!base) continue;
    parallel_.push_back(std::make_unique<ParallelPort>(bus, base));
    // Stays valid as parallel_ grows, since the vector moves the unique_ptrs and not the ports.
    lpt_[i] = parallel_.back().get();
  }
  // What the BIOS found at power-on is what the program reads from 0040:0008.
  for (int i = 0; i < 3; ++i)
    memory.Write16(machine::kBiosParallelPorts + 2 * i, config.parallelPorts[i]);
  // The board's destructor detaches from dma_, so board_ must stay declared after it.
  if (config.board.base != 0)
    board_ = std::make_unique<MeasurementBoard>(bus, clock, memory, dma_, config.board);
}

ParallelPort* Machine::ParallelAt(uint16_t base) {
  for (auto& p : parallel_)
    if (p->Base() == base) return p.get();
  return nullptr;
}

ParallelPort* Machine::Lpt(int n) {
  return (n >= 1 && n <= 3) ? lpt_[n - 1] : nullptr;
}

}  // namespace hardware
