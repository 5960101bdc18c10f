// lev.cal: the board's level tables.
#include "board/level_calibration.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FreshDos();
  fuzz::PutFile("lev.cal", data, size);
  LoadLevelCalibration();
  return 0;
}
