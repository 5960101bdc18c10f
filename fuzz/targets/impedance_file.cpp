// .IMP: an impedance measurement, header and curve, read as a file and loaded as the state; then
// once more with its checksum made right, for what lies behind the check.
#include "fuzz_input.h"
#include "impedance/imp_file.h"

namespace {

// The checksum sits at the end of the header and covers the rest of the file.
constexpr size_t kCrcAt = kImpedanceHeaderSize - 4;

void Read(const uint8_t* data, size_t size) {
  fuzz::FreshDos();
  fuzz::PutFile("FUZZ.IMP", data, size);
  static ImpedanceFileData file;
  ReadImpedanceFile("FUZZ.IMP", file);
  LoadImpedanceState("FUZZ.IMP");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Read(data, size);
  const std::vector<uint8_t> sealed = fuzz::Resealed(data, size, kCrcAt);
  if (!sealed.empty()) Read(sealed.data(), sealed.size());
  return 0;
}
