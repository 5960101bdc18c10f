// dumgraf.Imp: the impedance graph's curves and scales.
#include "impedance/display_state.h"

#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FreshDos();
  fuzz::PutFile(kDisplayStateName, data, size);
  ReadDisplayState();
  return 0;
}
