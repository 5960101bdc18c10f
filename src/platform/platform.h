#pragma once
// The machine as a whole: one call that gives a fresh PC, for start-up code and for tests that
// need a clean clock, bus, memory and BIOS state.
#include <cstdint>

#include "platform/clock.h"

namespace platform {

struct PlatformConfig {
  ClockMode uiMode = ClockMode::Fast;
  ClockMode hardwareMode = ClockMode::Fast;
  uint32_t heapStart = 0x10000;
  uint32_t heapBytes = 0x80000;
};

// A new clock at time 0, an empty port bus, zeroed memory with a new heap, a BIOS data area as
// after power-on (empty key ring, no parallel ports), mouse driver, speaker record, script and
// quit flag cleared. Devices that held claims on the old bus must be rebuilt.
void ResetPlatform(const PlatformConfig& config = {});

}  // namespace platform
