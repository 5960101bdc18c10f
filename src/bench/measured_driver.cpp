/*
 * Turns impedance text into a MeasuredCurve and picks the curve that fits a setup. ReadZmaFile
 * hands its text to ReadZmaText, which checks each data line, stores ln |Z| and unwrapped phase
 * against rising frequency, and then estimates the equivalent loudspeaker once the points are
 * complete. The three vectors of a curve grow together, so one index means the same point in all
 * of them. Both the interpolation and the estimate rely on the frequencies being positive and
 * strictly rising, which the reader enforces.
 */
#include "bench/measured_driver.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <numbers>
#include <sstream>

namespace bench {

namespace {

// Blank lines count as comments too. A number that starts with a digit, sign or point is data,
// while a line starting with a word such as "inf" is skipped instead of reported.
bool IsComment(const std::string& line) {
  size_t a = line.find_first_not_of(" \t\r");
  if (a == std::string::npos) return true;
  const char c = line[a];
  return c == '*' || c == ';' || c == '#' || std::isalpha(static_cast<unsigned char>(c));
}

// Up to three numbers of a data line; false when something else stands there.
bool ParseDataLine(std::string line, double values[3], int& count) {
  // With separators turned into blanks, "20,8.1,-12" splits into three words. A comma is never a
  // decimal sign: "20,5" is two numbers.
  std::replace(line.begin(), line.end(), ',', ' ');
  std::replace(line.begin(), line.end(), '\t', ' ');
  std::istringstream in(line);
  std::string word;
  count = 0;
  while (in >> word) {
    if (count == 3) return false;
    char* end = nullptr;
    const double v = std::strtod(word.c_str(), &end);
    // The whole word must convert, so "8.1x" fails, and so does "1e999", which overflows to
    // infinity.
    if (end != word.c_str() + word.size() || !std::isfinite(v)) return false;
    values[count++] = v;
  }
  return true;
}

// log |Z| at hz by the straight line between the two neighbouring points on a log-frequency axis.
double Interpolate(const std::vector<double>& hz, const std::vector<double>& y, double f) {
  if (f <= hz.front()) return y.front();
  if (f >= hz.back()) return y.back();
  // The end tests above leave f strictly inside the range, so i is at least 1 and hz[i] exists.
  const size_t i = size_t(std::upper_bound(hz.begin(), hz.end(), f) - hz.begin());
  // Between 100 and 400 Hz, f = 200 gives t = ln 2 / ln 4 = 0.5.
  const double t = std::log(f / hz[i - 1]) / std::log(hz[i] / hz[i - 1]);
  return y[i - 1] + t * (y[i] - y[i - 1]);
}

// Where |Z| crosses `level` between points i and i + 1, in log frequency.
double Crossing(const MeasuredCurve& c, size_t i, double level) {
  // The two magnitudes must differ, or the division has a zero divisor; EstimateEquivalent passes
  // only pairs with the level between them.
  const double a = c.logMagnitude[i], b = c.logMagnitude[i + 1];
  const double t = (std::log(level) - a) / (b - a);
  return c.hz[i] * std::pow(c.hz[i + 1] / c.hz[i], t);
}

// The loudspeaker that the curve's landmarks describe: Re the lowest resistance, the peak, and
// the -3 dB points around it (as sqrt(Zm Re)), interpolated between the points.
std::optional<MeasuredCurve::Equivalent> EstimateEquivalent(const MeasuredCurve& c) {
  const size_t n = c.hz.size();
  size_t peak = 0;
  double re = INFINITY;
  for (size_t i = 0; i < n; ++i) {
    if (c.logMagnitude[i] > c.logMagnitude[peak]) peak = i;
    re = std::min(re, std::exp(c.logMagnitude[i]) * std::cos(c.phaseRad[i]));
  }
  // A maximum at either end of the curve has no flank on one side, so no bandwidth can be taken
  // from it.
  if (peak == 0 || peak + 1 == n || !(re > 0)) return std::nullopt;
  const double zm = std::exp(c.logMagnitude[peak]);
  // This also keeps r0 - 1 above 0.2 in the division for Qes.
  if (zm <= 1.2 * re) return std::nullopt;
  const double level = std::sqrt(zm * re);
  size_t lo = peak, hi = peak;
  while (lo > 0 && std::exp(c.logMagnitude[lo]) > level) --lo;
  while (hi + 1 < n && std::exp(c.logMagnitude[hi]) > level) ++hi;
  if (std::exp(c.logMagnitude[lo]) > level || std::exp(c.logMagnitude[hi]) > level)
    return std::nullopt;
  // The walks stop at the first point at or below the level, so the crossings lie in lo..lo+1 and
  // hi-1..hi.
  const double f1 = Crossing(c, lo, level), f2 = Crossing(c, hi - 1, level);
  const double fs = std::sqrt(f1 * f2);
  const double r0 = zm / re;
  MeasuredCurve::Equivalent e;
  e.Re = re;
  e.Fs = fs;
  // With Re 6, peak 54 and crossings at 40 and 62.5 Hz, r0 is 9, Fs 50, Qms 50 * 3 / 22.5 = 6.67
  // and Qes 6.67 / 8 = 0.83.
  e.Qms = fs * std::sqrt(r0) / (f2 - f1);
  e.Qes = e.Qms / (r0 - 1.0);
  return e;
}

bool SameAmount(double a, double b) {
  return std::fabs(a - b) <= 1e-4 * std::max(std::fabs(a), std::fabs(b));
}

}  // namespace

std::complex<double> MeasuredCurve::At(double f) const {
  return std::polar(std::exp(Interpolate(hz, logMagnitude, f)), Interpolate(hz, phaseRad, f));
}

// On success problem keeps its old content, so callers must judge by the returned pointer.
std::shared_ptr<const MeasuredCurve> ReadZmaText(const std::string& text, const std::string& source,
                                                 std::string& problem) {
  auto curve = std::make_shared<MeasuredCurve>();
  curve->source = source;
  std::istringstream in(text);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (IsComment(line)) continue;
    const std::string where = source + ":" + std::to_string(number) + ": ";
    double v[3];
    int count = 0;
    if (!ParseDataLine(line, v, count) || count != 3) {
      problem = where + "expected frequency, magnitude and phase";
      return nullptr;
    }
    if (v[0] <= 0 || v[1] <= 0) {
      problem = where + "frequency and magnitude must be above zero";
      return nullptr;
    }
    // Equal frequencies are refused as well, since they would make the log ratio in Interpolate
    // zero.
    if (!curve->hz.empty() && v[0] <= curve->hz.back()) {
      problem = where + "frequencies must rise from line to line";
      return nullptr;
    }
    double phase = v[2] * std::numbers::pi / 180.0;
    if (!curve->phaseRad.empty()) {
      // Continue the phase across a wrap of the file's principal values.
      const double previous = curve->phaseRad.back();
      // After 170 degrees, a line with -170 differs by -340, which rounds to -1 turn, and 190 is
      // stored.
      phase -= 2 * std::numbers::pi * std::round((phase - previous) / (2 * std::numbers::pi));
    }
    curve->hz.push_back(v[0]);
    curve->logMagnitude.push_back(std::log(v[1]));
    curve->phaseRad.push_back(phase);
  }
  if (curve->hz.size() < 2) {
    problem = source + ": fewer than two points";
    return nullptr;
  }
  curve->equivalent = EstimateEquivalent(*curve);
  return curve;
}

std::shared_ptr<const MeasuredCurve> ReadZmaFile(const std::string& path, std::string& problem) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    problem = path + ": cannot be read";
    return nullptr;
  }
  std::stringstream text;
  text << file.rdbuf();
  return ReadZmaText(text.str(), path, problem);
}

// The returned pointer is borrowed from the shared_ptr held here. Mass and box together have no
// curve, and neither means free air.
const MeasuredCurve* MeasuredDriver::CurveFor(double grams, double litres) const {
  if (grams > 0 && litres > 0) return nullptr;
  if (grams > 0) {
    for (const Keyed& k : masses)
      if (SameAmount(k.amount, grams)) return k.curve.get();
    return nullptr;
  }
  if (litres > 0) {
    for (const Keyed& k : boxes)
      if (SameAmount(k.amount, litres)) return k.curve.get();
    return nullptr;
  }
  return freeAir.get();
}

std::string ListAmounts(const std::vector<MeasuredDriver::Keyed>& list, const char* unit) {
  if (list.empty()) return "none";
  std::string text;
  for (const auto& k : list) {
    std::ostringstream amount;
    amount << k.amount;
    text += (text.empty() ? "" : ", ") + amount.str() + " " + unit;
  }
  return text;
}

}  // namespace bench
