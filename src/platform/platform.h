#pragma once
// The machine as a whole: one call that gives a fresh PC, for start-up code and for tests that
// need a clean clock, bus, memory and BIOS state.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "machine/clock.h"

namespace platform {

struct PlatformConfig {
  machine::ClockMode uiMode = machine::ClockMode::Fast;
  machine::ClockMode hardwareMode = machine::ClockMode::Fast;
  uint32_t heapStart = 0x10000;
  uint32_t heapBytes = 0x80000;
};

// A new clock at time 0, an empty port bus, zeroed memory with a new heap, a BIOS data area as
// after power-on (empty key ring, no parallel ports), mouse driver, script and
// quit flag cleared. Devices that held claims on the old bus must be rebuilt.
void ResetPlatform(const PlatformConfig& config = {});

// The options that belong to the platform, taken from the command line before the program sees
// it: every argument that starts with "--", as "--name", "--name=value" or "--name value" for
// the options that take a value.
//   --headless               no window; the user interface runs in fast time
//   --script FILE            scripted input (platform/script.h)
//   --scale N                window pixels per screen pixel (1-8, default 2)
//   --hardware-speed paced|fast   hardware waits follow wall time or jump (default fast)
//   --mute                   no sound in the window
//   --workspace DIR          the program directory (default: the current directory)
//   --memory BYTES           the heap the program finds free (1 to 983040; default 524288)
// Any other "--name[=value]" lands in `other` for the caller; the names in `callerValued` take a
// value there too, also as "--name value".
constexpr uint32_t kMaxHeapBytes = 0xF0000;  // from 64 KiB up to the end of the first MiB
struct PlatformOptions {
  bool headless = false;
  std::string script;
  int scale = 2;
  machine::ClockMode hardwareMode = machine::ClockMode::Fast;
  bool sound = true;
  std::string programRoot;  // host directory; empty: the current one
  uint32_t heapBytes = 0;   // 0: PlatformConfig's default
  std::map<std::string, std::string> other;
  std::vector<std::string> parameters;  // the program's own command line
};
// False with a message for a malformed platform option.
bool ParsePlatformOptions(int argc, const char* const* argv, PlatformOptions& options,
                          std::string* error = nullptr,
                          const std::vector<std::string>& callerValued = {});

// A fresh machine for these options: clock modes (paced interface in a window, fast headless),
// the heap, the program directory, the window or the headless display, the script and the
// program's parameters; SIGINT, SIGTERM and SIGHUP then end the program as a closed window
// does. False with a message when the program directory does not exist, the window cannot open
// or the script cannot be read; a missing display is left to the caller to report.
bool StartPlatform(const PlatformOptions& options, std::string* error = nullptr);

}  // namespace platform
