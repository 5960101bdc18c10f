#include "bench/nonlinear_networks.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace bench {

bool IsNonlinear(NetworkKind kind) {
  return kind == NetworkKind::Polynomial || kind == NetworkKind::Clipper;
}

namespace {

double PolynomialOf(const std::array<double, 5>& a, double x) {
  // Horner's scheme from a5 down; there is no constant term.
  double y = 0;
  for (int i = 4; i >= 0; --i) y = (y + a[size_t(i)]) * x;
  return y;
}

double Clip(double rail, double softness, double v) {
  const double knee = (1.0 - softness) * rail;
  const double magnitude = std::fabs(v);
  if (magnitude <= knee) return v;
  // Above the knee the remaining softness x rail is approached as tanh approaches 1, with the
  // slope of 1 carried through the knee.
  const double width = softness * rail;
  const double above = width > 0 ? width * std::tanh((magnitude - knee) / width) : 0.0;
  return std::copysign(knee + above, v);
}

}  // namespace

double NonlinearOutput(const NetworkConfig& n, double x) {
  if (n.kind == NetworkKind::Polynomial) return PolynomialOf(n.coefficients, x);
  if (n.kind == NetworkKind::Clipper) return Clip(n.rail, n.softness, n.gain * x);
  return x;
}

double NonlinearPeak(const NetworkConfig& n, double peak) {
  if (!std::isfinite(peak)) return HUGE_VAL;
  if (n.kind == NetworkKind::Clipper) return std::min(std::fabs(n.gain) * peak, n.rail);
  if (n.kind != NetworkKind::Polynomial) return peak;
  // The terms at their largest, each on its own.
  double sum = 0, power = 1;
  for (double a : n.coefficients) sum += std::fabs(a) * (power *= peak);
  return sum;
}

std::string ParseCoefficients(const std::string& text, std::array<double, 5>& coefficients) {
  // Commas too, so that a --bench word can carry the list: coefficients=1,0.1,0.02.
  std::string blanks = text;
  for (char& c : blanks)
    if (c == ',') c = ' ';
  std::istringstream words(blanks);
  std::array<double, 5> read{};
  size_t count = 0;
  std::string word;
  while (words >> word) {
    if (count == read.size()) return "'" + text + "' holds more than five coefficients";
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(word.c_str(), &end);
    if (end != word.c_str() + word.size() || !std::isfinite(v) || errno == ERANGE)
      return "'" + word + "' is not a coefficient";
    read[count++] = v;
  }
  if (count == 0) return "coefficients: a1 to a5, one to five numbers";
  coefficients = read;
  return "";
}

}  // namespace bench
