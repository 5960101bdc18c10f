/*
 * Turns the command line into settings and brings the emulated PC up from them.
 * ParsePlatformOptions fills a PlatformOptions without starting anything; StartPlatform checks the
 * program directory, derives a PlatformConfig and hands it to ResetPlatform, which puts the shared
 * clock, ports, memory, mouse, input, script and DOS state back to a fresh start. The program
 * root, command line, quit signals, display and script are set up after that reset, because it
 * closes the display and clears the input layer. Failures come back as false with a message.
 */
#include "platform/platform.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <string_view>

#include "machine/memory.h"
#include "machine/ports.h"
#include "platform/bios.h"
#include "platform/display.h"
#include "platform/dos.h"
#include "platform/input.h"
#include "platform/mouse.h"
#include "platform/script.h"

namespace platform {

namespace {
// Returns false so that a caller can report and leave in one statement; a null error pointer drops
// the message.
bool Fail(std::string* error, const std::string& message) {
  if (error) *error = message;
  return false;
}
}  // namespace

void ResetPlatform(const PlatformConfig& config) {
  // The window's pumps hang on the clock and the input layer that are replaced here.
  CloseDisplay();
  machine::TheClock() = machine::Clock(config.uiMode, config.hardwareMode);
  machine::ThePorts().Reset();
  // The BIOS data area lies in conventional memory, so InitBiosData has to follow this
  // replacement.
  machine::TheMemory() = machine::Memory(config.heapStart, config.heapBytes);
  InitBiosData();
  ResetMouseDriver();
  ResetInput();
  ClearScript();
  dos::ResetDos();
}

}  // namespace platform

namespace platform {

namespace {

// These read the next argument when no "=" gives the value.
const std::string_view kValuedOptions[] = {"script", "scale", "hardware-speed", "workspace",
                                           "memory"};

// The name comes without its dashes. Names from callerValued have no branch of their own in the
// parser and end up in options.other.
bool TakesValue(const std::string& name, const std::vector<std::string>& callerValued) {
  return std::find(std::begin(kValuedOptions), std::end(kValuedOptions), name) !=
             std::end(kValuedOptions) ||
         std::find(callerValued.begin(), callerValued.end(), name) != callerValued.end();
}

}  // namespace

bool ParsePlatformOptions(int argc, const char* const* argv, PlatformOptions& options,
                          std::string* error, const std::vector<std::string>& callerValued) {
  options = PlatformOptions();
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Plain words and a bare "--" become program parameters, and options may still follow them.
    if (arg.rfind("--", 0) != 0 || arg.size() == 2) {
      options.parameters.push_back(arg);
      continue;
    }
    std::string name = arg.substr(2), value;
    bool hasValue = false;
    // The split is at the first "=", so "--script=a=b" gives the value "a=b". hasValue tells
    // "--workspace=" (given but empty) from "--workspace", which takes the next argument.
    if (size_t eq = name.find('='); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
      hasValue = true;
    }
    if (TakesValue(name, callerValued) && !hasValue) {
      if (i + 1 >= argc) return Fail(error, "--" + name + " needs a value");
      value = argv[++i];
    }
    if (name == "headless") {
      options.headless = true;
    } else if (name == "mute") {
      options.sound = false;
    } else if (name == "script") {
      options.script = value;
    } else if (name == "scale") {
      char* end = nullptr;
      long scale = std::strtol(value.c_str(), &end, 10);
      // strtol stops at the first character that is no digit, so for "2x" end points at "x" and
      // the value is refused. A number too big for long comes back as LONG_MAX and fails the upper
      // limit.
      if (value.empty() || *end || scale < 1 || scale > 8)
        return Fail(error, "--scale takes 1 to 8, not " + value);
      options.scale = static_cast<int>(scale);
    } else if (name == "hardware-speed") {
      if (value == "paced")
        options.hardwareMode = machine::ClockMode::Paced;
      else if (value == "fast")
        options.hardwareMode = machine::ClockMode::Fast;
      else
        return Fail(error, "--hardware-speed takes paced or fast, not " + value);
    } else if (name == "workspace") {
      if (value.empty()) return Fail(error, "--workspace needs a directory");
      options.programRoot = value;
    } else if (name == "memory") {
      char* end = nullptr;
      const unsigned long bytes = std::strtoul(value.c_str(), &end, 10);
      // strtoul accepts a minus sign and wraps the result around, hence the look at the first
      // character. Zero is refused because StartPlatform reads a heapBytes of 0 as "keep the
      // default size".
      if (value.empty() || value[0] == '-' || *end != '\0' || bytes == 0 || bytes > kMaxHeapBytes)
        return Fail(error, "--memory takes a number of bytes up to " +
                               std::to_string(kMaxHeapBytes) + ", not " + value);
      options.heapBytes = static_cast<uint32_t>(bytes);
    } else {
      // Unknown names are no error here: they are kept for the caller, with an empty value if none
      // was given, and a repeated name keeps its last value.
      options.other[name] = value;
    }
  }
  return true;
}

bool StartPlatform(const PlatformOptions& options, std::string* error) {
  std::error_code fsError;
  // With an error code passed in, these calls report a failure through fsError instead of
  // throwing. The absolute path stays right if the working directory changes later.
  const std::filesystem::path root = options.programRoot.empty()
                                         ? std::filesystem::current_path(fsError)
                                         : std::filesystem::absolute(options.programRoot, fsError);
  if (fsError || !std::filesystem::is_directory(root))
    return Fail(error, "the program directory " +
                           (options.programRoot.empty() ? root.string() : options.programRoot) +
                           " does not exist");
  PlatformConfig config;
  // Headless runs use the fast clock mode for the user interface; the hardware mode is a separate
  // choice and is not affected.
  config.uiMode = options.headless ? machine::ClockMode::Fast : machine::ClockMode::Paced;
  config.hardwareMode = options.hardwareMode;
  if (options.heapBytes != 0) config.heapBytes = options.heapBytes;
  ResetPlatform(config);
  dos::SetProgramRoot(root.string());
  // What a save cut short by a kill left behind, before anything is saved again.
  dos::RemoveLeftTemporaries();
  dos::SetCommandLine(options.parameters);
  // ResetInput clears the signal flag, so the handlers go in after ResetPlatform. A Ctrl+C while
  // the window opens or the script loads is then remembered until the next poll.
  InstallQuitSignals();
  DisplayOptions display;
  display.headless = options.headless;
  display.scale = options.scale;
  display.sound = options.sound;
  std::string why;
  if (!OpenDisplay(display, &why)) return Fail(error, "no window: " + why);
  if (!options.script.empty() && !LoadScriptFile(options.script, &why))
    return Fail(error, "script " + options.script + ": " + why);
  return true;
}

}  // namespace platform
