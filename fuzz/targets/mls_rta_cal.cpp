// mls1.cal and rta.cal: the first input byte picks which, the rest is the file.
#include "fuzz_input.h"
#include "modules/calibration_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  fuzz::FreshDos();
  const bool rta = data[0] & 1;
  const char* name = rta ? "rta.cal" : "mls1.cal";
  fuzz::PutFile(name, data + 1, size - 1);
  std::vector<uint8_t> bytes;
  if (!dos::ReadFile(name, bytes)) abort();
  if (rta) {
    static RtaCalibration file;
    DecodeRtaCalibration(bytes, file);
  } else {
    static MlsCalibration file;
    DecodeMlsCalibration(bytes, file);
  }
  return 0;
}
