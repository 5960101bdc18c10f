// .SML: a speaker-parameter file, header and curve; then once more with its checksum made right,
// for what lies behind the check.
#include "fuzz_input.h"
#include "impedance/sml_file.h"

namespace {

void Read(const uint8_t* data, size_t size) {
  fuzz::FreshDos();
  fuzz::PutFile("FUZZ.SML", data, size);
  static ParameterFileData file;
  ReadParameterFile("FUZZ.SML", file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Read(data, size);
  const std::vector<uint8_t> sealed = fuzz::Resealed(data, size, kParameterFileSize - 4);
  if (!sealed.empty()) Read(sealed.data(), sealed.size());
  return 0;
}
