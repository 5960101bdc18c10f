#pragma once
// The command line the small tools share: a few plain words, --help, and nothing else.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace tool {

// The words of argv after the program name, once --help and wrong command lines are answered:
// --help prints the usage (and `help`, if any) on standard output and exits with 0; an unknown
// option or more than `maxWords` words prints what is wrong and the usage on standard error
// and exits with 2.
inline std::vector<std::string> Words(int argc, char** argv, const char* name, const char* usage,
                                      size_t maxWords, const char* help = "") {
  std::vector<std::string> words;
  std::string problem;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help") {
      std::printf("%s%s", usage, help);
      std::exit(0);
    }
    if (arg.rfind("--", 0) == 0 && problem.empty()) problem = "unknown option " + arg;
    words.push_back(arg);
  }
  if (problem.empty() && words.size() > maxWords) problem = "too many arguments";
  if (!problem.empty()) {
    std::fprintf(stderr, "%s: %s\n%s", name, problem.c_str(), usage);
    std::exit(2);
  }
  return words;
}

}  // namespace tool
