#pragma once
// Impedance curves for the parameter tests: a loudspeaker's equivalent circuit sampled on the
// sweep's own grid, and hand-made curves of given magnitudes.
#include <cmath>
#include <complex>
#include <cstring>
#include <initializer_list>
#include <numbers>
#include <utility>

#include "board/curve_point.h"
#include "dsp/numeric.h"

namespace speaker_test {

struct Driver {
  double Re = 6.0, Le = 0.0, Fs = 40.0, Qms = 4.0, Qes = 0.4;
  // Motional branch Res || Lces || Cmes from the Q factors.
  std::complex<double> Impedance(double hz) const {
    const double w = 2 * std::numbers::pi * hz, ws = 2 * std::numbers::pi * Fs;
    const double res = Re * Qms / Qes, cmes = Qes / (ws * Re), lces = 1.0 / (ws * ws * cmes);
    const std::complex<double> jw(0, w);
    return Re + jw * Le + 1.0 / (1.0 / res + 1.0 / (jw * lces) + jw * cmes);
  }
  double Qts() const { return Qms * Qes / (Qms + Qes); }
};

// The sweep's grid: from 10 Hz in steps of 10^0.0125 held as a float, up to stopHz.
template <typename Z>
void FillOnGrid(CurvePoint* curve, double startHz, double stopHz, Z impedance) {
  std::memset(curve, 0, sizeof(ImpedanceCurve));
  const float ratio = Power(10.0f, 0.0125f);
  float f = 10.0f;
  while (f * ratio <= startHz) f *= ratio;
  for (int i = 0; i < kCurvePoints - 1 && f < stopHz * ratio && f <= 20000.0f; ++i, f *= ratio) {
    const std::complex<double> z = impedance(f);
    curve[i] = {static_cast<float>(z.real()), static_cast<float>(z.imag()), f};
  }
}

inline void FillDriver(CurvePoint* curve, const Driver& d, double startHz = 10.0,
                       double stopHz = 20000.0) {
  FillOnGrid(curve, startHz, stopHz, [&d](double hz) { return d.Impedance(hz); });
}

// Points of (frequency, magnitude) as real impedances, then the terminating zero.
inline void FillPoints(CurvePoint* curve, std::initializer_list<std::pair<float, float>> points) {
  std::memset(curve, 0, sizeof(ImpedanceCurve));
  int i = 0;
  for (const auto& [hz, ohms] : points) curve[i++] = {ohms, 0.0f, hz};
}

inline int PointCount(const CurvePoint* curve) {
  int n = 0;
  while (n < kCurvePoints && curve[n].Frequency != 0.0f) ++n;
  return n;
}

}  // namespace speaker_test
