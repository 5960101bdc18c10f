// .IMP: an impedance measurement, header and curve, read as a file and loaded as the state.
#include "fuzz_input.h"
#include "impedance/impedance_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FreshDos();
  fuzz::PutFile("FUZZ.IMP", data, size);
  static ImpedanceFileData file;
  ReadImpedanceFile("FUZZ.IMP", file);
  LoadImpedanceState("FUZZ.IMP");
  return 0;
}
