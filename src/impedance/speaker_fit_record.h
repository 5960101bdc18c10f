#pragma once
// What the least-squares fit of a loudspeaker curve finds: the voice-coil model it chose and its
// figures, the motional branch, the misfit and the confidence of the figures.
#include <cstdint>

// The voice-coil models, in the order the fit tries them.
enum CoilModel : uint8_t { kCoilPlain, kCoilLossy, kCoilSemi, kCoilEddy, kCoilTwoBranch };
constexpr int kCoilModelCount = 5;

// 95 % confidence half-widths, in percent of each value (0 when not fitted).
struct FitConfidence {
  double Re = 0, Le = 0, Fs = 0, Qms = 0, Qes = 0, Bl = 0, Mms = 0, Cms = 0;
};

struct SpeakerFit {
  bool ok = false;
  double Re = 0, Le = 0, Fs = 0, Qms = 0, Qes = 0, Qts = 0;  // ohm, H, Hz
  uint8_t coil = kCoilPlain;
  double L2 = 0, R2 = 0, L3 = 0, R3 = 0;  // H, ohm: the lossy and two-branch coils
  double K = 0, n = 0;                    // the semi-inductance, ohm s^n
  double Kr = 0, Xr = 0, Ki = 0, Xi = 0;  // the eddy-current coil
  double creep = 0;                       // per decade
  double Res = 0, Lces = 0, Cmes = 0;     // the motional branch, ohm, H, F
  double BlSquared = 0;                   // (N/A)^2, from curves with masses; 0 without
  double rmsError = 0;                    // RMS of |model - measured| / |measured| over the points
  int points = 0;
  int iterations = 0;
  FitConfidence confidence;
};
