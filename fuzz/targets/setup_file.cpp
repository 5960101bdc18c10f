// varo.stp: the setup record read at start-up.
#include "fuzz_input.h"
#include "shell/setup.h"
#include "state/setup_record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FreshDos();
  fuzz::PutFile(kSetupFileName, data, size);
  LoadSetup();
  return 0;
}
