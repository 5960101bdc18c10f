// The quality-control job (.STP) and its tolerance text: the first input byte picks which.
#include "measurements/qc/qc_job.h"

#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  fuzz::FreshDos();
  if (data[0] & 1) {
    std::vector<ToleranceRow> rows;
    bool absolute = false;
    ParseToleranceText(fuzz::Text(data + 1, size - 1), "FUZZ.TOL", rows, absolute);
  } else {
    fuzz::PutFile("FUZZ.STP", data + 1, size - 1);
    QcJob job;
    LoadQcJob("FUZZ.STP", job);
  }
  return 0;
}
