/*
 * Fits equivalent circuits to a measured impedance curve by damped least squares and turns the
 * motional elements into mechanical values. A curve is copied into Measured, StartValues reads
 * rough parameters off its resonance peak, and Run takes them through Minimise, Finish and
 * Confidence. FitSpeakerCurve has to succeed first: its result is the start for FitWithMasses and
 * the free-air side of the mechanics functions, which hand their Bl^2 to FromBlSquared. Failure
 * travels as a cleared ok in the returned record.
 */
#include "impedance/speaker_fit.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

#include "impedance/speaker_fit_models.h"
#include "machine/clock.h"

namespace {

using speaker_fit::Complex;
using speaker_fit::Layout;
using speaker_fit::MakeLayout;
using speaker_fit::Model;
using speaker_fit::Pack;
using speaker_fit::Unpack;
constexpr double kTwoPi = 2.0 * std::numbers::pi;
// Air as the parameter window takes it: 1.18 kg/m^3, 344 m/s.
constexpr double kRhoC2 = 1.18 * 344.0 * 344.0;

// Parallel lists: one index is one point in all three. No z is zero, because AddCurve drops such
// points and Residuals divides by |z|.
struct Measured {
  std::vector<double> hz;
  std::vector<Complex> z;
  std::vector<double> kg;  // the mass on the cone at each point
};

// Relative complex misfit, real and imaginary parts, point after point.
void Residuals(const Layout& l, const std::vector<double>& p, const Measured& m,
               std::vector<double>& r) {
  const SpeakerFit f = Unpack(l, p);
  r.resize(2 * m.hz.size());
  for (size_t i = 0; i < m.hz.size(); ++i) {
    // Dividing by |Z| gives the peak and the flat part equal say: 1 ohm off at 10 ohms weighs as
    // much as 10 ohms off at 100.
    const Complex d = (Model(f, m.hz[i], m.kg[i]) - m.z[i]) / std::abs(m.z[i]);
    r[2 * i] = d.real();
    r[2 * i + 1] = d.imag();
  }
}

// An overflow or NaN becomes INFINITY, which Minimise can compare and so rejects as a step.
double SumOfSquares(const std::vector<double>& r) {
  double s = 0;
  for (double v : r) s += v * v;
  return std::isfinite(s) ? s : INFINITY;
}

// Solves a x = b in place (n <= 12) by elimination with partial pivoting; false when singular.
bool Solve(std::vector<double> a, std::vector<double>& b, int n) {
  // The matrix is a copy, so the caller's stays whole for the next damping or column; b ends up
  // holding x.
  for (int c = 0; c < n; ++c) {
    int pivot = c;
    for (int r = c + 1; r < n; ++r)
      if (std::fabs(a[r * n + c]) > std::fabs(a[pivot * n + c])) pivot = r;
    // Written as a negated comparison so that a NaN pivot counts as singular too.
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

// J^T J (n x n) and -J^T r at p, with a forward-difference Jacobian J of the residuals r there.
void NormalEquations(const Layout& l, const std::vector<double>& p, const std::vector<double>& r,
                     const Measured& m, std::vector<double>& a, std::vector<double>& g) {
  const int n = l.size;
  const size_t rows = r.size();
  std::vector<double> jac(rows * n), trial, rTrial;
  for (int k = 0; k < n; ++k) {
    trial = p;
    // The step follows the parameter's size but has a floor: 5e-6 for a value of 50, 1e-7 for 0.01
    // or 0.
    const double h = 1e-7 * std::max(1.0, std::fabs(p[k]));
    trial[k] += h;
    Residuals(l, trial, m, rTrial);
    for (size_t i = 0; i < rows; ++i) jac[i * n + k] = (rTrial[i] - r[i]) / h;
  }
  a.assign(n * n, 0.0);
  g.assign(n, 0.0);
  for (size_t i = 0; i < rows; ++i)
    for (int j = 0; j < n; ++j) {
      // The minus sign makes the solved vector a step to add to the parameters.
      g[j] -= jac[i * n + j] * r[i];
      // The product is symmetric, so the lower triangle is summed here and mirrored afterwards.
      for (int k = 0; k <= j; ++k) a[j * n + k] += jac[i * n + j] * jac[i * n + k];
    }
  for (int j = 0; j < n; ++j)
    for (int k = 0; k < j; ++k) a[k * n + j] = a[j * n + k];
}

// Levenberg-Marquardt with Marquardt's scaling and a forward-difference Jacobian.
Solution Minimise(const Layout& l, std::vector<double> p, const Measured& m, int maxIterations) {
  const int n = l.size;
  std::vector<double> r, trial, rTrial;
  Residuals(l, p, m, r);
  Solution s{p, SumOfSquares(r), 0};
  // With an unusable start the infinite cost is returned as it is, and Finish then clears ok.
  if (!std::isfinite(s.cost)) return s;
  std::vector<double> a, g;
  double lambda = 1e-3;
  for (int it = 0; it < maxIterations; ++it) {
    // The window stays alive through a long fit.
    machine::TheClock().Sync();
    s.iterations = it + 1;
    NormalEquations(l, p, r, m, a, g);
    bool improved = false;
    // Each failed try multiplies the damping by 4, which shortens the step. From 1e-3 that allows
    // 25 tries before the limit of 1e12 is reached.
    while (lambda < 1e12) {
      std::vector<double> damped = a, step = g;
      // The floor of 1e-12 keeps some damping on a parameter that has no effect on the residuals;
      // its zero diagonal would make the matrix singular.
      for (int j = 0; j < n; ++j) damped[j * n + j] += lambda * std::max(a[j * n + j], 1e-12);
      if (Solve(damped, step, n)) {
        trial = p;
        for (int j = 0; j < n; ++j) trial[j] += step[j];
        Residuals(l, trial, m, rTrial);
        const double cost = SumOfSquares(rTrial);
        if (cost < s.cost) {
          const double gain = s.cost - cost;
          p = trial;
          // The residuals of the accepted point are kept, since the next NormalEquations call
          // needs them at p.
          r = rTrial;
          s.p = p;
          const double previous = s.cost;
          s.cost = cost;
          // Success relaxes the damping, so the following steps come closer to plain Gauss-Newton.
          lambda = std::max(lambda / 3.0, 1e-12);
          improved = true;
          if (gain <= 1e-12 * previous) return s;
          break;
        }
      }
      lambda *= 4.0;
    }
    // No damping in range lowered the cost, so further rounds would repeat the same failure.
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
    // The end points are left out, and a flat top is taken at its left edge: strictly above the
    // left neighbour, at least level with the right. A maximum no higher than the first point is
    // passed over, leaving peak at 0, which is refused below.
    for (size_t i = 1; i + 1 < n; ++i)
      if (std::abs(m.z[i]) > std::abs(m.z[i - 1]) && std::abs(m.z[i]) >= std::abs(m.z[i + 1]) &&
          std::abs(m.z[i]) > std::abs(m.z[peak]))
        peak = i;
  }
  if (peak == 0 || !(re > 0)) return false;
  const double zm = std::abs(m.z[peak]);
  if (zm < 1.1 * re) return false;
  // For Re = 6 and a peak of 54 ohms the level is 18 and r0 is 9. Crossings at 40 and 62.5 Hz then
  // give Fs = 50, Qms = 50 * 3 / 22.5 = 6.67 and Qes = 6.67 / 8 = 0.83.
  const double level = std::sqrt(zm * re);
  auto crossing = [&](size_t i, size_t j) {
    const double a = std::log(std::abs(m.z[i])), b = std::log(std::abs(m.z[j]));
    const double t = (std::log(level) - a) / (b - a);
    return m.hz[i] * std::pow(m.hz[j] / m.hz[i], t);
  };
  size_t hi = peak, lo = peak;
  while (hi + 1 < n && std::abs(m.z[hi]) > level) ++hi;
  while (lo > 0 && std::abs(m.z[lo]) > level) --lo;
  // The upper crossing is required. A lower one that lies below the measured range is replaced by
  // its mirror image about the peak: peak 50 Hz and f2 = 62.5 Hz give f1 = 40 Hz.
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
  // At the top frequency the reactance is taken as the coil's; a capacitive end would give a
  // negative inductance, hence the clamp.
  start.Le = std::max(0.0, m.z.back().imag() / (kTwoPi * top));
  return true;
}

SpeakerFit Finish(const Layout& l, const Solution& s, const Measured& m) {
  SpeakerFit f = Unpack(l, s.p);
  f.points = static_cast<int>(m.hz.size());
  f.iterations = s.iterations;
  // Divides by points, not by residuals, so real and imaginary parts count as one error: 200
  // points each off by 1 % sum to 0.02 and give 0.01.
  f.rmsError = std::sqrt(s.cost / double(m.hz.size()));
  f.ok = std::isfinite(f.rmsError) && std::isfinite(f.Fs) && f.Fs > 0;
  return f;
}

void AddCurve(const CurvePoint* curve, double kg, Measured& m) {
  for (int i = 0; i < kCurvePoints && curve[i].Frequency > 0.0f; ++i) {
    const Complex z(curve[i].Re, curve[i].Im);
    if (std::abs(z) == 0.0) continue;
    m.hz.push_back(curve[i].Frequency);
    m.z.push_back(z);
    m.kg.push_back(kg);
  }
}

// Inverts the symmetric n x n matrix a column by column; false when it is singular.
bool Invert(const std::vector<double>& a, int n, std::vector<double>& inverse) {
  inverse.assign(n * n, 0.0);
  for (int c = 0; c < n; ++c) {
    std::vector<double> column(n, 0.0);
    column[c] = 1.0;
    if (!Solve(a, column, n)) return false;
    for (int r = 0; r < n; ++r) inverse[r * n + c] = column[r];
  }
  return true;
}

// The 95 % half-width of each value in percent, from the covariance s^2 (J^T J)^-1 of the
// parameters (s^2 the misfit per degree of freedom) carried through the gradient of the value's
// logarithm.
FitConfidence Confidence(const Layout& l, const std::vector<double>& p, const Measured& m,
                         double diameterMm) {
  FitConfidence c;
  const int n = l.size;
  std::vector<double> r, a, g, covariance;
  Residuals(l, p, m, r);
  const double dof = static_cast<double>(r.size()) - n;
  // With no more residuals than parameters the scatter can't be estimated, and the default
  // confidence is returned.
  if (!(dof > 0)) return c;
  NormalEquations(l, p, r, m, a, g);
  if (!Invert(a, n, covariance)) return c;
  const double s2 = SumOfSquares(r) / dof;
  auto values = [&](const std::vector<double>& q) {
    const SpeakerFit f = Unpack(l, q);
    // Without a positive Bl^2 the mechanics stay zero, and their half-widths then come out as 0.
    const SpeakerMechanics mech = MechanicsOfMassFit(f, diameterMm);
    return std::vector<double>{f.Re, f.Le, f.Fs, f.Qms, f.Qes, mech.Bl, mech.Mms, mech.Cms};
  };
  const std::vector<double> at = values(p);
  std::vector<std::vector<double>> gradient(at.size(), std::vector<double>(n, 0.0));
  for (int k = 0; k < n; ++k) {
    std::vector<double> q = p;
    const double h = 1e-6 * std::max(1.0, std::fabs(p[k]));
    q[k] += h;
    const std::vector<double> moved = values(q);
    for (size_t v = 0; v < at.size(); ++v)
      if (at[v] > 0 && moved[v] > 0) gradient[v][k] = (std::log(moved[v]) - std::log(at[v])) / h;
  }
  double half[8] = {};
  for (size_t v = 0; v < at.size(); ++v) {
    double variance = 0;
    for (int j = 0; j < n; ++j)
      for (int k = 0; k < n; ++k)
        variance += gradient[v][j] * covariance[j * n + k] * gradient[v][k];
    // 196 is 1.96 standard deviations times 100 for percent: a logarithmic deviation of 0.01 gives
    // 1.96 %. A 0 means that no width could be worked out.
    half[v] = at[v] > 0 && variance >= 0 ? 196.0 * std::sqrt(s2 * variance) : 0.0;
  }
  c = {half[0], half[1], half[2], half[3], half[4], half[5], half[6], half[7]};
  return c;
}

SpeakerFit Run(const Layout& l, const SpeakerFit& start, const Measured& m, int maxIterations) {
  SpeakerFit s = start;
  s.coil = l.coil;
  const Solution solution = Minimise(l, Pack(l, s), m, maxIterations);
  SpeakerFit f = Finish(l, solution, m);
  // The diameter may be 0 here: it affects Sd and Vas, neither of which is among the values
  // Confidence examines.
  if (f.ok) f.confidence = Confidence(l, solution.p, m, 0.0);
  return f;
}

// The starts of one coil model from the plain fit (its Le carries all the coil's inductance)
// and, for the two-branch coil, the lossy one's branch.
std::vector<SpeakerFit> CoilStarts(uint8_t coil, const SpeakerFit& plain, const SpeakerFit& lossy,
                                   double topHz) {
  // The floor keeps the branch elements above zero when the plain fit ended with no inductance.
  const double le = std::max(plain.Le, 1e-6), top = kTwoPi * topHz;
  std::vector<SpeakerFit> starts;
  SpeakerFit s = plain;
  s.coil = coil;
  switch (coil) {
    case kCoilLossy:
      // For le = 1 mH the share 0.7 gives Le = 0.3 mH and L2 = 1.4 mH. R2 equals the reactance of
      // L2 at the top frequency.
      for (const double share : {0.7, 0.2}) {
        s.Le = le * (1.0 - share);
        s.L2 = le * share * 2.0;
        s.R2 = top * s.L2;
        starts.push_back(s);
      }
      break;
    case kCoilSemi:
      for (const double n : {0.5, 0.7}) {
        s.Le = 0.2 * le;
        s.n = n;
        // Scaled so that K * top^n is 80 % of the plain coil's reactance at the top frequency,
        // whatever n is.
        s.K = 0.8 * le * top / std::pow(top, n);
        starts.push_back(s);
      }
      break;
    case kCoilEddy:
      s.Le = 0;
      s.Xi = s.Xr = 0.8;
      s.Ki = le * top / std::pow(top, s.Xi);
      s.Kr = 0.3 * s.Ki;
      starts.push_back(s);
      break;
    case kCoilTwoBranch:
      // Falls back on values from the plain inductance when the lossy model gave no usable fit.
      if (lossy.ok && lossy.coil == kCoilLossy)
        s = lossy;
      else
        s.L2 = le, s.R2 = top * le, s.Le = 0.3 * le;
      s.coil = coil;
      // The second branch starts with a tenth and with ten times the first one's resistance, so
      // the fit is tried from both sides.
      for (const double ratio : {0.1, 10.0}) {
        s.L3 = 0.5 * s.L2;
        s.R3 = ratio * s.R2;
        starts.push_back(s);
      }
      break;
    default:
      starts.push_back(s);
      break;
  }
  return starts;
}

// A richer circuit is kept only when it explains the curve clearly better: on a coil without
// losses a branch would otherwise wander off into a corner where it does nothing.
bool ClearlyBetter(const SpeakerFit& candidate, const SpeakerFit& best) {
  // A misfit of 1.0 % has to drop below 0.8 % to be replaced.
  return candidate.ok && candidate.rmsError < 0.8 * best.rmsError;
}

}  // namespace

const char* CoilModelName(uint8_t coil) {
  static constexpr const char* kNames[kCoilModelCount] = {"plain", "lossy", "semi", "eddy",
                                                          "two-branch"};
  return coil < kCoilModelCount ? kNames[coil] : "plain";
}

SpeakerFit FitSpeakerCurve(const CurvePoint* curve, const SpeakerFitOptions& options) {
  Measured m;
  AddCurve(curve, 0.0, m);
  SpeakerFit start;
  if (!StartValues(m, start)) return {};
  // A measured DC resistance caps the starting Re, which the curve's lowest resistance may exceed.
  if (options.dcOhms > 0) start.Re = std::min(start.Re, options.dcOhms);
  const int iterations = options.maxIterations;

  // First the plain circuit: it is well posed and lands close.
  const SpeakerFit plain =
      Run(MakeLayout(kCoilPlain, false, options.dcOhms, false), start, m, iterations);
  if (!plain.ok) return plain;
  SpeakerFit best = plain, lossy;
  // Then each richer circuit, simplest first, with and without creep.
  for (uint8_t coil = kCoilPlain; coil < kCoilModelCount; ++coil) {
    // The plain coil stays in the loop for its creep variant, as its fit without creep is already
    // in best.
    if (coil != kCoilPlain && !options.lossyCoil) break;
    SpeakerFit bestOfCoil;
    for (const SpeakerFit& s : CoilStarts(coil, plain, lossy, m.hz.back())) {
      if (coil != kCoilPlain) {
        const SpeakerFit f = Run(MakeLayout(coil, false, options.dcOhms, false), s, m, iterations);
        if (f.ok && (!bestOfCoil.ok || f.rmsError < bestOfCoil.rmsError)) bestOfCoil = f;
      }
      if (!options.creep) continue;
      // Creep is added to this coil's best fit so far, or to the bare start when there is none,
      // and needs a clear gain to replace it.
      SpeakerFit creeping = bestOfCoil.ok ? bestOfCoil : s;
      creeping.creep = 0.05;
      const SpeakerFit f =
          Run(MakeLayout(coil, true, options.dcOhms, false), creeping, m, iterations);
      if (f.ok && (!bestOfCoil.ok || f.rmsError < 0.8 * bestOfCoil.rmsError)) bestOfCoil = f;
    }
    // The two-branch starts build on this fit, so the lossy coil has to come earlier in the loop.
    if (coil == kCoilLossy) lossy = bestOfCoil;
    // The bar moves with each winner: after 2.0 % and then 1.5 %, the next circuit must get below
    // 1.2 %.
    if (ClearlyBetter(bestOfCoil, best)) best = bestOfCoil;
  }
  return best;
}

SpeakerFit FitWithMasses(const CurvePoint* freeAir, const std::vector<MassCurve>& loaded,
                         const SpeakerFit& start, const SpeakerFitOptions& options) {
  if (!start.ok || loaded.empty()) return {};
  Measured m;
  AddCurve(freeAir, 0.0, m);
  // Bl^2 to start from: each mass pulls the resonance down, M = Mms ((Fs / Fs')^2 - 1), and
  // Mms = Cmes Bl^2.
  double blSquared = 0;
  for (const MassCurve& c : loaded) {
    // Each loaded curve is first held apart so that StartValues sees a single resonance, then
    // appended to the joint set.
    Measured one;
    AddCurve(c.curve, c.grams / 1000.0, one);
    SpeakerFit resonance;
    // A mass that hardly moves the resonance leaves Bl to the noise.
    if (!(c.grams > 0) || !StartValues(one, resonance) || !(resonance.Fs < 0.98 * start.Fs))
      return {};
    // 10 g that pull 50 Hz down to 40 Hz give 10 / (1.5625 - 1) = 17.8 g. The 0.98 limit above
    // keeps this divisor well away from zero.
    const double mms = c.grams / 1000.0 / (std::pow(start.Fs / resonance.Fs, 2) - 1.0);
    blSquared += mms / start.Cmes / static_cast<double>(loaded.size());
    m.hz.insert(m.hz.end(), one.hz.begin(), one.hz.end());
    m.z.insert(m.z.end(), one.z.begin(), one.z.end());
    m.kg.insert(m.kg.end(), one.kg.begin(), one.kg.end());
  }
  SpeakerFit s = start;
  s.BlSquared = blSquared;
  // Coil model and creep are taken over from the free-air fit; the last argument adds Bl^2 to the
  // fitted parameters.
  const Layout l = MakeLayout(start.coil, start.creep != 0, options.dcOhms, true);
  const Solution solution = Minimise(l, Pack(l, s), m, options.maxIterations);
  SpeakerFit f = Finish(l, solution, m);
  f.ok = f.ok && f.BlSquared > 0 && std::isfinite(f.BlSquared);
  if (f.ok) f.confidence = Confidence(l, solution.p, m, 0.0);
  return f;
}

FitImpedance SpeakerFitImpedance(const SpeakerFit& fit, double hz) {
  const Complex z = Model(fit, hz);
  return {z.real(), z.imag()};
}

namespace {

// Cmes = 250 uF, Lces = 40 mH and Bl^2 = 49 give Bl = 7, Mms = 12.25 g and Cms = 0.816 mm/N. A
// Bl^2 that is zero, negative, infinite or NaN returns with ok false, which the callers rely on
// instead of checking their divisions.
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
  // 10 g that raise Cmes from 250 to 450 uF give Bl^2 = 0.01 / 0.0002 = 50. An unchanged or
  // smaller Cmes gives an infinite or negative value, which is refused.
  return FromBlSquared(freeAir, grams / 1000.0 / (loaded.Cmes - freeAir.Cmes), diameterMm);
}

SpeakerMechanics MechanicsOfMassFit(const SpeakerFit& fit, double diameterMm) {
  return FromBlSquared(fit, fit.BlSquared, diameterMm);
}

SpeakerMechanics MechanicsFromKnownBox(const SpeakerFit& freeAir, const SpeakerFit& boxed,
                                       double litres, double diameterMm) {
  if (!freeAir.ok || !boxed.ok) return {};
  const double d = diameterMm / 1000.0;
  const double sd = d * d * std::numbers::pi / 4.0;
  // Compliance of the enclosed air in m/N: 20 litres behind a 200 mm cone give about 0.000145.
  const double cab = litres / 1000.0 / (kRhoC2 * sd * sd);
  // The box has to lower Lces; if it is unchanged or higher, the quotient is infinite or negative
  // and ok stays false.
  return FromBlSquared(freeAir, 1.0 / (cab * (1.0 / boxed.Lces - 1.0 / freeAir.Lces)), diameterMm);
}
