#pragma once
// A loudspeaker's voice coil beyond its plain inductance, and its suspension's creep: the models
// engineers fit to real drivers, here as the bench's own truth.
//
//   plain        jw Le
//   lossy        jw Le + (jw L2 || R2)
//   semi         jw Le + K (jw)^n           a coil in a conducting pole, n near 0.5
//   eddy         Kr w^Xr + j Ki w^Xi        eddy-current loss in the iron (Le is not used)
//   two-branch   jw Le + (jw L2 || R2) + (jw L3 || R3)
//
// Creep (Knudsen and Jensen): the suspension's compliance Cms (1 - creep log10(jw / ws)), ws the
// free-air resonance: softer by `creep` per decade below it, and lossy.
#include <complex>

#include "bench/rational.h"

namespace bench {

enum class CoilModel { Plain, Lossy, Semi, Eddy, TwoBranch };

struct VoiceCoil {
  CoilModel model = CoilModel::Plain;
  double L2 = 0, R2 = 0, L3 = 0, R3 = 0;  // H, ohm
  double K = 0, n = 0.5;                  // ohm s^n
  double Kr = 0, Xr = 0.7, Ki = 0, Xi = 0.7;
};

// The coil's impedance beyond Re at omega (rad/s).
std::complex<double> CoilImpedance(const VoiceCoil& coil, double Le, double omega);
// The motional inductance Lces (the compliance) with creep at omega; wsFree the free-air
// resonance in rad/s.
std::complex<double> CreepingLces(double lces, double creep, double omega, double wsFree);
// The coil as a rational network for the transients: exact for the R-L branches; the semi and
// eddy coils by the inductance they show at 1 kHz.
Rational CoilRational(const VoiceCoil& coil, double Le);

}  // namespace bench
