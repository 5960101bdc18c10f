// The headless session's script.
#include "fuzz_input.h"
#include "platform/script.h"

// Passes the whole input to the script loader as one string, NUL bytes included.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string error;
  platform::LoadScriptText(fuzz::Text(data, size), &error);
  return 0;
}
