// .SML: a speaker-parameter file, header and curve.
#include "fuzz_input.h"
#include "impedance/impedance_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FreshDos();
  fuzz::PutFile("FUZZ.SML", data, size);
  static ParameterFileData file;
  ReadParameterFile("FUZZ.SML", file);
  return 0;
}
