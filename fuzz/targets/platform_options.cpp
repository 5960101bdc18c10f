// The platform's own "--" options, words split at NUL bytes.
#include "fuzz_input.h"
#include "platform/platform.h"

// Rebuilds an argument vector from the input, with a program name in slot 0 and a null after the
// last word.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> words = fuzz::Words(data, size);
  words.insert(words.begin(), "varo");
  std::vector<const char*> argv;
  // Taken after the insert, which would invalidate pointers collected earlier.
  for (const std::string& w : words) argv.push_back(w.c_str());
  argv.push_back(nullptr);
  platform::PlatformOptions options;
  std::string error;
  platform::ParsePlatformOptions(static_cast<int>(words.size()), argv.data(), options, &error);
  return 0;
}
