#pragma once
// The exponential-sweep method's distortion analysis: the fundamental's and each harmonic's
// impulse cut from the deconvolved period (modules/log_sweep) and read at the points.
#include <complex>
#include <vector>

#include "measurements/distortion/distortion_analysis.h"
#include "modules/log_sweep/log_sweep.h"

// The response of one period of input A (volts) to a sweep played at peakVolts: the points at
// the given frequencies (count of them) with the fundamental's rms at input A and H2..H9 re the
// fundamental, read from each harmonic's windowed impulse at k times the point's frequency
// (kNotMeasured outside the sweep's band); THD over H2..H`harmonics`, THD+N -1.
void AnalyseLogSweep(const LogSweep& sweep, const std::vector<double>& captured, double peakVolts,
                     const float* frequencies, int count, int harmonics, DistortionPoint* points);
