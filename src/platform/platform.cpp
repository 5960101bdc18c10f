#include "platform/platform.h"

#include "platform/bios.h"
#include "platform/input.h"
#include "platform/memory.h"
#include "platform/mouse.h"
#include "platform/ports.h"

namespace platform {

void ResetPlatform(const PlatformConfig& config) {
  TheClock() = Clock(config.uiMode, config.hardwareMode);
  ThePorts().Reset();
  TheMemory() = Memory(config.heapStart, config.heapBytes);
  InitBiosData();
  ResetMouseDriver();
  ResetInput();
}

}  // namespace platform
