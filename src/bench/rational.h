#pragma once
// Rational functions of the Laplace variable for the bench's linear networks, with the split into
// partial fractions that the board's transient model needs. The variable is scaled,
// s = kRationalScale x u, so that the coefficients of audio-band networks stay near 1.
#include <complex>
#include <vector>

#include "hardware/analog/analog_load.h"

namespace bench {

constexpr double kRationalScale = 2 * 3.141592653589793 * 1000.0;

// Coefficients in ascending powers of u.
struct Polynomial {
  std::vector<double> c;

  std::complex<double> operator()(std::complex<double> u) const;
  Polynomial Derivative() const;
  int Degree() const;  // -1 for the zero polynomial
  Polynomial Trimmed() const;
};
Polynomial operator+(const Polynomial& a, const Polynomial& b);
Polynomial operator*(const Polynomial& a, const Polynomial& b);
Polynomial operator*(double k, const Polynomial& a);

// All complex roots (Aberth iteration, polished by Newton steps).
std::vector<std::complex<double>> Roots(const Polynomial& p);

struct Rational {
  Polynomial num, den;

  static Rational Constant(double k) { return {{{k}}, {{1.0}}}; }
  static Rational Resistor(double ohms) { return Constant(ohms); }
  static Rational Inductor(double henry) { return {{{0.0, henry * kRationalScale}}, {{1.0}}}; }
  static Rational Capacitor(double farad) { return {{{1.0}}, {{0.0, farad * kRationalScale}}}; }

  std::complex<double> At(double omega) const;
};
Rational Series(const Rational& a, const Rational& b);
Rational Parallel(const Rational& a, const Rational& b);
Rational operator*(double k, const Rational& a);
// a / (a + b): the divider with a on the measured side.
Rational Divider(const Rational& a, const Rational& b);

// H(s) = direct + sum r / (s - p), s in rad/s, for a proper rational function.
hardware::ChannelModel PartialFractions(const Rational& h);

}  // namespace bench
