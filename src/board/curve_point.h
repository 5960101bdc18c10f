#pragma once
// One measured point of a response curve, and the fixed-size curve the sweep fills. The first
// point with frequency 0 ends the data.
#include "dsp/complex.h"

struct CurvePoint {
  float Re;
  float Im;
  float Frequency;  // Hz
};
static_assert(sizeof(CurvePoint) == 12);

constexpr int kCurvePoints = 536;
using ImpedanceCurve = CurvePoint[kCurvePoints];
static_assert(sizeof(ImpedanceCurve) == 6432);
