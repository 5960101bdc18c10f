// varo: builds the emulated PC and its bench from the options, then runs the program in it.
//
//   varo [--headless] [--script FILE] [--scale N] [--hardware-speed paced|fast] [--mute]
//        [--bench FILE|WORDS] [--workspace DIR] [--memory BYTES] [program parameters]
//
// --workspace is the program directory (default: the current directory); the program only
// starts when it holds the program file VARO.EXE. --bench names a bench file or gives its
// settings as key=value words; without it "bench.ini" in the program directory is used when it
// exists. --memory sets the heap the program finds free at start.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench.h"
#include "bench/bench_config.h"
#include "platform/dos.h"
#include "machine/memory.h"
#include "platform/platform.h"
#include "shell/startup.h"

namespace {

int Fail(const std::string& message) {
  std::fprintf(stderr, "varo: %s\n", message.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  platform::PlatformOptions options;
  std::string error;
  if (!platform::ParsePlatformOptions(argc, argv, options, &error)) return Fail(error);

  std::string workspace = ".";
  uint32_t heapBytes = 0;
  std::string benchOption;
  for (const auto& [name, value] : options.other) {
    if (name == "workspace") {
      workspace = value;
    } else if (name == "bench") {
      benchOption = value;
    } else if (name == "memory") {
      char* end = nullptr;
      const unsigned long bytes = std::strtoul(value.c_str(), &end, 10);
      if (value.empty() || *end != '\0' || bytes == 0 || bytes > 0xF0000)
        return Fail("--memory takes a number of bytes up to 983040, not " + value);
      heapBytes = static_cast<uint32_t>(bytes);
    } else {
      return Fail("unknown option --" + name);
    }
  }
  std::error_code fsError;
  const std::filesystem::path root = std::filesystem::absolute(workspace, fsError);
  if (fsError || !std::filesystem::is_directory(root))
    return Fail("the program directory " + workspace + " does not exist");

  if (!options.headless && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
    return Fail("no display to open a window on; run with --headless (and --script FILE)");
  if (!platform::StartPlatform(options, &error)) return Fail(error);
  dos::SetProgramRoot(root.string());
  if (heapBytes != 0) machine::TheMemory() = machine::Memory(0x10000, heapBytes);

  bench::BenchConfig config;
  std::vector<std::string> problems;
  if (!benchOption.empty()) {
    problems = bench::ApplyBenchOption(benchOption, config);
  } else if (std::filesystem::exists(root / bench::kDefaultBenchFileName)) {
    problems = bench::LoadBenchFile((root / bench::kDefaultBenchFileName).string(), config);
  }
  if (!problems.empty()) {
    for (const std::string& p : problems) std::fprintf(stderr, "varo: %s\n", p.c_str());
    return 2;
  }
  // Lives until the program ends through its exit routine, which does not return here.
  static bench::Bench bench(config);

  RunProgram();
}
