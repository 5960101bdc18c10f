#pragma once
// The arithmetic every response window and export shares, so that each shows the same number for
// the same measurement and microphone: a complex response point as dB and degrees, and the
// microphone's own response that the correction divides out.
#include <complex>

#include "dsp/complex.h"

// 10 log10(|v|^2 + 1e-16): the power floor of the program's complex arithmetic, so that a zero
// reads -160 dB.
float ResponseDb(ComplexValue v);
// ResponseDb, plus the sensitivity (dB SPL that gives 1 V) when the response is in dB SPL.
float ResponseLevelDb(ComplexValue v, bool spl, float sensitivityDb);
// Phase in degrees in [-180, 180), as ComplexPhase gives it: a negative real is -180, zero is 0.
float ResponseDegrees(ComplexValue v);

// The microphone's complex response at hz from "mic.cal" (MicCalibrationAt); 1 without a table.
std::complex<double> MicResponse(double hz);
