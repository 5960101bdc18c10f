// mls-permutations OUTDIR: writes P1_14.MLS and P2_14.MLS for the order-14 sequence described
// in dsp/mls_sequence.h (x^14 + x^5 + x^3 + x + 1, all-ones start, a 0 bit played as +1).
#include <cstdio>
#include <string>
#include <vector>

#include "dsp/mls_sequence.h"
#include "tool_command_line.h"

namespace {
constexpr const char* kUsage = "usage: mls-permutations OUTDIR\n";
constexpr const char* kHelp =
    "\nWrites the two permutation files P1_14.MLS and P2_14.MLS of the order-14 sequence into\n"
    "OUTDIR, which must exist.\n";
}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> words =
      tool::Words(argc, argv, "mls-permutations", kUsage, 1, kHelp);
  if (words.size() != 1) {
    std::fprintf(stderr, "mls-permutations: no output directory given\n%s", kUsage);
    return 2;
  }
  std::string error;
  if (!WriteMlsPermutationFiles(words[0].c_str(), error)) {
    std::fprintf(stderr, "mls-permutations: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
