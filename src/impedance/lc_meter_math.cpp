#include "impedance/lc_meter_math.h"

#include <cmath>
#include <cstdio>

#include "board/board_registers.h"
#include "board/sine_engine.h"

namespace {

using Extended = long double;
const Extended kThirdOctave = std::pow(10.0L, 0.1L);

bool StrictlyInside(float hz) {
  return hz > kLcLowestHz && hz < kLcHighestHz;
}

float Up(float hz) {
  return static_cast<float>(hz * kThirdOctave);
}
float Down(float hz) {
  return static_cast<float>(hz / kThirdOctave);
}

}  // namespace

float LcStepFactor() {
  return static_cast<float>(kThirdOctave);
}

LcRangeStep NextLcStep(uint8_t mode, float ratio, float hz) {
  LcRangeStep step = {hz, false, false};
  const bool inductance = mode == kMeterInductance;
  // Too much of the generator across the part: its impedance is too high for this frequency, so
  // a coil wants a lower one and a capacitor a higher one; too little, the other way round.
  if (ratio > kLcRatioHigh) {
    step.nextHz = inductance ? Down(hz) : Up(hz);
    step.showAutorange = StrictlyInside(step.nextHz);
  }
  if (ratio < kLcRatioLow) {
    step.nextHz = inductance ? Up(hz) : Down(hz);
    step.showAutorange = StrictlyInside(step.nextHz);
  }
  const bool outside = ratio < kLcRatioLow || ratio > kLcRatioHigh;
  step.again = outside && step.nextHz >= kLcLowestHz && step.nextHz <= kLcHighestHz;
  return step;
}

float SimulatedLcRatio(uint8_t mode, float hz) {
  return mode == kMeterInductance ? static_cast<float>(0.0001L * hz)
                                  : static_cast<float>(5000.0L / hz);
}

LcRanging RangeLcMeter(uint8_t mode, const std::function<float(float hz)>& measure,
                       const std::function<bool()>& pending, const std::function<void()>& autorange,
                       float startHz) {
  LcRanging r = {startHz, startHz, 0.0f, false};
  float hz = startHz;
  while (!pending()) {
    r.measuredHz = hz;
    r.ratio = measure(hz);
    r.measured = true;
    const LcRangeStep step = NextLcStep(mode, r.ratio, hz);
    if (step.showAutorange) autorange();
    hz = step.nextHz;
    if (!step.again) break;
  }
  r.testHz = hz < kLcLowestHz ? kLcLowestHz : hz > kLcHighestHz ? kLcHighestHz : hz;
  return r;
}

ComplexValue SimulatedLcImpedance(uint8_t mode) {
  return {0.0f, mode == kMeterInductance ? kSimulatedLcOhms : -kSimulatedLcOhms};
}

uint8_t LcShowFor(float ratio) {
  return ratio < kLcRatioUnder || ratio > kLcRatioOver ? kShowOutrange : kShowValue;
}

LcUnit LcUnitFor(uint8_t mode, double value) {
  // Each unit a thousandth of the one before; the last is taken whatever the figure.
  static constexpr LcUnit kInductance[] = {{1e3, "mH", "mH"},
                                           {1e6,
                                            "\xE6"
                                            "H",
                                            "uH"},
                                           {1e9, "nH", "nH"}};
  static constexpr LcUnit kCapacitance[] = {{1e6,
                                             "\xE6"
                                             "F",
                                             "uF"},
                                            {1e9, "nF", "nF"},
                                            {1e12, "pF", "pF"}};
  const LcUnit* units = mode == kMeterInductance ? kInductance : kCapacitance;
  const double magnitude = std::fabs(value);
  int i = 0;
  // Below 0.0995 the three decimals would show less than "0.100".
  while (i < 2 && magnitude > 0.0 && magnitude * units[i].perSi < 0.0995) ++i;
  return units[i];
}

void FormatLcValue(uint8_t mode, float value, char* text, const char** unit) {
  const LcUnit u = LcUnitFor(mode, value);
  const Extended shown = value * static_cast<Extended>(u.perSi);
  std::snprintf(text, 24, "%3.3f", static_cast<double>(shown));
  *unit = u.screen;
}

LcComponent AnalyseLc(uint8_t mode, ComplexValue ohms, double hz) {
  const double w = 2.0 * 3.141592653589793 * hz;
  const double r = ohms.re, x = ohms.im;
  LcComponent c{};
  c.seriesOhms = r;
  if (mode == kMeterInductance) {
    c.value = x / w;
    c.qualityOrLoss = r != 0.0 ? x / r : INFINITY;
  } else {
    // A capacitor's reactance is negative: C = -1 / (w X); its loss is R / |X|.
    c.value = x != 0.0 ? -1.0 / (w * x) : INFINITY;
    c.qualityOrLoss = x != 0.0 ? -r / x : INFINITY;
  }
  return c;
}

float MeasureLcRatio(float hz) {
  SweepFrequency = hz;
  MeasureSinePoint(0, 0, 1, 0);
  if (SineServices.stepAnalyse) SineServices.stepAnalyse();
  // The reading is a voltage ratio only once the input range's gain is taken out, as the sweep
  // does for each of its points; otherwise lev.cal's gain of the range goes into the value.
  float g = SweepRangeGain(InputRange, false);
  if (!(g > 0.0f)) g = 1.0f;
  SineResult.re /= g;
  SineResult.im /= g;
  return ComplexAbs(SineResult);
}

float LcImpedanceOhms(ComplexValue* complexOhms) {
  ComplexValue z = SineResult;
  RatioToImpedance(z);
  if (complexOhms) *complexOhms = z;
  return ComplexAbs(z) + 1.0e-16f;
}
