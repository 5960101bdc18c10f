#include "bench/devices.h"

#include <cmath>
#include <numbers>

#include "bench/quotient.h"

namespace bench {

using Complex = std::complex<double>;

namespace {

// A plain resistor, inductor or capacitor as the bench has it: an element it does not name takes
// its default, and a coil's or capacitor's series resistance defaults to none.
struct PlainElements {
  double R, L, C;
};
PlainElements Plain(const DeviceConfig& d) {
  // Only a plain resistor falls back to a default resistance; for a coil or capacitor R is the
  // series loss and stays 0 unless named.
  return {d.R.value_or(d.kind == DeviceKind::Resistor ? kDefaultResistance : 0.0),
          d.L.value_or(kDefaultInductance), d.C.value_or(kDefaultCapacitance)};
}

}  // namespace

// The factors of 1000 turn kilograms into grams and cubic metres into litres. The result can be
// null, and both users below test for that.
const MeasuredCurve* ActiveCurve(const DeviceConfig& d) {
  return d.measured.CurveFor(d.addedMass * 1000.0, d.boxVolume * 1000.0);
}

SpeakerElements DeriveSpeaker(const DeviceConfig& d) {
  SpeakerElements e{};
  double ws = 2 * std::numbers::pi * d.Fs;
  double rhoC2 = kAirDensity * kSoundSpeed * kSoundSpeed;
  // A given Mms takes precedence over Vas. Either way the other quantity follows from ws² · Mms ·
  // Cms = 1, so the free-air resonance stays exactly Fs.
  if (d.Mms) {
    e.Mms = *d.Mms;
    e.Cms = 1.0 / (ws * ws * e.Mms);
  } else {
    e.Cms = d.Vas.value_or(kDefaultVas) / (rhoC2 * d.Sd * d.Sd);
    e.Mms = 1.0 / (ws * ws * e.Cms);
  }
  // Bl² and Rms must come from the bare moving mass, because Fs, Qes and Qms describe the
  // unmounted driver. Added mass and the box enter only afterwards.
  e.BlSquared = ws * e.Mms * d.Re / d.Qes;
  e.Rms = ws * e.Mms / d.Qms;
  double mass = e.Mms + d.addedMass;
  double compliance = e.Cms;
  if (d.boxVolume > 0) {
    // The air in the box is a second spring acting with the suspension.
    double box = d.boxVolume / (rhoC2 * d.Sd * d.Sd);
    // Springs acting together combine like capacitors in series: a box as compliant as the
    // suspension halves the compliance and raises the resonance by √2.
    compliance = e.Cms * box / (e.Cms + box);
  }
  e.Cmes = mass / e.BlSquared;
  e.Lces = e.BlSquared * compliance;
  // This equals Re · Qms / Qes: with Re 6, Qms 4 and Qes 0.5 it is 48 ohms.
  e.Res = e.BlSquared / e.Rms;
  e.fsMounted = 1.0 / (2 * std::numbers::pi * std::sqrt(mass * compliance));
  return e;
}

// Derives the speaker elements on every call; a sweep can derive them once and use the overload
// below.
Complex DeviceImpedance(const DeviceConfig& d, double omega) {
  return DeviceImpedance(d, d.kind == DeviceKind::Speaker ? DeriveSpeaker(d) : SpeakerElements{},
                         omega);
}

Complex DeviceImpedance(const DeviceConfig& d, const SpeakerElements& e, double omega) {
  const Complex jw(0, omega);
  switch (d.kind) {
    case DeviceKind::Resistor:
      return Plain(d).R;
    case DeviceKind::Inductor: {
      const PlainElements p = Plain(d);
      return p.R + jw * p.L;
    }
    case DeviceKind::Capacitor: {
      const PlainElements p = Plain(d);
      return p.R + Quotient(1.0, jw * p.C);
    }
    case DeviceKind::Rlc: {
      // Optional elements are read directly instead of through Plain, so an unnamed one is left
      // out of the network and gets no default.
      if (d.topology == RlcTopology::Series) {
        Complex z = d.R.value_or(0.0);
        if (d.L) z += jw * *d.L;
        if (d.C) z += Quotient(1.0, jw * *d.C);
        return z;
      }
      Complex y = 0.0;
      if (d.R) y += 1.0 / *d.R;
      if (d.L) y += Quotient(1.0, jw * *d.L);
      if (d.C) y += jw * *d.C;
      return Quotient(1.0, y);
    }
    case DeviceKind::Speaker: {
      // With creep the compliance inductance varies with frequency, referred to the free-air Fs
      // and not to the mounted resonance.
      const Complex motional = d.creep == 0
                                   ? Quotient(1.0, jw * e.Lces)
                                   : Quotient(1.0, jw * CreepingLces(e.Lces, d.creep, omega,
                                                                     2 * std::numbers::pi * d.Fs));
      Complex y = 1.0 / e.Res + motional + jw * e.Cmes;
      return d.Re + CoilImpedance(d.coil, d.Le, omega) + Quotient(1.0, y);
    }
    case DeviceKind::Measured: {
      const MeasuredCurve* curve = ActiveCurve(d);
      // The curve is looked up in hertz, hence the division by 2π; without a curve the result is
      // NaN.
      return curve ? curve->At(omega / (2 * std::numbers::pi)) : Complex(NAN, NAN);
    }
  }
  return 0.0;
}

Rational DeviceRational(const DeviceConfig& d) {
  const PlainElements p = Plain(d);
  switch (d.kind) {
    case DeviceKind::Resistor:
      return Rational::Resistor(p.R);
    case DeviceKind::Inductor:
      return Series(Rational::Resistor(p.R), Rational::Inductor(p.L));
    case DeviceKind::Capacitor:
      return Series(Rational::Resistor(p.R), Rational::Capacitor(p.C));
    case DeviceKind::Rlc: {
      if (d.topology == RlcTopology::Series) {
        Rational z = Rational::Resistor(d.R.value_or(0.0));
        if (d.L) z = Series(z, Rational::Inductor(*d.L));
        if (d.C) z = Series(z, Rational::Capacitor(*d.C));
        return z;
      }
      // Starts empty because a 0 ohm starting value would short every parallel branch; the first
      // named element becomes the network itself.
      std::optional<Rational> z;
      auto add = [&z](const Rational& part) { z = z ? Parallel(*z, part) : part; };
      if (d.R) add(Rational::Resistor(*d.R));
      if (d.L) add(Rational::Inductor(*d.L));
      if (d.C) add(Rational::Capacitor(*d.C));
      return z ? *z : Rational{{{1.0}}, {{0.0}}};
    }
    case DeviceKind::Speaker: {
      SpeakerElements e = DeriveSpeaker(d);
      Rational motional = Parallel(Parallel(Rational::Resistor(e.Res), Rational::Inductor(e.Lces)),
                                   Rational::Capacitor(e.Cmes));
      return Series(Series(Rational::Resistor(d.Re), CoilRational(d.coil, d.Le)), motional);
    }
    case DeviceKind::Measured: {
      // The transient's network: the equivalent loudspeaker of the curve, or without a resonance
      // none at all (the curve's own steady state from the first sample).
      const MeasuredCurve* curve = ActiveCurve(d);
      if (!curve) return Rational::Resistor(1.0);
      // A curve without a resonance becomes a flat resistor with its magnitude at 1000 Hz.
      if (!curve->equivalent) return Rational::Resistor(std::abs(curve->At(1000.0)));
      DeviceConfig equivalent;
      equivalent.kind = DeviceKind::Speaker;
      equivalent.Re = curve->equivalent->Re;
      equivalent.Le = 0.0;
      equivalent.Fs = curve->equivalent->Fs;
      equivalent.Qms = curve->equivalent->Qms;
      equivalent.Qes = curve->equivalent->Qes;
      // Recurses once, as the kind is now Speaker. With no added mass or box, the moving mass
      // cancels out of the electrical elements, so Re, Fs and the two Qs suffice.
      return DeviceRational(equivalent);
    }
  }
  return Rational::Constant(0.0);
}

}  // namespace bench
