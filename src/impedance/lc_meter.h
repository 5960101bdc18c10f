#pragma once
// The small "LCMeter" window: a coil or a capacitor connected as for an impedance measurement
// in the internal wiring, read continuously at one sine frequency that third-octave ranging
// moves until the reading is comfortable; the value in mH or uF with its test frequency, and
// beside it the coil's series resistance and Q or the capacitor's series resistance and loss.
#include <cstdint>

#include "impedance/lc_meter_math.h"
#include "toolkit/records.h"

extern uint8_t MeterMode;  // LcMeterMode: inductance, capacitance, idle
extern uint8_t MeterShow;  // LcMeterShow: "AUTORANGE", a value, "OUTRANGE"
extern float Ratio;
extern char ValueText[24];
extern const char* UnitText;
// Beside the value: "Rs" and Q of a coil, "ESR" and tan(delta) of a capacitor; empty without a
// board (the simulated part has no losses to show).
extern char LossText[48];
extern float MeterTestHz;  // the frequency shown

extern toolkit::WindowRecord LcMeterWindow;

// What one ranging run reads, as the window shows it and the batch tool prints it.
struct LcMeterReading {
  LcRanging ranging;
  float ohms;     // |Z| (50 ohms for the simulated part)
  float value;    // H or F: the series value from the reactance, parts.value
  uint8_t show;   // kShowValue or kShowOutrange
  bool hasParts;  // false for the simulated part, which has no losses to show
  LcComponent parts;
};
LcMeterReading TakeLcReading(uint8_t mode, const LcRanging& ranging);
// The ratio at hz: the simulated part's (after its wait) without a board, else the board's.
float MeasureMeterRatio(uint8_t mode, float hz);

void RunLcMeter();
// One measuring pass; returns once an input event waits (at once while idle).
void MeasureLc();
void ShowMeterReading();
