#pragma once
// A load whose every change of signal leaves a transient behind, for the board's tests that
// compare two ways of getting through one.
#include <complex>
#include <numbers>

#include "partial_fraction_load.h"

namespace hardware::testing {

// A resonance on channel A (a pair of poles at 400 Hz, Q about 5) and a first-order low-pass on
// B, so that every change of signal leaves a transient behind.
class ResonantLoad : public PartialFractionLoad {
 public:
  ResonantLoad() {
    const std::complex<double> pole(-250.0, 2 * std::numbers::pi * 400.0);
    a_.direct = 0.5;
    a_.poles = {pole, std::conj(pole)};
    a_.residues = {std::complex<double>(120.0, -40.0), std::complex<double>(120.0, 40.0)};
    b_.direct = 0.0;
    b_.poles = {std::complex<double>(-3000.0, 0.0)};
    b_.residues = {std::complex<double>(3000.0, 0.0)};
  }
};

}  // namespace hardware::testing
