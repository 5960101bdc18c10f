// The keys of [field], the sound field at the microphone.
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

#include "bench/bench_config.h"

namespace bench {

namespace {

std::string Lower(std::string s) {
  // A plain char may be negative, and std::tolower is undefined for negative values other than
  // EOF, hence the cast.
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// A number from low to high (ends included), or what is wrong with the text.
std::string Number(const std::string& v, double low, double high, const char* unit, double& out) {
  // strtod sets errno on failure but never clears it, so a leftover ERANGE would reject a good
  // number.
  errno = 0;
  char* end = nullptr;
  const double x = std::strtod(v.c_str(), &end);
  // The end check refuses trailing text such as "50 Hz". NaN has to be caught here, since it
  // compares false with both limits and would pass the range test.
  if (v.empty() || end != v.c_str() + v.size() || std::isnan(x))
    return "'" + v + "' is not a number";
  if (errno == ERANGE || x < low || x > high)
    return "'" + v + "' is out of range: " + std::to_string(int(low)) + " to " +
           std::to_string(int(high)) + " " + unit;
  // Reached only once the checks pass, so a refused text leaves the setting as it was.
  out = x;
  return "";
}

// The lambda outlives this call, so it copies its captures; unit is copied as a pointer and must
// stay valid, as a string literal does.
BenchKey FieldNumber(const char* name, double low, double high, const char* unit,
                     double FieldConfig::*field) {
  return {"field", name,
          [=](const std::string& v, BenchConfig& c) {
            return Number(v, low, high, unit, c.field.*field);
          },
          true};
}

}  // namespace

std::vector<BenchKey> FieldKeys() {
  return {
      {"field", "kind",
       [](const std::string& v, BenchConfig& c) -> std::string {
         static const struct {
           const char* word;
           FieldKind kind;
         } kinds[] = {{"tone", FieldKind::Tone},
                      {"pink", FieldKind::Pink},
                      {"white", FieldKind::White},
                      {"burst", FieldKind::Burst}};
         // Only the input is lowered, so "Pink" matches but a table word with a capital never
         // would.
         for (const auto& k : kinds)
           if (Lower(v) == k.word) {
             c.field.kind = k.kind;
             return "";
           }
         return "kind '" + v + "' is not one of tone, pink, white, burst";
       },
       true},
      FieldNumber("frequency", 10, 20000, "Hz", &FieldConfig::frequency),
      FieldNumber("level", 0, 140, "dB SPL", &FieldConfig::level),
      FieldNumber("burst_ms", 0, 100000, "ms", &FieldConfig::burstMs),
      FieldNumber("period_ms", 1, 1000000, "ms", &FieldConfig::periodMs),
      FieldNumber("sensitivity", 0.001, 10000, "mV/Pa", &FieldConfig::sensitivity),
      {"field", "seed",
       [](const std::string& v, BenchConfig& c) -> std::string {
         double x = 0;
         std::string problem = Number(v, 0, 4294967295.0, "", x);
         if (problem.empty() && x != std::floor(x)) problem = "seed '" + v + "' is not whole";
         // A double holds every 32-bit whole number exactly, and the range check has already run,
         // so the cast loses nothing.
         if (problem.empty()) c.field.seed = uint32_t(x);
         return problem;
       },
       true},
  };
}

}  // namespace bench
