#pragma once
// The three ways the impedance measurement turns swept channel voltages into impedance, and the
// sweep sequence of each, so the impedance window and the batch tool run the same code.
#include <cstdint>

#include "board/curve_point.h"
#include "board/sine_engine.h"  // ResolutionStepRatio
#include "dsp/complex.h"

enum ImpedanceModeKind : uint8_t {
  kImpedanceInternal = 0,         // device behind the board's 100.1 ohm, channel A across it
  kImpedanceConstantCurrent = 1,  // channel A across reference + device, B across the device
  kImpedanceConstantVoltage = 2,  // channel A across reference + device, B across the reference
};

// Z from channel A's voltage a and channel B's voltage v with reference resistor r.
ComplexValue ConstantCurrentImpedance(ComplexValue a, ComplexValue v, ComplexValue r);
ComplexValue ConstantVoltageImpedance(ComplexValue a, ComplexValue v, ComplexValue r);

// In place, every point up to the first zero frequency.
void ConvertInternalCurve(CurvePoint* curve);
void ConvertTwoChannelCurve(CurvePoint* curve, const CurvePoint* channelB, uint8_t mode,
                            float referenceOhms);

// What a screen is told while SweepImpedance runs: the frequency about to be measured and its
// pass (0 channel A or the internal sweep, 1 channel B), and each point whose impedance became
// known (impedance[index], index rising from 0). Either may be null.
struct ImpedanceSweepWatch {
  void (*measuring)(float hz, int pass) = nullptr;
  void (*measured)(const CurvePoint* impedance, int index) = nullptr;
};
extern ImpedanceSweepWatch ImpedanceWatch;

// One "Go": the sweeps the mode needs into curve (536 points), converted to ohms. Internal mode
// forces the generator to 0 dB; the others keep the current level. speed is the settling count.
// Each sweep starts with the input on the ladder it uses at the range InputRange names, so a
// padded channel-B sweep leaves nothing behind for the next one.
void SweepImpedance(CurvePoint* curve, uint8_t mode, float startHz, float stopHz, float ratio,
                    uint8_t speed, float referenceOhms);
// The "Go"s SweepImpedance has finished since start-up (read out for the long-run test).
extern uint32_t ImpedanceSweepsDone;
