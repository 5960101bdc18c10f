#include "platform/platform.h"

#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/input.h"
#include "platform/memory.h"
#include "platform/mouse.h"
#include "platform/ports.h"
#include "platform/script.h"

namespace platform {

void ResetPlatform(const PlatformConfig& config) {
  TheClock() = Clock(config.uiMode, config.hardwareMode);
  ThePorts().Reset();
  TheMemory() = Memory(config.heapStart, config.heapBytes);
  InitBiosData();
  ResetMouseDriver();
  ResetInput();
  ClearScript();
  dos::ResetDos();
}

}  // namespace platform
