// The bench file and the --bench words.
#include "bench/bench_config.h"
#include "fuzz_input.h"

// The low bit of the first byte picks the parser and the rest is its text; an empty input has no
// selector and is skipped.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string text = fuzz::Text(data + 1, size - 1);
  bench::BenchConfig config;
  if (data[0] & 1)
    bench::ParseBenchWords(text, config);
  else
    bench::ParseBenchFile(text, "bench.ini", config);
  return 0;
}
