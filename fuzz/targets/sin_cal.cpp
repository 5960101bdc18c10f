// sin.cal: the sine module's calibration.
#include "fuzz_input.h"
#include "modules/calibration_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FreshDos();
  fuzz::PutFile("sin.cal", data, size);
  LoadSineCalibration();
  ForgetSineCalibration();
  return 0;
}
