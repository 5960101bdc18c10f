// sin.cal: the sine module's calibration; then once more with the records' checksum made right,
// for what lies behind the check.
#include <cstddef>

#include "fuzz_input.h"
#include "modules/calibration/calibration_files.h"

namespace {

void Read(const uint8_t* data, size_t size) {
  fuzz::FreshDos();
  fuzz::PutFile("sin.cal", data, size);
  LoadSineCalibration();
  ForgetSineCalibration();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Read(data, size);
  const std::vector<uint8_t> sealed = fuzz::Resealed(
      data, size, offsetof(CalibrationFileHeader, dataCrc), sizeof(CalibrationFileHeader));
  if (!sealed.empty()) Read(sealed.data(), sealed.size());
  return 0;
}
