// The scratch curves the impedance screens keep between runs; then once more with the checksum
// made right, for what lies behind the check.
#include "fuzz_input.h"
#include "impedance/scratch_curve_file.h"

namespace {

void Read(const uint8_t* data, size_t size) {
  fuzz::FreshDos();
  fuzz::PutFile("dum1.Imp", data, size);
  static ImpedanceCurve curve;
  ReadScratchCurve("dum1.Imp", curve);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Read(data, size);
  const std::vector<uint8_t> sealed = fuzz::Resealed(data, size, kScratchFileSize - 4);
  if (!sealed.empty()) Read(sealed.data(), sealed.size());
  return 0;
}
