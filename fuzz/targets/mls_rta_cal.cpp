// mls1.cal and rta.cal: the first input byte picks which, the rest is the file; it is decoded as
// it is, then once more with the records' checksum made right, for what lies behind the check.
#include <cstddef>

#include "fuzz_input.h"
#include "modules/calibration/calibration_files.h"

namespace {

void Decode(bool rta, const uint8_t* data, size_t size) {
  fuzz::FreshDos();
  const char* name = rta ? "rta.cal" : "mls1.cal";
  fuzz::PutFile(name, data, size);
  std::vector<uint8_t> bytes;
  if (!dos::ReadFile(name, bytes)) abort();
  if (rta) {
    static RtaCalibration file;
    DecodeRtaCalibration(bytes, file);
  } else {
    static MlsCalibration file;
    DecodeMlsCalibration(bytes, file);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool rta = data[0] & 1;
  Decode(rta, data + 1, size - 1);
  const std::vector<uint8_t> sealed = fuzz::Resealed(
      data + 1, size - 1, offsetof(CalibrationFileHeader, dataCrc), sizeof(CalibrationFileHeader));
  if (!sealed.empty()) Decode(rta, sealed.data(), sealed.size());
  return 0;
}
