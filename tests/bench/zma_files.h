#pragma once
// .zma texts of known impedances, for the bench's measured driver.
#include <cmath>
#include <complex>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <string>

namespace zma_test {

// One line per point, log-spaced from fromHz to toHz, with a header line as measuring programs
// write one.
template <typename Z>
std::string ZmaText(Z impedance, double fromHz = 5.0, double toHz = 24000.0,
                    int pointsPerOctave = 48) {
  std::string text = "* frequency [Hz]  magnitude [ohm]  phase [deg]\n";
  const int count = static_cast<int>(std::log2(toHz / fromHz) * pointsPerOctave) + 1;
  for (int i = 0; i < count; ++i) {
    const double hz = fromHz * std::pow(2.0, double(i) / pointsPerOctave);
    const std::complex<double> z = impedance(hz);
    char line[96];
    std::snprintf(line, sizeof line, "%.6f %.8f %.6f\n", hz, std::abs(z),
                  std::arg(z) * 180.0 / std::numbers::pi);
    text += line;
  }
  return text;
}

inline void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

}  // namespace zma_test
