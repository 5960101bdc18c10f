#pragma once
// A second, independent way to the loudspeaker's parameters, beside the evaluation the parameter
// window shows: a complex least-squares fit (Levenberg-Marquardt) of an equivalent circuit to the
// real and imaginary parts of the whole free-air curve. The circuit:
//
//   Z = Re + jw Le + (jw L2 || R2) + 1 / (1/Res + 1/(jw Lces(w)) + jw Cmes)
//
// with an optional lossy voice coil (L2 || R2: eddy currents that turn inductance into
// resistance as the frequency rises) and an optional suspension creep, a compliance that grows
// towards low frequencies: Lces(w) = Lces (1 - creep log10(jw / ws)).
//
// With a second curve (a known mass on the cone, or a closed box of known volume) the change of
// the motional elements gives Bl, and from it Mms, Cms and Vas.
#include <vector>

#include "board/curve_point.h"

struct SpeakerFitOptions {
  bool lossyCoil = true;  // try L2 || R2, keep it only when it explains the curve clearly better
  bool creep = false;     // fit the suspension's creep factor
  int maxIterations = 200;
};

struct SpeakerFit {
  bool ok = false;
  double Re = 0, Le = 0, Fs = 0, Qms = 0, Qes = 0, Qts = 0;  // ohm, H, Hz
  double L2 = 0, R2 = 0;               // H, ohm; 0 when the lossy coil is not part of the result
  double creep = 0;                    // per decade
  double Res = 0, Lces = 0, Cmes = 0;  // the motional branch, ohm, H, F
  double rmsError = 0;                 // RMS of |model - measured| / |measured| over the points
  int points = 0;
  int iterations = 0;
};

// Fits every point of the curve up to its first zero frequency. ok is false when the curve has
// no resonance to start from or the fit does not converge.
SpeakerFit FitSpeakerCurve(const CurvePoint* curve, const SpeakerFitOptions& options = {});

// The model's impedance at hz.
struct FitImpedance {
  double re, im;
};
FitImpedance SpeakerFitImpedance(const SpeakerFit& fit, double hz);

struct SpeakerMechanics {
  bool ok = false;
  double Bl = 0;   // N/A
  double Mms = 0;  // g
  double Cms = 0;  // mm/N
  double Vas = 0;  // L
  double Sd = 0;   // m^2
};
// From the free-air fit and the fit with `grams` on the cone: the added mass is M / Bl^2 more
// motional capacitance, Cmes' - Cmes.
SpeakerMechanics MechanicsFromAddedMass(const SpeakerFit& freeAir, const SpeakerFit& loaded,
                                        double grams, double diameterMm);
// From the free-air fit and the fit in a closed box of `litres`: the box's air is a second
// spring, 1/Lces' - 1/Lces = 1 / (Bl^2 Cab).
SpeakerMechanics MechanicsFromKnownBox(const SpeakerFit& freeAir, const SpeakerFit& boxed,
                                       double litres, double diameterMm);
