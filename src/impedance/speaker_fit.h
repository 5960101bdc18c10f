#pragma once
// A second, independent way to the loudspeaker's parameters, beside the evaluation the parameter
// window shows: a complex least-squares fit (Levenberg-Marquardt) of an equivalent circuit to the
// real and imaginary parts of the whole free-air curve. The circuits it chooses among (voice-coil
// models and the suspension's creep) are in speaker_fit_models.h; the one with the least misfit
// is kept, a richer one only when it explains the curve clearly better.
//
// With a second curve (a known mass on the cone, or a closed box of known volume) the change of
// the motional elements gives Bl, and from it Mms, Cms and Vas. Curves with masses are fitted
// together with the free-air curve: only the mass differs between them.
#include <vector>

#include "board/curve_point.h"
#include "impedance/speaker_fit_record.h"

// "plain", "lossy", "semi", "eddy", "two-branch".
const char* CoilModelName(uint8_t coil);

struct SpeakerFitOptions {
  bool lossyCoil = true;  // try the lossy coil models beside the plain inductance
  bool creep = true;      // try the suspension's creep
  double dcOhms = 0;      // the coil's DC resistance when known: Re stays within 0.9 to 1 of it
  int maxIterations = 200;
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

// A curve measured with a mass on the cone.
struct MassCurve {
  const CurvePoint* curve;
  double grams;
};
// The free-air curve and one or more curves with masses fitted together in the circuit of the
// free-air fit `start` (its coil model and creep): one Bl^2 more, and its confidence. ok is
// false when a curve has no resonance or the fit does not converge.
SpeakerFit FitWithMasses(const CurvePoint* freeAir, const std::vector<MassCurve>& loaded,
                         const SpeakerFit& start, const SpeakerFitOptions& options = {});
// Bl, Mms, Cms and Vas of a fit with masses.
SpeakerMechanics MechanicsOfMassFit(const SpeakerFit& fit, double diameterMm);
// From the free-air fit and the fit in a closed box of `litres`: the box's air is a second
// spring, 1/Lces' - 1/Lces = 1 / (Bl^2 Cab).
SpeakerMechanics MechanicsFromKnownBox(const SpeakerFit& freeAir, const SpeakerFit& boxed,
                                       double litres, double diameterMm);
