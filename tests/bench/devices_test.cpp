// The device models on their own: a loudspeaker's impedance at its landmarks, given by its
// compliance or by its moving mass.
#include "bench/devices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>

namespace bench {
namespace {

using Complex = std::complex<double>;
constexpr double kPi = std::numbers::pi;

TEST(Devices, LoudspeakerImpedanceHasItsTextbookLandmarks) {
  DeviceConfig d;  // Re 6.2, Le 0.45 mH, Fs 38, Qms 4.1, Qes 0.42
  double ws = 2 * kPi * d.Fs;
  Complex atFs = DeviceImpedance(d, ws);
  // At resonance the motional branch is its resistance alone: Re (1 + Qms / Qes).
  EXPECT_NEAR(atFs.real(), d.Re * (1 + d.Qms / d.Qes), 1e-9);
  EXPECT_NEAR(atFs.imag(), ws * d.Le, 1e-9);
  // Far above resonance the voice coil is left: Re + j w Le.
  Complex high = DeviceImpedance(d, 2 * kPi * 20000);
  EXPECT_NEAR(high.real(), d.Re, 0.05);
  EXPECT_NEAR(high.imag(), 2 * kPi * 20000 * d.Le, 0.5);
  // Giving Mms instead of Vas describes the same speaker.
  DeviceConfig byMass = d;
  byMass.Mms = DeriveSpeaker(d).Mms;
  byMass.Vas.reset();
  for (double hz : {10.0, 38.0, 200.0, 5000.0})
    EXPECT_NEAR(std::abs(DeviceImpedance(byMass, 2 * kPi * hz) - DeviceImpedance(d, 2 * kPi * hz)),
                0, 1e-9);
  // Vas = rho c^2 Sd^2 Cms with rho 1.18 and c 344.
  EXPECT_NEAR(DeriveSpeaker(d).Cms * 1.18 * 344 * 344 * d.Sd * d.Sd, 0.030, 1e-12);
}

}  // namespace
}  // namespace bench
