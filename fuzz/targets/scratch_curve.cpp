// The scratch curves the impedance screens keep between runs.
#include "fuzz_input.h"
#include "impedance/impedance_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FreshDos();
  fuzz::PutFile("dum1.Imp", data, size);
  static ImpedanceCurve curve;
  ReadScratchCurve("dum1.Imp", curve);
  return 0;
}
