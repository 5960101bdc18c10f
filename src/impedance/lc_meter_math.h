#pragma once
// The inductance and capacitance meter's arithmetic: where its third-octave ranging goes next,
// the value it reads from an impedance magnitude, the figures of its simulated part without a
// board, and (beyond the plain reading) the coil's series resistance or the capacitor's loss from
// the complex impedance of the same measurement.
#include <cstdint>
#include <functional>

#include "dsp/complex.h"

enum LcMeterMode : uint8_t { kMeterInductance = 0, kMeterCapacitance = 1, kMeterIdle = 2 };
enum LcMeterShow : uint8_t { kShowAutorange = 0, kShowValue = 1, kShowOutrange = 2 };

// The ratio window the ranging aims for, and the limits of a trustworthy reading.
constexpr float kLcRatioLow = 0.1f;
constexpr float kLcRatioHigh = 0.2f;
constexpr float kLcRatioUnder = 0.01f;
constexpr float kLcRatioOver = 0.95f;
constexpr float kLcStartHz = 1000.0f;
constexpr float kLcLowestHz = 10.0f;
constexpr float kLcHighestHz = 20000.0f;
// Without a board the meter reads a pure reactance of this many ohms, whatever the frequency.
constexpr float kSimulatedLcOhms = 50.0f;

// 10^0.1, the third-octave step of the ranging.
float LcStepFactor();

// One ranging decision after a measured ratio at hz.
struct LcRangeStep {
  float nextHz;        // the frequency after the step (hz itself when the ratio is in the window)
  bool showAutorange;  // the display says "AUTORANGE" (the new frequency lies strictly inside)
  bool again;          // measure again at nextHz
};
LcRangeStep NextLcStep(uint8_t mode, float ratio, float hz);

// The ratio of the simulated part: 0.0001 f for an inductance, 5000 / f for a capacitance.
float SimulatedLcRatio(uint8_t mode, float hz);

// One ranging run from 1000 Hz. measure(hz) gives the ratio at hz; pending() says an input event
// waits (checked before each measurement); autorange() is told whenever the display should say
// "AUTORANGE".
struct LcRanging {
  float testHz;      // the frequency shown, clamped to 10..20000 Hz
  float measuredHz;  // the frequency of the last measurement, which the value is computed with
  float ratio;       // the last measured ratio
  bool measured;     // false: an event waited before the first measurement
};
// A run of a continuing measurement starts where the last one left the frequency (startHz).
LcRanging RangeLcMeter(uint8_t mode, const std::function<float(float hz)>& measure,
                       const std::function<bool()>& pending, const std::function<void()>& autorange,
                       float startHz = kLcStartHz);

// The simulated part's impedance: +j 50 ohms for the coil meter, -j 50 ohms for the capacitor's.
ComplexValue SimulatedLcImpedance(uint8_t mode);
// "OUTRANGE" below 0.01 or above 0.95, else the value.
uint8_t LcShowFor(float ratio);

// The unit a value is shown in: mH or uF, and a thousandth of it while the figure would stay
// below 0.1 (uH, nH; nF, pF), so its three decimals always carry digits.
struct LcUnit {
  double perSi;        // the figure is value x perSi
  const char* screen;  // as the display writes it, the micro sign of code page 437 (0xE6)
  const char* plain;   // the same in ASCII, for the batch tool
};
LcUnit LcUnitFor(uint8_t mode, double value);
// The value as the display writes it (3 decimals, at least 3 wide) into text (>= 24 bytes), and
// its unit (LcUnitFor's screen).
void FormatLcValue(uint8_t mode, float value, char* text, const char** unit);

// A reactance below this share of |Z| is lost in the board's phase error: the resistance of a
// small coil alone sets the ranging, and its reactance reads many times the truth.
constexpr double kLcLeastReactanceShare = 0.05;

// The complex impedance split into its series parts; the meter shows the value. A magnitude
// would take a lossy part's resistance for reactance: a voice coil of Q 1.8 would read 14 % high.
struct LcComponent {
  double value;          // L from the reactance (H) or C from the reactance (F)
  double seriesOhms;     // the coil's winding resistance, or the capacitor's ESR
  double qualityOrLoss;  // coil: Q = wL / R; capacitor: loss factor tan(delta) = R w C
};
LcComponent AnalyseLc(uint8_t mode, ComplexValue ohms, double hz);

// One reading on the board at hz as the meter takes it (no auto-ranging, one settling pass,
// channel A): leaves SineResult and returns its magnitude.
float MeasureLcRatio(float hz);
// The meter's impedance from the last reading: |RatioToImpedance(SineResult)| + 1e-16.
float LcImpedanceOhms(ComplexValue* complexOhms = nullptr);
