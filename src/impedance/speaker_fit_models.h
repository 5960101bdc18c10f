#pragma once
// The equivalent circuits the least-squares fit chooses among: the voice-coil models, the
// suspension's creep and the motional branch, the parameter vector the solver moves, and the
// impedance of a circuit at a frequency.
//
//   Z = Re + Zcoil(w) + 1 / (1/Res + 1/(jw Lces(w)) + jw (Cmes + M / Bl^2))
//
// Zcoil, one of
//   plain        jw Le
//   lossy        jw Le + (jw L2 || R2)
//   semi         jw Le + K (jw)^n           a coil in a conducting pole, n near 0.5
//   eddy         Kr w^Xr + j Ki w^Xi        eddy-current loss in the iron (Wright's form)
//   two-branch   jw Le + (jw L2 || R2) + (jw L3 || R3)
// Creep (Knudsen and Jensen): Lces(w) = Lces (1 - creep log10(jw / ws)), the compliance rising
// by `creep` per decade below the resonance and turning lossy. M is a mass on the cone; Bl^2 is
// a parameter only when curves with masses are fitted together.
#include <complex>
#include <cstdint>
#include <vector>

#include "impedance/speaker_fit_record.h"

namespace speaker_fit {

using Complex = std::complex<double>;

// The fields of the parameter vector. Positive quantities are fitted as logarithms, so no step
// can make them negative; Le in mH as it is (a pure resistance must be reachable); a bounded Re
// and the exponent n through a logistic function.
enum Field : uint8_t {
  kLnRe,
  kBoundedRe,
  kLeMh,
  kLnFs,
  kLnQms,
  kLnQes,
  kLnL2,
  kLnR2,
  kLnL3,
  kLnR3,
  kLnK,
  kLogitN,
  kLnKr,
  kXr,
  kLnKi,
  kXi,
  kCreep,
  kLnBlSquared,
  kFieldCount
};

struct Layout {
  int at[kFieldCount];  // where each field sits in the vector; -1 when it is not fitted
  int size = 0;
  uint8_t coil = kCoilPlain;
  double dcOhms = 0;  // > 0: Re lies between 0.9 and 1 times it
};
Layout MakeLayout(uint8_t coil, bool creep, double dcOhms, bool blSquared);

SpeakerFit Unpack(const Layout& layout, const std::vector<double>& p);
std::vector<double> Pack(const Layout& layout, const SpeakerFit& fit);

// The circuit's impedance at hz with `kg` on the cone (0: free air).
Complex Model(const SpeakerFit& fit, double hz, double kg = 0);

// How many parameters each coil model adds to the plain circuit's.
int CoilParameters(uint8_t coil);

}  // namespace speaker_fit
