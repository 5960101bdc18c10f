#pragma once
// The emulated PC as one object: DMA controllers, interrupt controllers, CMOS, timer and
// speaker, parallel ports and the measurement board, all claiming their ports on one bus.
// Start-up code and tools build one from a MachineConfig; the bench plugs into it.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "hardware/analog/audio_analog.h"
#include "hardware/analog/front_end.h"
#include "hardware/cmos.h"
#include "hardware/dma.h"
#include "hardware/measurement_board.h"
#include "hardware/parallel_port.h"
#include "hardware/pic.h"
#include "hardware/speaker.h"
#include "machine/clock.h"
#include "machine/memory.h"
#include "machine/ports.h"

namespace hardware {

struct MachineConfig {
  BoardSettings board;
  // Parallel port addresses as the BIOS finds them (0 = none); LPT2 may sit at 0x3BC.
  std::array<uint16_t, 3> parallelPorts = {0x378, 0x278, 0};
  // What is behind the board's converters: the bench, or a sound card by its device name.
  // Start-up code opens the card (OpenAudioAnalog) and hands it to the board.
  bool audioAnalog = false;
  std::string audioDevice = kDefaultAudioDevice;
};

class Machine {
 public:
  // Builds on the platform's bus, memory and clock; writes the parallel-port words of the
  // BIOS data area.
  explicit Machine(const MachineConfig& config = {});
  Machine(const MachineConfig& config, machine::PortBus& bus, machine::Memory& memory,
          machine::Clock& clock);

  Dma& DmaControllers() { return dma_; }
  Pic& InterruptControllers() { return pic_; }
  Cmos& CmosRam() { return cmos_; }
  hardware::Speaker& PcSpeaker() { return speaker_; }
  // nullptr when the configuration has no board.
  MeasurementBoard* Board() { return board_.get(); }
  // The parallel port at a base address, or nullptr.
  ParallelPort* ParallelAt(uint16_t base);
  // LPT1..LPT3 (n = 1..3), or nullptr.
  ParallelPort* Lpt(int n);
  const MachineConfig& Config() const { return config_; }

 private:
  MachineConfig config_;
  Dma dma_;
  Pic pic_;
  Cmos cmos_;
  hardware::Speaker speaker_;
  std::vector<std::unique_ptr<ParallelPort>> parallel_;
  std::array<ParallelPort*, 3> lpt_{};
  std::unique_ptr<MeasurementBoard> board_;
};

}  // namespace hardware
