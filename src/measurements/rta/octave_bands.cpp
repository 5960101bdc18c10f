#include "measurements/rta/octave_bands.h"

#include <cmath>
#include <numbers>

namespace {

// The preferred numbers of a decade that name octave and third-octave bands.
constexpr double kTenSeries[] = {1.0, 1.25, 1.6, 2.0, 2.5, 3.15, 4.0, 5.0, 6.3, 8.0};

}  // namespace

double NominalCentre(double exactHz, int fraction) {
  const double decade = std::pow(10.0, std::floor(std::log10(exactHz)));
  if (fraction == 1 || fraction == 3) {
    // The tenth of a decade the frequency lies in, by the base-10 steps that made it.
    const long step = std::lround(10 * std::log10(exactHz / decade));
    if (step >= 10) return 10 * decade;
    return kTenSeries[step] * decade;
  }
  const double scale = decade / 100;  // three significant figures
  return std::round(exactHz / scale) * scale;
}

std::vector<OctaveBand> OctaveBands(int fraction, double sampleRate) {
  std::vector<OctaveBand> bands;
  const double b = fraction;
  const double half = std::pow(kOctaveRatio, 1 / (2 * b));
  for (int x = -100 * fraction; x <= 100 * fraction; ++x) {
    const double exponent = fraction % 2 ? x / b : (2 * x + 1) / (2 * b);
    const double exact = 1000 * std::pow(kOctaveRatio, exponent);
    if (NominalCentre(exact, fraction) < 25 || NominalCentre(exact, fraction) > 20000) continue;
    if (exact * half >= 0.48 * sampleRate) continue;
    bands.push_back({NominalCentre(exact, fraction), exact, exact / half, exact * half});
  }
  return bands;
}

double BandPowerGain(const OctaveBand& band, double sampleRate, double hz) {
  if (hz <= 0 || hz >= sampleRate / 2) return 0.0;
  // The analogue prototype: x = (f^2 - f1 f2) / (f (f2 - f1)).
  const double f1 = band.lower, f2 = band.upper;
  const double x = (hz * hz - f1 * f2) / (hz * (f2 - f1));
  const double x2 = x * x;
  return 1 / (1 + x2 * x2 * x2);
}
