// .zma text: the program's import and the bench's measured driver read the same files.
#include "bench/measured_driver.h"
#include "fuzz_input.h"
#include "impedance/zma.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FreshDos();
  fuzz::PutFile("FUZZ.ZMA", data, size);
  static ImpedanceCurve curve;
  ImportZmaFile("FUZZ.ZMA", curve);
  std::string problem;
  auto measured = bench::ReadZmaText(fuzz::Text(data, size), "fuzz.zma", problem);
  if (measured) {
    for (double hz : {0.0, 1.0, 20.0, 1000.0, 1e6}) (void)measured->At(hz);
  }
  return 0;
}
