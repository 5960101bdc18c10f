/*
 * Does the algebra of linear networks as ratios of real polynomials in the scaled variable u.
 * Impedances are joined by Series, Parallel and Divider, and the result is either evaluated on the
 * frequency axis by At or split into poles and residues by PartialFractions. The joins multiply
 * out denominators without cancelling common factors, so degrees can be higher than the network
 * needs. Trimmed decides which leading coefficients are real, and both Roots and PartialFractions
 * depend on it before they divide by the last one.
 */
#include "bench/rational.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "bench/quotient.h"

namespace bench {

using Complex = std::complex<double>;

Complex Polynomial::operator()(Complex u) const {
  // Horner's rule from the highest power down; an empty polynomial gives 0.
  Complex sum = 0.0;
  for (size_t i = c.size(); i-- > 0;) sum = sum * u + c[i];
  return sum;
}

Polynomial Polynomial::Derivative() const {
  Polynomial d;
  for (size_t i = 1; i < c.size(); ++i) d.c.push_back(c[i] * double(i));
  return d;
}

// The threshold is relative to the largest coefficient, and only the top end is cut, so small
// lower terms stay. A polynomial of zeros becomes empty, which Degree reports as -1.
Polynomial Polynomial::Trimmed() const {
  double scale = 0;
  for (double x : c) scale = std::max(scale, std::fabs(x));
  Polynomial t = *this;
  // Leading terms that are rounding noise of a cancellation are not real powers.
  while (!t.c.empty() && std::fabs(t.c.back()) <= scale * 1e-13) t.c.pop_back();
  return t;
}

int Polynomial::Degree() const {
  return int(Trimmed().c.size()) - 1;
}

Polynomial operator+(const Polynomial& a, const Polynomial& b) {
  Polynomial r;
  r.c.assign(std::max(a.c.size(), b.c.size()), 0.0);
  for (size_t i = 0; i < a.c.size(); ++i) r.c[i] += a.c[i];
  for (size_t i = 0; i < b.c.size(); ++i) r.c[i] += b.c[i];
  return r;
}

Polynomial operator*(const Polynomial& a, const Polynomial& b) {
  Polynomial r;
  if (a.c.empty() || b.c.empty()) return r;
  r.c.assign(a.c.size() + b.c.size() - 1, 0.0);
  for (size_t i = 0; i < a.c.size(); ++i)
    for (size_t j = 0; j < b.c.size(); ++j) r.c[i + j] += a.c[i] * b.c[j];
  return r;
}

Polynomial operator*(double k, const Polynomial& a) {
  Polynomial r = a;
  for (double& x : r.c) x *= k;
  return r;
}

// All estimates move together: each takes a Newton step corrected by the repulsion of the others,
// which keeps two of them from settling on the same simple root.
std::vector<Complex> Roots(const Polynomial& poly) {
  Polynomial p = poly.Trimmed();
  int n = int(p.c.size()) - 1;
  std::vector<Complex> z;
  if (n < 1) return z;
  // Monic, and start on a circle of the Cauchy bound, off the axes.
  double lead = p.c.back();
  for (double& x : p.c) x /= lead;
  double bound = 0;
  for (int i = 0; i < n; ++i) bound = std::max(bound, std::fabs(p.c[i]));
  // For u^2 + 3u + 2 the bound is 3 + 1 = 4, and the roots -1 and -2 lie inside that circle.
  bound += 1.0;
  for (int k = 0; k < n; ++k)
    z.push_back(std::polar(bound, 2 * std::numbers::pi * (k + 0.25) / n + 0.4));
  Polynomial d = p.Derivative();
  for (int iter = 0; iter < 500; ++iter) {
    double change = 0;
    for (int k = 0; k < n; ++k) {
      Complex ratio = p(z[k]) / d(z[k]);
      Complex repel = 0.0;
      for (int j = 0; j < n; ++j)
        if (j != k) repel += 1.0 / (z[k] - z[j]);
      Complex step = ratio / (1.0 - ratio * repel);
      // An estimate on a stationary point or on top of another has no usable step; it stays put
      // for this sweep while the others move.
      if (!std::isfinite(step.real()) || !std::isfinite(step.imag())) continue;
      z[k] -= step;
      change = std::max(change, std::abs(step) / std::max(1.0, std::abs(z[k])));
    }
    if (change < 1e-15) break;
  }
  for (Complex& r : z) {
    for (int i = 0; i < 3; ++i) {
      Complex dv = d(r);
      if (std::abs(dv) == 0) break;
      r -= p(r) / dv;
    }
    // Real networks give real roots exactly real.
    if (std::fabs(r.imag()) <= 1e-12 * std::max(1.0, std::abs(r))) r = r.real();
  }
  return z;
}

Complex Rational::At(double omega) const {
  Complex u(0, omega / kRationalScale);
  return Quotient(num(u), den(u));
}

Rational Series(const Rational& a, const Rational& b) {
  return {a.num * b.den + b.num * a.den, a.den * b.den};
}

// ab / (a + b) with both denominators multiplied out, which leaves the same denominator as
// Divider.
Rational Parallel(const Rational& a, const Rational& b) {
  return {a.num * b.num, a.num * b.den + b.num * a.den};
}

Rational operator*(double k, const Rational& a) {
  return {k * a.num, a.den};
}

// A capacitor 1/(cu) over a resistor r gives 1 / (1 + rcu).
Rational Divider(const Rational& a, const Rational& b) {
  return {a.num * b.den, a.num * b.den + b.num * a.den};
}

hardware::ChannelModel PartialFractions(const Rational& h) {
  hardware::ChannelModel model;
  Polynomial num = h.num.Trimmed(), den = h.den.Trimmed();
  int dd = int(den.c.size()) - 1;
  int nd = int(num.c.size()) - 1;
  model.direct = 0.0;
  if (dd < 0) return model;
  // For u / (u + 1) direct is 1 and the remaining numerator is -1. The numerator's degree must not
  // exceed the denominator's, because the resize drops whatever stands at dd and above.
  if (nd >= dd && nd >= 0) {
    // Proper networks have nd <= dd; the equal-degree part is the instant response.
    model.direct = num.c[dd] / den.c[dd];
    num = num + (-model.direct) * den;
    num.c.resize(dd);
  }
  if (dd == 0) return model;
  std::vector<Complex> poles = Roots(den);
  // Coincident poles (a critically damped network) would make the residues blow up; a part
  // in 10^7 apart they stay finite and still cancel to the true response.
  for (size_t i = 0; i < poles.size(); ++i)
    for (size_t j = i + 1; j < poles.size(); ++j)
      if (std::abs(poles[i] - poles[j]) < 1e-7 * std::max(1.0, std::abs(poles[i]))) {
        poles[i] *= 1.0 + 1e-7;
        poles[j] *= 1.0 - 1e-7;
      }
  // r_i = N(p_i) / D'(p_i), with D' written through the poles actually used.
  for (size_t i = 0; i < poles.size(); ++i) {
    // The leading coefficient belongs in D', since the product of root distances alone describes a
    // monic polynomial.
    Complex product = den.c.back();
    for (size_t j = 0; j < poles.size(); ++j)
      if (j != i) product *= poles[i] - poles[j];
    // r / (u - p) equals r k / (s - p k) with k = kRationalScale, so pole and residue both take
    // the factor.
    model.poles.push_back(poles[i] * kRationalScale);
    model.residues.push_back(num(poles[i]) / product * kRationalScale);
  }
  return model;
}

}  // namespace bench
