/*
 * Works each coil model out twice, as a complex value at one frequency and as a network of parts,
 * so a change to a model in CoilImpedance needs its match in CoilRational; creep is applied to the
 * compliance separately.
 */
#include "bench/voice_coil.h"

#include <cmath>
#include <numbers>

namespace bench {

namespace {

using Complex = std::complex<double>;

Complex Branch(const Complex& jw, double l, double r) {
  return jw * l * r / (jw * l + r);
}

Rational BranchRational(double l, double r) {
  return Parallel(Rational::Inductor(l), Rational::Resistor(r));
}

}  // namespace

Complex CoilImpedance(const VoiceCoil& c, double Le, double omega) {
  const Complex jw(0.0, omega);
  switch (c.model) {
    case CoilModel::Plain:
      return jw * Le;
    case CoilModel::Lossy:
      return jw * Le + Branch(jw, c.L2, c.R2);
    case CoilModel::TwoBranch:
      return jw * Le + Branch(jw, c.L2, c.R2) + Branch(jw, c.L3, c.R3);
    case CoilModel::Semi:
      // (jw)^n has magnitude w^n and angle n times 90 degrees: n = 0.5 gives 45 degrees, equal
      // resistance and reactance.
      return jw * Le + c.K * std::pow(omega, c.n) * std::polar(1.0, c.n * std::numbers::pi / 2.0);
    case CoilModel::Eddy:
      return {c.Kr * std::pow(omega, c.Xr), c.Ki * std::pow(omega, c.Xi)};
  }
  return jw * Le;
}

Complex CreepingLces(double lces, double creep, double omega, double wsFree) {
  if (creep == 0) return lces;
  // log10(jw / ws) splits into log10(w / ws) and the angle pi/2 over ln 10, about 0.682.
  const Complex logRatio(std::log10(omega / wsFree), 0.5 * std::numbers::pi / std::log(10.0));
  return lces * (1.0 - creep * logRatio);
}

Rational CoilRational(const VoiceCoil& c, double Le) {
  const Rational le = Rational::Inductor(Le);
  switch (c.model) {
    case CoilModel::Plain:
      return le;
    case CoilModel::Lossy:
      return Series(le, BranchRational(c.L2, c.R2));
    case CoilModel::TwoBranch:
      return Series(Series(le, BranchRational(c.L2, c.R2)), BranchRational(c.L3, c.R3));
    case CoilModel::Semi:
    case CoilModel::Eddy:
      break;
  }
  const double w = 2000.0 * std::numbers::pi;
  // Reactance over w is the inductance; the resistive part is dropped and a negative result
  // becomes 0.
  return Rational::Inductor(std::max(CoilImpedance(c, Le, w).imag() / w, 0.0));
}

}  // namespace bench
