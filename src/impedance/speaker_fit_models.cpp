/*
 * Translates between a fit's circuit record and the flat vector a solver moves, and computes the
 * circuit's complex impedance at a frequency. MakeLayout decides which fields are fitted and gives
 * each a slot; Pack and Unpack walk that same layout, so a vector has meaning only together with
 * the layout it was built for. Packed and Set hold the two directions of each field's transform
 * and must stay inverse to each other. Unpack also derives Res, Lces and Cmes, which Model reads,
 * so a record that did not come from Unpack needs them filled in first.
 */
#include "impedance/speaker_fit_models.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace speaker_fit {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

double Logistic(double x) {
  return 1.0 / (1.0 + std::exp(-x));
}
// Inverse of Logistic. It is infinite at 0 and 1, which is why its callers clamp their argument
// first.
double Logit(double y) {
  return std::log(y / (1.0 - y));
}

// The fields each coil model adds, beyond Re, Fs, Qms and Qes.
struct CoilFields {
  bool le;
  Field extra[4];
  int count;
};
// Indexed by the coil number, so the rows must keep the order of CoilModel. The order inside a row
// fixes the order of the slots in the vector.
constexpr CoilFields kCoilFields[kCoilModelCount] = {
    {true, {}, 0},                            // plain
    {true, {kLnL2, kLnR2}, 2},                // lossy
    {true, {kLnK, kLogitN}, 2},               // semi
    {false, {kLnKr, kXr, kLnKi, kXi}, 4},     // eddy
    {true, {kLnL2, kLnR2, kLnL3, kLnR3}, 4},  // two-branch
};

// The value of one field as the vector holds it, from the fit.
double Packed(Field field, const SpeakerFit& f, double dcOhms) {
  switch (field) {
    case kLnRe:
      return std::log(f.Re);
    case kBoundedRe:
      // With dcOhms 8, an Re of 7.6 gives (0.95 - 0.9) / 0.1 = 0.5 and packs as 0. An Re of 8 is
      // clamped to 0.98 and comes back from Set as 7.984, a finite start just inside the bound.
      return Logit(std::clamp((f.Re / dcOhms - 0.9) / 0.1, 0.02, 0.98));
    case kLeMh:
      return f.Le * 1000.0;
    case kLnFs:
      return std::log(f.Fs);
    case kLnQms:
      return std::log(f.Qms);
    case kLnQes:
      return std::log(f.Qes);
    case kLnL2:
      return std::log(f.L2);
    case kLnR2:
      return std::log(f.R2);
    case kLnL3:
      return std::log(f.L3);
    case kLnR3:
      return std::log(f.R3);
    case kLnK:
      return std::log(f.K);
    case kLogitN:
      return Logit(std::clamp(f.n, 0.02, 0.98));
    case kLnKr:
      return std::log(f.Kr);
    case kXr:
      return f.Xr;
    case kLnKi:
      return std::log(f.Ki);
    case kXi:
      return f.Xi;
    case kCreep:
      return f.creep;
    case kLnBlSquared:
      return std::log(f.BlSquared);
    case kFieldCount:
      break;
  }
  return 0;
}

void Set(Field field, double v, SpeakerFit& f, double dcOhms) {
  switch (field) {
    case kLnRe:
      f.Re = std::exp(v);
      break;
    case kBoundedRe:
      f.Re = dcOhms * (0.9 + 0.1 * Logistic(v));
      break;
    case kLeMh:
      f.Le = v / 1000.0;
      break;
    case kLnFs:
      f.Fs = std::exp(v);
      break;
    case kLnQms:
      f.Qms = std::exp(v);
      break;
    case kLnQes:
      f.Qes = std::exp(v);
      break;
    case kLnL2:
      f.L2 = std::exp(v);
      break;
    case kLnR2:
      f.R2 = std::exp(v);
      break;
    case kLnL3:
      f.L3 = std::exp(v);
      break;
    case kLnR3:
      f.R3 = std::exp(v);
      break;
    case kLnK:
      f.K = std::exp(v);
      break;
    case kLogitN:
      f.n = Logistic(v);
      break;
    case kLnKr:
      f.Kr = std::exp(v);
      break;
    case kXr:
      f.Xr = v;
      break;
    case kLnKi:
      f.Ki = std::exp(v);
      break;
    case kXi:
      f.Xi = v;
      break;
    case kCreep:
      f.creep = v;
      break;
    case kLnBlSquared:
      f.BlSquared = std::exp(v);
      break;
    case kFieldCount:
      break;
  }
}

// Inductance and resistance side by side: near 0 at low frequency, approaching r at high
// frequency.
Complex Parallel(const Complex& jw, double l, double r) {
  return jw * l * r / (jw * l + r);
}

Complex CoilImpedance(const SpeakerFit& f, double w) {
  const Complex jw(0.0, w);
  Complex z = jw * f.Le;
  switch (f.coil) {
    case kCoilLossy:
      z += Parallel(jw, f.L2, f.R2);
      break;
    case kCoilTwoBranch:
      z += Parallel(jw, f.L2, f.R2) + Parallel(jw, f.L3, f.R3);
      break;
    case kCoilSemi:
      // K (jw)^n = K w^n (cos(n pi/2) + j sin(n pi/2)).
      z += f.K * std::pow(w, f.n) * std::polar(1.0, f.n * std::numbers::pi / 2.0);
      break;
    case kCoilEddy:
      // Assigned, not added: this form replaces the jw Le term, so an Le left in the record has no
      // effect here.
      z = Complex(f.Kr * std::pow(w, f.Xr), f.Ki * std::pow(w, f.Xi));
      break;
    default:
      break;
  }
  return z;
}

}  // namespace

// Le counts as one, so plain gives 1, lossy 3 and two-branch 5. An unknown coil number counts as
// plain.
int CoilParameters(uint8_t coil) {
  const CoilFields& c = kCoilFields[coil < kCoilModelCount ? coil : 0];
  return c.count + (c.le ? 1 : 0);
}

Layout MakeLayout(uint8_t coil, bool creep, double dcOhms, bool blSquared) {
  Layout l;
  // The array has no initial value of its own, and Pack and Unpack take any slot of 0 or more as
  // fitted.
  for (int& at : l.at) at = -1;
  l.coil = coil < kCoilModelCount ? coil : uint8_t{kCoilPlain};
  l.dcOhms = dcOhms;
  // Slots follow the order of the calls: a lossy coil without creep or Bl^2 gets Re 0, Le 1, Fs 2,
  // Qms 3, Qes 4, L2 5, R2 6 and size 7.
  auto add = [&l](Field f) { l.at[f] = l.size++; };
  add(dcOhms > 0 ? kBoundedRe : kLnRe);
  const CoilFields& c = kCoilFields[l.coil];
  if (c.le) add(kLeMh);
  add(kLnFs);
  add(kLnQms);
  add(kLnQes);
  for (int i = 0; i < c.count; ++i) add(c.extra[i]);
  if (creep) add(kCreep);
  if (blSquared) add(kLnBlSquared);
  return l;
}

SpeakerFit Unpack(const Layout& l, const std::vector<double>& p) {
  // Fields outside the layout stay 0, which makes Model skip the creep and ignore the mass.
  SpeakerFit f;
  f.coil = l.coil;
  for (int field = 0; field < kFieldCount; ++field)
    if (l.at[field] >= 0) Set(static_cast<Field>(field), p[l.at[field]], f, l.dcOhms);
  f.Qts = f.Qms * f.Qes / (f.Qms + f.Qes);
  const double ws = kTwoPi * f.Fs;
  // Needs Re, Fs and both Q values from the loop, and Lces needs Cmes. Re 6, Fs 50, Qms 4 and Qes
  // 0.5 give Res 48 ohm, Cmes about 265 uF and Lces about 38.2 mH.
  f.Res = f.Re * f.Qms / f.Qes;
  f.Cmes = f.Qes / (ws * f.Re);
  f.Lces = 1.0 / (ws * ws * f.Cmes);
  return f;
}

// Fields fitted as logarithms must be above 0 in the fit; a value left at 0 would pack as minus
// infinity.
std::vector<double> Pack(const Layout& l, const SpeakerFit& f) {
  std::vector<double> p(l.size, 0.0);
  for (int field = 0; field < kFieldCount; ++field)
    if (l.at[field] >= 0) p[l.at[field]] = Packed(static_cast<Field>(field), f, l.dcOhms);
  return p;
}

Complex Model(const SpeakerFit& f, double hz, double kg) {
  const double w = kTwoPi * hz;
  const Complex jw(0.0, w);
  Complex lces = f.Lces;
  if (f.creep != 0) {
    // log10(jw / ws): the compliance rises below the resonance and the suspension turns lossy.
    const Complex logRatio(std::log10(w / (kTwoPi * f.Fs)),
                           0.5 * std::numbers::pi / std::log(10.0));
    // One decade below the resonance the real part of the ratio is -1, so the real factor is 1 +
    // creep. The imaginary part is about 0.682 at every frequency.
    lces *= 1.0 - f.creep * logRatio;
  }
  // A mass acts as extra capacitance: 0.01 kg with a Bl^2 of 25 adds 400 uF.
  const double cmes = f.Cmes + (kg > 0 && f.BlSquared > 0 ? kg / f.BlSquared : 0.0);
  // hz must be above 0, since the inductive term divides by w. Without creep or mass the last two
  // terms cancel at Fs, leaving Res.
  const Complex y = 1.0 / f.Res + 1.0 / (jw * lces) + jw * cmes;
  return f.Re + CoilImpedance(f, w) + 1.0 / y;
}

}  // namespace speaker_fit
