#include "impedance/impedance_modes.h"

#include <cstring>
#include <vector>

#include "board/board_registers.h"
#include "board/sine_engine.h"
#include "dsp/numeric.h"
#include "impedance/impedance_settings.h"
#include "modules/calibration/card_sweep.h"

namespace {

ComplexValue ValueOf(const CurvePoint& p) {
  return {p.Re, p.Im};
}

void Store(CurvePoint& p, ComplexValue z) {
  p.Re = z.re;
  p.Im = z.im;
}

}  // namespace

// With A = 3, V = 2 and R = 1000 the current is 0.001, so the device is 2 / 0.001 = 2000 ohms.
ComplexValue ConstantCurrentImpedance(ComplexValue a, ComplexValue v, ComplexValue r) {
  // The reference carries the device current: (A - V) / R.
  return ComplexDiv(v, ComplexDiv(ComplexSub(a, v), r));
}

// With A = 3, V = 1 and R = 1000 the current is 0.001 and the device voltage 2, again 2000 ohms.
ComplexValue ConstantVoltageImpedance(ComplexValue a, ComplexValue v, ComplexValue r) {
  // Here channel B is across the reference, so V / R is the current and A - V the device.
  return ComplexDiv(ComplexSub(a, v), ComplexDiv(v, r));
}

// Works in place up to the terminating zero frequency, so it must run once per sweep: a second
// pass would treat ohms as ratios.
void ConvertInternalCurve(CurvePoint* curve) {
  for (int i = 0; i < kCurvePoints && curve[i].Frequency != 0.0f; ++i) {
    ComplexValue z = ValueOf(curve[i]);
    RatioToImpedance(z);
    Store(curve[i], z);
  }
}

// Points are paired by index and channel B's own frequency is not checked, so both sweeps must use
// the same start, stop and ratio. A mode other than constant voltage is computed as constant
// current.
void ConvertTwoChannelCurve(CurvePoint* curve, const CurvePoint* channelB, uint8_t mode,
                            float referenceOhms) {
  const ComplexValue r = {referenceOhms, 0.0f};
  for (int i = 0; i < kCurvePoints && curve[i].Frequency != 0.0f; ++i) {
    const ComplexValue a = ValueOf(curve[i]);
    const ComplexValue v = ValueOf(channelB[i]);
    Store(curve[i], mode == kImpedanceConstantVoltage ? ConstantVoltageImpedance(a, v, r)
                                                      : ConstantCurrentImpedance(a, v, r));
  }
}

ImpedanceSweepWatch ImpedanceWatch;

namespace {

// The sweep in progress, for the step hook.
struct SweepInProgress {
  uint8_t mode = kImpedanceInternal;
  int pass = 0;
  const CurvePoint* channelA = nullptr;
  float referenceOhms = 1000.0f;
};
SweepInProgress Current;

void WatchStep(const CurvePoint* points, int index, bool measured) {
  if (!measured) {
    if (ImpedanceWatch.measuring) ImpedanceWatch.measuring(SweepFrequency, Current.pass);
    return;
  }
  if (ImpedanceWatch.measured == nullptr) return;
  // Channel A alone says nothing about a two-channel impedance yet.
  if (Current.mode != kImpedanceInternal && Current.pass == 0) return;
  // Converted points go into a separate curve because the raw readings are still needed for the
  // final conversion. It is not cleared between sweeps, so points above index may be left from an
  // earlier one.
  static ImpedanceCurve known;
  CurvePoint& p = known[index];
  p = Current.mode == kImpedanceInternal ? points[index] : Current.channelA[index];
  const ComplexValue v = ValueOf(points[index]);
  ComplexValue z = ValueOf(p);
  if (Current.mode == kImpedanceInternal) {
    RatioToImpedance(z);
  } else {
    const ComplexValue r = {Current.referenceOhms, 0.0f};
    z = Current.mode == kImpedanceConstantVoltage ? ConstantVoltageImpedance(z, v, r)
                                                  : ConstantCurrentImpedance(z, v, r);
  }
  Store(p, z);
  ImpedanceWatch.measured(known, index);
}

void WatchedSweep(float startHz, float stopHz, float ratio, CurvePoint* points, uint8_t channel,
                  uint8_t padded, uint8_t speed) {
  if (padded)
    SetInputRangePadded(InputRange);
  else
    SetInputRange(InputRange);
  Current.pass = channel;
  SweepStepHook = WatchStep;
  SweepSine(startHz, stopHz, ratio, points, channel, 1, padded, speed);
  // Unhooked so that sweeps started elsewhere do not report here with an outdated Current.
  SweepStepHook = nullptr;
}

}  // namespace

uint32_t ImpedanceSweepsDone = 0;

namespace {

// Copies the sweep's marks to the curve once it is measured, whichever way the sweep ends.
class UnsettledMarks {
 public:
  UnsettledMarks() = default;
  ~UnsettledMarks() {
    for (int i = 0; i < kCurvePoints; ++i) CurveUnsettled[i] = SweepPointUnsettled(i);
  }
  UnsettledMarks(const UnsettledMarks&) = delete;
  UnsettledMarks& operator=(const UnsettledMarks&) = delete;
};

}  // namespace

void SweepImpedance(CurvePoint* curve, uint8_t mode, float startHz, float stopHz, float ratio,
                    uint8_t speed, float referenceOhms) {
  const SweepSignalNeeded needed;
  const SineSettleScope settle(SettleCheckOf(ImpSettle));
  const UnsettledMarks marks;
  if (!CardAllowsSweep(mode == kImpedanceInternal)) {
    std::memset(curve, 0, sizeof(ImpedanceCurve));
    return;
  }
  Current = {mode, 0, curve, referenceOhms};
  if (mode == kImpedanceInternal) {
    OutputLevelDb = 0.0f;
    SetOutputLevel(0.0f);
    WatchedSweep(startHz, stopHz, ratio, curve, 0, 0, speed);
    ConvertInternalCurve(curve);
    ++ImpedanceSweepsDone;
    return;
  }
  std::vector<CurvePoint> channelB(kCurvePoints);
  WatchedSweep(startHz, stopHz, ratio, curve, 0, 0, speed);
  if (SweepStopReport() != nullptr) {
    // Channel A stopped short; without channel B none of its points is an impedance.
    std::memset(curve, 0, sizeof(ImpedanceCurve));
    return;
  }
  std::memset(channelB.data(), 0, sizeof(ImpedanceCurve));
  // A loud channel A (it ended above range 0) sends channel B through the padded ladder.
  const uint8_t padded = InputRange > 0 ? 1 : 0;
  WatchedSweep(startHz, stopHz, ratio, channelB.data(), 1, padded, speed);
  // Back on the ladder InputRange names for whatever measures next.
  if (padded) SetInputRange(InputRange);
  CutCurveAtSweepStop(curve);
  ConvertTwoChannelCurve(curve, channelB.data(), mode, referenceOhms);
  ++ImpedanceSweepsDone;
}
