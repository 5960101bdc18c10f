// mls-permutations OUTDIR: writes P1_14.MLS and P2_14.MLS for the order-14 sequence described
// in dsp/mls_sequence.h (x^14 + x^5 + x^3 + x + 1, all-ones start, a 0 bit played as +1).
#include <cstdio>
#include <string>

#include "dsp/mls_sequence.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: mls-permutations OUTDIR\n");
    return 2;
  }
  std::string error;
  if (!WriteMlsPermutationFiles(argv[1], error)) {
    std::fprintf(stderr, "mls-permutations: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
