// The program's own parameters (kind, job, data file), words split at NUL bytes.
#include "fuzz_input.h"
#include "shell/launch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FreshDos();
  const std::vector<std::string> words =
      size ? fuzz::Words(data, size) : std::vector<std::string>{};
  dos::SetCommandLine(words);
  AcceptCommandLine();
  return 0;
}
