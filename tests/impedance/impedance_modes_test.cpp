/*
 * Checks the impedance formulas on numbers alone, with no sweep behind them. Voltages or ratios
 * are worked out in double precision from a chosen device and reference, narrowed to float, and
 * must convert back to that device. The curve conversions work in place, so their tests also look
 * at what lies at and past the terminator.
 */
#include "impedance/impedance_modes.h"

#include <gtest/gtest.h>

#include <complex>

#include "dsp/numeric.h"

namespace {

using Z = std::complex<double>;

ComplexValue ToValue(Z z) {
  return {static_cast<float>(z.real()), static_cast<float>(z.imag())};
}

// Each mode's formula against the circuit it is meant for: voltages made from a known device
// and reference must give the device back.
TEST(ImpedanceModes, TwoChannelFormulasInvertTheirCircuits) {
  const Z devices[] = {{8.0, 0.0}, {6.2, 40.0}, {3.0, -120.0}, {1000.0, 5.0}, {0.5, 0.01}};
  for (double reference : {10.0, 1000.0}) {
    for (Z device : devices) {
      const Z current = 1.0 / (reference + device);  // 1 V across the series
      const Z a = current * (reference + device);
      // Constant I: B across the device. Constant V: B across the reference.
      const Z vDevice = current * device, vReference = current * reference;
      const ComplexValue r = {static_cast<float>(reference), 0.0f};
      const ComplexValue zi = ConstantCurrentImpedance(ToValue(a), ToValue(vDevice), r);
      const ComplexValue zv = ConstantVoltageImpedance(ToValue(a), ToValue(vReference), r);
      // This equals 1e-4 x (|device| + reference). A small device beside a large reference leaves
      // little voltage to tell the two apart, so float rounding counts for more: 0.5 ohm against
      // 1000 ohm may be off by 0.1 ohm.
      const double tolerance = 1e-4 * std::abs(device) * (1.0 + reference / std::abs(device));
      EXPECT_NEAR(zi.re, device.real(), tolerance) << reference << " " << device;
      EXPECT_NEAR(zi.im, device.imag(), tolerance) << reference << " " << device;
      EXPECT_NEAR(zv.re, device.real(), tolerance) << reference << " " << device;
      EXPECT_NEAR(zv.im, device.imag(), tolerance) << reference << " " << device;
    }
  }
}

TEST(ImpedanceModes, CurveConversionStopsAtTheTerminatorAndKeepsFrequencies) {
  static ImpedanceCurve curve, b;
  const Z device(6.0, 2.0);
  // The device's share of the voltage behind 100.1 ohm; 100.1 x h / (1 - h) gives 6 + 2i back.
  const Z h = device / (device + 100.1);
  curve[0] = {static_cast<float>(h.real()), static_cast<float>(h.imag()), 100.0f};
  curve[1] = {0.5f, 0.0f, 200.0f};
  curve[2] = {0.25f, 0.25f, 0.0f};  // past the end: must stay as it is
  ConvertInternalCurve(curve);
  EXPECT_NEAR(curve[0].Re, 6.0, 1e-4);
  EXPECT_NEAR(curve[0].Im, 2.0, 1e-4);
  EXPECT_NEAR(curve[1].Re, 100.1, 1e-3);
  EXPECT_EQ(curve[1].Frequency, 200.0f);
  EXPECT_EQ(curve[2].Re, 0.25f);

  curve[0] = {1.0f, 0.0f, 50.0f};
  b[0] = {0.5f, 0.0f, 50.0f};
  curve[1] = {1.0f, 0.0f, 0.0f};
  b[1] = {0.0f, 0.0f, 0.0f};
  // B / A is 0.5, so 8 x 0.5 / (1 - 0.5) gives 8 ohm, written over the first curve.
  ConvertTwoChannelCurve(curve, b, kImpedanceConstantCurrent, 8.0f);
  EXPECT_NEAR(curve[0].Re, 8.0, 1e-5);
  EXPECT_EQ(curve[0].Frequency, 50.0f);
  EXPECT_EQ(curve[1].Re, 1.0f) << "terminator untouched";
}

TEST(ImpedanceModes, ResolutionRatiosArePowersOfTen) {
  // Each exponent is half the one before, from 10 points a decade to 160.
  const float exponents[] = {0.1f, 0.05f, 0.025f, 0.0125f, 0.00625f};
  for (uint8_t r = 0; r < 5; ++r)
    EXPECT_FLOAT_EQ(ResolutionStepRatio(r), Power(10.0f, exponents[r]));
  EXPECT_NEAR(ResolutionStepRatio(0), 1.2589, 1e-4);
}

}  // namespace
