// mic.cal: the microphone's response text.
#include "fuzz_input.h"
#include "state/mic_calibration.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FreshDos();
  fuzz::PutFile("mic.cal", data, size);
  LoadMicCalibration();
  return 0;
}
