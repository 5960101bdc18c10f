#include "impedance/speaker_fit.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

#include "machine/clock.h"

namespace {

using Complex = std::complex<double>;
constexpr double kTwoPi = 2.0 * std::numbers::pi;
// Air as the parameter window takes it: 1.18 kg/m^3, 344 m/s.
constexpr double kRhoC2 = 1.18 * 344.0 * 344.0;

// Where each parameter sits in the vector the solver moves; -1 when it is not fitted. Positive
// quantities are fitted as logarithms, so no step can make them negative; Le is fitted in mH
// as it is, since a pure resistance (Le = 0) must be reachable.
struct Layout {
  int lnRe = 0, leMh = 1, lnFs = 2, lnQms = 3, lnQes = 4, lnL2 = -1, lnR2 = -1, creep = -1;
  int size = 5;
};

Layout MakeLayout(bool lossy, bool creep) {
  Layout l;
  if (lossy) {
    l.lnL2 = l.size++;
    l.lnR2 = l.size++;
  }
  if (creep) l.creep = l.size++;
  return l;
}

SpeakerFit Unpack(const Layout& l, const std::vector<double>& p) {
  SpeakerFit f;
  f.Re = std::exp(p[l.lnRe]);
  f.Le = p[l.leMh] / 1000.0;
  f.Fs = std::exp(p[l.lnFs]);
  f.Qms = std::exp(p[l.lnQms]);
  f.Qes = std::exp(p[l.lnQes]);
  f.Qts = f.Qms * f.Qes / (f.Qms + f.Qes);
  if (l.lnL2 >= 0) {
    f.L2 = std::exp(p[l.lnL2]);
    f.R2 = std::exp(p[l.lnR2]);
  }
  if (l.creep >= 0) f.creep = p[l.creep];
  const double ws = kTwoPi * f.Fs;
  f.Res = f.Re * f.Qms / f.Qes;
  f.Cmes = f.Qes / (ws * f.Re);
  f.Lces = 1.0 / (ws * ws * f.Cmes);
  return f;
}

Complex Model(const SpeakerFit& f, double hz) {
  const double w = kTwoPi * hz;
  const Complex jw(0.0, w);
  Complex z = f.Re + jw * f.Le;
  if (f.L2 > 0 && f.R2 > 0) z += jw * f.L2 * f.R2 / (jw * f.L2 + f.R2);
  Complex lces = f.Lces;
  if (f.creep != 0) {
    // log10(jw / ws): the compliance rises below the resonance and the suspension turns lossy.
    const Complex logRatio(std::log10(w / (kTwoPi * f.Fs)),
                           0.5 * std::numbers::pi / std::log(10.0));
    lces *= 1.0 - f.creep * logRatio;
  }
  const Complex y = 1.0 / f.Res + 1.0 / (jw * lces) + jw * f.Cmes;
  return z + 1.0 / y;
}

struct Measured {
  std::vector<double> hz;
  std::vector<Complex> z;
};

// Relative complex misfit, real and imaginary parts, point after point.
void Residuals(const Layout& l, const std::vector<double>& p, const Measured& m,
               std::vector<double>& r) {
  const SpeakerFit f = Unpack(l, p);
  r.resize(2 * m.hz.size());
  for (size_t i = 0; i < m.hz.size(); ++i) {
    const Complex d = (Model(f, m.hz[i]) - m.z[i]) / std::abs(m.z[i]);
    r[2 * i] = d.real();
    r[2 * i + 1] = d.imag();
  }
}

double SumOfSquares(const std::vector<double>& r) {
  double s = 0;
  for (double v : r) s += v * v;
  return std::isfinite(s) ? s : INFINITY;
}

// Solves a x = b in place (n <= 8) by elimination with partial pivoting; false when singular.
bool Solve(std::vector<double> a, std::vector<double>& b, int n) {
  for (int c = 0; c < n; ++c) {
    int pivot = c;
    for (int r = c + 1; r < n; ++r)
      if (std::fabs(a[r * n + c]) > std::fabs(a[pivot * n + c])) pivot = r;
    if (!(std::fabs(a[pivot * n + c]) > 1e-300)) return false;
    if (pivot != c) {
      for (int k = 0; k < n; ++k) std::swap(a[c * n + k], a[pivot * n + k]);
      std::swap(b[c], b[pivot]);
    }
    for (int r = c + 1; r < n; ++r) {
      const double f = a[r * n + c] / a[c * n + c];
      for (int k = c; k < n; ++k) a[r * n + k] -= f * a[c * n + k];
      b[r] -= f * b[c];
    }
  }
  for (int c = n - 1; c >= 0; --c) {
    for (int k = c + 1; k < n; ++k) b[c] -= a[c * n + k] * b[k];
    b[c] /= a[c * n + c];
  }
  return true;
}

struct Solution {
  std::vector<double> p;
  double cost = INFINITY;
  int iterations = 0;
};

// Levenberg-Marquardt with Marquardt's scaling and a forward-difference Jacobian.
Solution Minimise(const Layout& l, std::vector<double> p, const Measured& m, int maxIterations) {
  const int n = l.size;
  std::vector<double> r, trial, rTrial;
  Residuals(l, p, m, r);
  Solution s{p, SumOfSquares(r), 0};
  if (!std::isfinite(s.cost)) return s;
  const size_t rows = r.size();
  std::vector<double> jac(rows * n), a(n * n), g(n);
  double lambda = 1e-3;
  for (int it = 0; it < maxIterations; ++it) {
    // The window stays alive through a long fit.
    machine::TheClock().Sync();
    s.iterations = it + 1;
    for (int k = 0; k < n; ++k) {
      trial = p;
      const double h = 1e-7 * std::max(1.0, std::fabs(p[k]));
      trial[k] += h;
      Residuals(l, trial, m, rTrial);
      for (size_t i = 0; i < rows; ++i) jac[i * n + k] = (rTrial[i] - r[i]) / h;
    }
    std::fill(a.begin(), a.end(), 0.0);
    std::fill(g.begin(), g.end(), 0.0);
    for (size_t i = 0; i < rows; ++i)
      for (int j = 0; j < n; ++j) {
        g[j] -= jac[i * n + j] * r[i];
        for (int k = 0; k <= j; ++k) a[j * n + k] += jac[i * n + j] * jac[i * n + k];
      }
    for (int j = 0; j < n; ++j)
      for (int k = 0; k < j; ++k) a[k * n + j] = a[j * n + k];
    bool improved = false;
    while (lambda < 1e12) {
      std::vector<double> damped = a, step = g;
      for (int j = 0; j < n; ++j) damped[j * n + j] += lambda * std::max(a[j * n + j], 1e-12);
      if (Solve(damped, step, n)) {
        trial = p;
        for (int j = 0; j < n; ++j) trial[j] += step[j];
        Residuals(l, trial, m, rTrial);
        const double cost = SumOfSquares(rTrial);
        if (cost < s.cost) {
          const double gain = s.cost - cost;
          p = trial;
          r = rTrial;
          s.p = p;
          const double previous = s.cost;
          s.cost = cost;
          lambda = std::max(lambda / 3.0, 1e-12);
          improved = true;
          if (gain <= 1e-12 * previous) return s;
          break;
        }
      }
      lambda *= 4.0;
    }
    if (!improved) break;
  }
  return s;
}

// Landmarks of the curve to start from: Re the lowest resistance, the interior peak, and the
// points where |Z| crosses sqrt(Zm Re), interpolated on log axes.
bool StartValues(const Measured& m, SpeakerFit& start) {
  const size_t n = m.hz.size();
  if (n < 8) return false;
  size_t peak = 0;
  double re = INFINITY;
  for (size_t i = 0; i < n; ++i) {
    if (std::abs(m.z[i]) > std::abs(m.z[peak])) peak = i;
    re = std::min(re, m.z[i].real());
  }
  // A curve that still rises at its top (a large Le) has its resonance further down.
  if (peak + 1 == n) {
    peak = 0;
    for (size_t i = 1; i + 1 < n; ++i)
      if (std::abs(m.z[i]) > std::abs(m.z[i - 1]) && std::abs(m.z[i]) >= std::abs(m.z[i + 1]) &&
          std::abs(m.z[i]) > std::abs(m.z[peak]))
        peak = i;
  }
  if (peak == 0 || !(re > 0)) return false;
  const double zm = std::abs(m.z[peak]);
  if (zm < 1.1 * re) return false;
  const double level = std::sqrt(zm * re);
  auto crossing = [&](size_t i, size_t j) {
    const double a = std::log(std::abs(m.z[i])), b = std::log(std::abs(m.z[j]));
    const double t = (std::log(level) - a) / (b - a);
    return m.hz[i] * std::pow(m.hz[j] / m.hz[i], t);
  };
  size_t hi = peak, lo = peak;
  while (hi + 1 < n && std::abs(m.z[hi]) > level) ++hi;
  while (lo > 0 && std::abs(m.z[lo]) > level) --lo;
  if (std::abs(m.z[hi]) > level) return false;
  const double f2 = crossing(hi - 1, hi);
  const double f1 =
      std::abs(m.z[lo]) <= level ? crossing(lo, lo + 1) : m.hz[peak] * m.hz[peak] / f2;
  const double fs = std::sqrt(f1 * f2), r0 = zm / re;
  start.Re = re;
  start.Fs = fs;
  start.Qms = fs * std::sqrt(r0) / (f2 - f1);
  start.Qes = start.Qms / (r0 - 1.0);
  const double top = m.hz.back();
  start.Le = std::max(0.0, m.z.back().imag() / (kTwoPi * top));
  return true;
}

std::vector<double> Pack(const Layout& l, const SpeakerFit& f) {
  std::vector<double> p(l.size, 0.0);
  p[l.lnRe] = std::log(f.Re);
  p[l.leMh] = f.Le * 1000.0;
  p[l.lnFs] = std::log(f.Fs);
  p[l.lnQms] = std::log(f.Qms);
  p[l.lnQes] = std::log(f.Qes);
  if (l.lnL2 >= 0) {
    p[l.lnL2] = std::log(f.L2);
    p[l.lnR2] = std::log(f.R2);
  }
  if (l.creep >= 0) p[l.creep] = f.creep;
  return p;
}

SpeakerFit Finish(const Layout& l, const Solution& s, const Measured& m) {
  SpeakerFit f = Unpack(l, s.p);
  f.points = static_cast<int>(m.hz.size());
  f.iterations = s.iterations;
  f.rmsError = std::sqrt(s.cost / double(m.hz.size()));
  f.ok = std::isfinite(f.rmsError) && std::isfinite(f.Fs) && f.Fs > 0;
  return f;
}

}  // namespace

SpeakerFit FitSpeakerCurve(const CurvePoint* curve, const SpeakerFitOptions& options) {
  Measured m;
  for (int i = 0; i < kCurvePoints && curve[i].Frequency > 0.0f; ++i) {
    const Complex z(curve[i].Re, curve[i].Im);
    if (std::abs(z) == 0.0) continue;
    m.hz.push_back(curve[i].Frequency);
    m.z.push_back(z);
  }
  SpeakerFit start;
  if (!StartValues(m, start)) return {};

  // First the plain circuit (with creep if asked for): it is well posed and lands close.
  const Layout plain = MakeLayout(false, options.creep);
  const Solution first = Minimise(plain, Pack(plain, start), m, options.maxIterations);
  SpeakerFit best = Finish(plain, first, m);
  if (!options.lossyCoil || !best.ok) return best;

  // Then the lossy coil from two starts: most of the inductance in the branch, or little of it.
  // It stays only when it explains the curve clearly better; on a coil without losses the branch
  // would otherwise wander off into a corner where it does nothing.
  const Layout lossy = MakeLayout(true, options.creep);
  const double le = std::max(best.Le, 1e-6);
  const double top = kTwoPi * m.hz.back();
  for (const double share : {0.7, 0.2}) {
    SpeakerFit s = best;
    s.Le = le * (1.0 - share);
    s.L2 = le * share * 2.0;
    s.R2 = top * s.L2;
    const Solution trial = Minimise(lossy, Pack(lossy, s), m, options.maxIterations);
    const SpeakerFit fitted = Finish(lossy, trial, m);
    if (fitted.ok && fitted.rmsError < 0.8 * best.rmsError) best = fitted;
  }
  return best;
}

FitImpedance SpeakerFitImpedance(const SpeakerFit& fit, double hz) {
  const Complex z = Model(fit, hz);
  return {z.real(), z.imag()};
}

namespace {

SpeakerMechanics FromBlSquared(const SpeakerFit& freeAir, double blSquared, double diameterMm) {
  SpeakerMechanics r;
  if (!(blSquared > 0) || !std::isfinite(blSquared)) return r;
  const double d = diameterMm / 1000.0;
  r.ok = true;
  r.Sd = d * d * std::numbers::pi / 4.0;
  r.Bl = std::sqrt(blSquared);
  const double cms = freeAir.Lces / blSquared;  // m/N
  r.Mms = freeAir.Cmes * blSquared * 1000.0;
  r.Cms = cms * 1000.0;
  r.Vas = kRhoC2 * r.Sd * r.Sd * cms * 1000.0;
  return r;
}

}  // namespace

SpeakerMechanics MechanicsFromAddedMass(const SpeakerFit& freeAir, const SpeakerFit& loaded,
                                        double grams, double diameterMm) {
  if (!freeAir.ok || !loaded.ok) return {};
  return FromBlSquared(freeAir, grams / 1000.0 / (loaded.Cmes - freeAir.Cmes), diameterMm);
}

SpeakerMechanics MechanicsFromKnownBox(const SpeakerFit& freeAir, const SpeakerFit& boxed,
                                       double litres, double diameterMm) {
  if (!freeAir.ok || !boxed.ok) return {};
  const double d = diameterMm / 1000.0;
  const double sd = d * d * std::numbers::pi / 4.0;
  const double cab = litres / 1000.0 / (kRhoC2 * sd * sd);
  return FromBlSquared(freeAir, 1.0 / (cab * (1.0 / boxed.Lces - 1.0 / freeAir.Lces)), diameterMm);
}
