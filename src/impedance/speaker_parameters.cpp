#include "impedance/speaker_parameters.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "board/board_registers.h"
#include "board/sine_engine.h"
#include "dsp/complex.h"
#include "dsp/numeric.h"
#include "impedance/impedance_settings.h"
#include "machine/clock.h"
#include "machine/operator_action.h"
#include "modules/calibration/card_sweep.h"
#include "toolkit/mouse_keyboard.h"

CurvePoint* ParamCurvePtr = nullptr;
bool ImportOn = false;
void (*ImportImpedanceCurveHook)(bool& cancelled) = nullptr;
void (*SecondCurveHook)(const CurvePoint* curve) = nullptr;
bool (*SecondCurveSource)(CurvePoint* curve) = nullptr;

namespace {

using Extended = long double;

constexpr Extended kTwoPi = 6.283185307179586L;
constexpr Extended kPi = 3.141592653589793L;
constexpr float kLowestResonanceHz = 12.0f;
constexpr float kHighestResonanceHz = 3000.0f;
constexpr float kHighestPeakOhms = 3000.0f;
// The F2 search stops here: point 535 is always the curve's terminating zero.
constexpr int kLastF2Index = 534;
constexpr int kLastScanIndex = 535;

float Magnitude(const CurvePoint& p) {
  return ComplexAbs({p.Re, p.Im});
}

// Index of the last point before the first frequency of 0 or less; -1 for an empty curve.
int LastPointIndex(const CurvePoint* curve) {
  int i = 0;
  while (i < kCurvePoints && curve[i].Frequency > 0.0f) ++i;
  return i - 1;
}

// The largest magnitude that is not at the top end of what is left of the curve, so a curve
// still rising at its end (the voice coil's inductance) finds the peak inside it. Equal maxima:
// the later wins. -1 when the curve has nothing left.
int FindResonance(const CurvePoint* curve, int lastIndex) {
  while (true) {
    int best = 0;
    float bestMagnitude = Magnitude(curve[0]);
    for (int i = 1; i <= lastIndex; ++i) {
      const float m = Magnitude(curve[i]);
      if (m >= bestMagnitude) {
        best = i;
        bestMagnitude = m;
      }
    }
    if (best != lastIndex) return best;
    if (--lastIndex == 0) return -1;
  }
}

struct FitWindow {
  int fitStart, fitEnd, index20Fs;
};

// One forward scan: the fit covers F1 / 3 to 3 F2, the inductance estimate sits at 20 Fs.
FitWindow FindFitWindow(const CurvePoint* curve, float f1, float f2, float fs) {
  FitWindow w{};
  int i = 0;
  while (i < kLastScanIndex && curve[i].Frequency < f1 / 3.0f) ++i;
  w.fitStart = i;
  while (i < kLastScanIndex && curve[i].Frequency < 3.0f * f2 && curve[i].Frequency != 0.0f) ++i;
  w.fitEnd = i - 1;
  while (i < kLastScanIndex && curve[i].Frequency < 20.0f * fs && curve[i].Frequency != 0.0f) ++i;
  w.index20Fs = i - 1;
  return w;
}

struct Circuit {
  Extended R, C, L;
};

// Sum of squared magnitude errors of Re + jwLe + (R || C || L) against the measured curve over
// [first, last); the model is written into `model` as it goes.
Extended ModelError(const CurvePoint* curve, CurvePoint* model, int first, int last,
                    const Circuit& c, Extended re, Extended le) {
  Extended error = 0.0L;
  for (int m = first; m < last; ++m) {
    const Extended w = kTwoPi * curve[m].Frequency;
    const ComplexValue admittance = {static_cast<float>(1.0L / c.R),
                                     static_cast<float>(w * c.C - 1.0L / (w * c.L))};
    const ComplexValue motional = ComplexDiv({1.0f, 0.0f}, admittance);
    model[m].Re = static_cast<float>(re + motional.re);
    model[m].Im = static_cast<float>(w * le + motional.im);
    const Extended diff = static_cast<Extended>(Magnitude(curve[m])) - Magnitude(model[m]);
    error += diff * diff;
  }
  return error;
}

// The grid around the bandwidth estimate: N + 1 values of each element from a corner p below it
// upwards in steps of 2 p / N, p being three times the curve's relative step at the resonance.
Circuit GridFit(const CurvePoint* curve, CurvePoint* model, int resIndex, const FitWindow& w,
                const Circuit& start, Extended re, Extended le) {
  const Extended d =
      3.0L * (100.0L - 100.0L * curve[resIndex].Frequency / curve[resIndex + 1].Frequency);
  const int n = static_cast<int>(std::trunc(d)) + 1;
  const Extended p = d / 100.0L;
  const Circuit corner = {start.R - p * start.R, start.C - p * start.C, start.L - p * start.L};
  const Circuit step = {2.0L * (start.R - corner.R) / n, 2.0L * (start.C - corner.C) / n,
                        2.0L * (start.L - corner.L) / n};
  Extended bestError = 1e12L;
  Circuit best = start;
  Circuit c = corner;
  for (int i = 0; i <= n; ++i) {
    // A coarse grid (N = 62 for a third-octave curve) runs for a while: keep the window alive.
    machine::TheClock().Sync();
    c.R += step.R;
    c.C = corner.C;
    for (int j = 0; j <= n; ++j) {
      c.C += step.C;
      c.L = corner.L;
      for (int k = 0; k <= n; ++k) {
        c.L += step.L;
        const Extended error = ModelError(curve, model, w.fitStart, w.fitEnd, c, re, le);
        if (error < bestError) {
          bestError = error;
          best = c;
        }
      }
    }
  }
  return best;
}

// The inductance that explains the magnitude just below `limitHz` beside Re. Starts scanning at
// `i` and leaves it at the first point at or above the limit. Returns `field` unchanged when the
// magnitude is not above Re or no point lies below the limit (a curve that starts above it). The
// value goes in and out by copy because the record is packed and its fields may be misaligned.
float InductanceBelow(const CurvePoint* curve, int& i, float limitHz, Extended re, float field) {
  while (i < kLastScanIndex && curve[i].Frequency < limitHz) ++i;
  if (i == 0) return field;
  const Extended z = Magnitude(curve[i - 1]);
  if (z > re) return static_cast<float>(std::sqrt(z * z - re * re) / (kTwoPi * limitHz));
  return field;
}

// The steps of the evaluation up to the bandwidth estimates; false where it fails.
bool EstimateFromBandwidth(const CurvePoint* curve, int& resIndex, int& f2Index) {
  const int lastIndex = LastPointIndex(curve);
  if (lastIndex <= 0) return false;
  resIndex = FindResonance(curve, lastIndex);
  if (resIndex < 0) return false;
  const float fs = curve[resIndex].Frequency;
  if (fs < kLowestResonanceHz || fs > kHighestResonanceHz) return false;
  Speaker.Fs = fs;
  Speaker.Zm = Magnitude(curve[resIndex]);
  Speaker.Z3dB = static_cast<float>(std::sqrt(static_cast<Extended>(Speaker.Zm) * Speaker.Re));
  f2Index = resIndex;
  while (f2Index < kLastF2Index && Magnitude(curve[f2Index]) > Speaker.Z3dB) ++f2Index;
  if (Speaker.Zm > kHighestPeakOhms || curve[f2Index].Frequency < Speaker.Fs) return false;
  // A peak not above Re has no bandwidth: the search stopped on the peak itself.
  if (f2Index == resIndex) return false;
  Speaker.F2 = curve[f2Index].Frequency;
  Speaker.F1 = static_cast<float>(static_cast<Extended>(Speaker.Fs) * Speaker.Fs / Speaker.F2);
  const Extended k = static_cast<Extended>(Speaker.Fs) / (Speaker.F2 - Speaker.F1);
  const Extended zm = Speaker.Zm, re = Speaker.Re;
  Speaker.Qms = static_cast<float>(k * std::sqrt(zm / re));
  Speaker.Qes = static_cast<float>(k * Speaker.Z3dB / (zm - re));
  Speaker.Qts = static_cast<float>(k * std::sqrt(re / zm));
  return true;
}

void EvaluateWithPointer(const CurvePoint* curve, bool& failed) {
  failed = true;
  int resIndex = 0, f2Index = 0;
  if (!EstimateFromBandwidth(curve, resIndex, f2Index)) return;
  failed = false;
  const Extended re = Speaker.Re;
  // The motional impedance as a parallel R-L-C.
  Circuit start;
  start.R = static_cast<Extended>(Speaker.Zm) - re;
  start.C = Speaker.Qms / (kTwoPi * Speaker.Fs * start.R);
  start.L = 1.0L / ((kTwoPi * Speaker.Fs) * (kTwoPi * Speaker.Fs) * start.C);
  const float highestHz = curve[LastPointIndex(curve)].Frequency;
  const FitWindow window = FindFitWindow(curve, Speaker.F1, Speaker.F2, Speaker.Fs);
  Extended le = 0.0L;
  const float fH = curve[window.index20Fs].Frequency;
  const Extended zH = Magnitude(curve[window.index20Fs]);
  if (fH <= highestHz && zH >= re) le = std::sqrt(zH * zH - re * re) / (kTwoPi * fH);

  // The model curves go into a copy of the curve, allocated once for the whole fit.
  std::vector<CurvePoint> model(curve, curve + kCurvePoints);
  const Circuit best = GridFit(curve, model.data(), resIndex, window, start, re, le);
  const Extended q = std::sqrt(best.C / best.L);
  Speaker.Fs = static_cast<float>(1.0L / (kTwoPi * std::sqrt(best.C * best.L)));
  Speaker.Zm = static_cast<float>(best.R + re);
  Speaker.Qms = static_cast<float>(best.R * q);
  Speaker.Qes = static_cast<float>(re * q);
  Speaker.Qts = static_cast<float>(1.0L / (1.0L / Speaker.Qms + 1.0L / Speaker.Qes));

  int i = 0;
  Speaker.L1K = InductanceBelow(curve, i, 1000.0f, re, Speaker.L1K);
  Speaker.L10K = InductanceBelow(curve, i, 10000.0f, re, Speaker.L10K);
}

// What both second-measurement methods derive once Cms (mm/N) and Sd are known.
void MotorFromCompliance() {
  const Extended fs = Speaker.Fs, cms = Speaker.Cms;
  Speaker.Mms = static_cast<float>(1000000.0L / (4.0L * kPi * kPi * fs * fs * cms));
  const Extended mms = Speaker.Mms, re = Speaker.Re;
  const Extended reOverQes = re / Speaker.Qes;
  Speaker.Bl = static_cast<float>(std::pow(reOverQes * reOverQes * mms / cms, 0.25L));
  Speaker.Rms = static_cast<float>(kTwoPi * fs * mms / (1000.0L * Speaker.Qms));
  Speaker.dBSpl = static_cast<float>(
      8.6859L * std::log(3339.4L * Speaker.Bl * Speaker.Sd / (kTwoPi * re * mms) / 2e-5L));
}

float ConeArea(float diameterMm) {
  const Extended d = diameterMm / 1000.0L;
  return static_cast<float>(d * d * kPi / 4.0L);
}

// Saves the curve and the record, takes the second curve, evaluates it and brings both back.
// Returns the second resonance, or 0 when the second evaluation failed (failed set) or nothing
// was measured (failed clear).
float SecondResonance(machine::OperatorActionKind action, float value, bool offerImport,
                      bool& failed) {
  failed = false;
  ForgetSweepReports();
  std::vector<CurvePoint> savedCurve(ParamCurvePtr, ParamCurvePtr + kCurvePoints);
  const SpeakerRecord savedRecord = Speaker;
  if (SecondCurveSource != nullptr) {
    if (!SecondCurveSource(ParamCurvePtr)) {
      failed = true;
      return 0.0f;
    }
  } else if (offerImport && ImportOn) {
    bool cancelled = true;
    if (ImportImpedanceCurveHook) ImportImpedanceCurveHook(cancelled);
    if (cancelled) {
      failed = true;
      return 0.0f;
    }
  } else {
    if (NoBoard) return 0.0f;
    // The operator loads the cone or mounts the box for this sweep and undoes it after.
    machine::OperatorAction(action, value);
    SweepAroundResonance(ParamCurvePtr, Speaker.Fs);
    machine::OperatorAction(machine::OperatorActionKind::RestoreDevice);
  }
  // A curve cut short by a stopped sweep is no second resonance.
  failed = SweepStopReport() != nullptr;
  if (!failed) EvaluateQFactors(ParamCurvePtr, failed);
  const float second = Speaker.Fs;
  if (!failed && SecondCurveHook != nullptr) SecondCurveHook(ParamCurvePtr);
  // Also after a failure: the free-air curve and its results stay what the operator works on,
  // and the record is never left half overwritten by the second curve.
  std::memcpy(ParamCurvePtr, savedCurve.data(), sizeof(ImpedanceCurve));
  Speaker = savedRecord;
  return failed ? 0.0f : second;
}

}  // namespace

void EvaluateQFactors(const CurvePoint* curve, bool& failed) {
  toolkit::SetPointerShape(toolkit::HourglassPointer);
  EvaluateWithPointer(curve, failed);
  toolkit::SetPointerShape(toolkit::ArrowPointer);
}

void ConvertInternalMode(CurvePoint* curve) {
  for (int i = 0; i < kCurvePoints; ++i) {
    ComplexValue z = {curve[i].Re, curve[i].Im};
    RatioToImpedance(z);
    curve[i].Re = z.re;
    curve[i].Im = z.im;
    if (i + 1 < kCurvePoints && curve[i + 1].Frequency == 0.0f) break;
  }
}

namespace {

// The parameters' sweeps run in the Internal wiring: input A carries signal at every point, and
// a sound card needs its sin.cal for them.
void SweepInternal(CurvePoint* curve, float startHz, float stopHz) {
  const SweepSignalNeeded needed;
  const SineSettleScope settle(SettleCheckOf(ImpSettle));
  if (!CardAllowsSweep(true)) {
    std::memset(curve, 0, sizeof(ImpedanceCurve));
    return;
  }
  SweepSine(startHz, stopHz, Power(10.0f, 0.0125f), curve, 0, 1, 0, 2);
  ConvertInternalMode(curve);
}

}  // namespace

void SweepFreeAir(CurvePoint* curve) {
  SweepInternal(curve, 10.0f, 20000.0f);
}

void SweepAroundResonance(CurvePoint* curve, float fsHz) {
  float lo = fsHz / 5.0f, hi = fsHz * 5.0f;
  if (lo < 10.0f) lo = 10.0f;
  if (hi > 15000.0f) hi = 15000.0f;
  SweepInternal(curve, lo, hi);
}

void AddedMassMethod(bool& failed) {
  const float fsMa =
      SecondResonance(machine::OperatorActionKind::AttachMass, Speaker.AddedMass, true, failed);
  if (failed || fsMa == 0.0f) return;
  Speaker.FsMa = fsMa;
  // The mass has to pull the resonance down to 90 % or less to be read reliably.
  if (0.9f * Speaker.Fs < Speaker.FsMa) {
    failed = true;
    return;
  }
  const Extended fs2 = static_cast<Extended>(Speaker.Fs) * Speaker.Fs;
  const Extended fm2 = static_cast<Extended>(Speaker.FsMa) * Speaker.FsMa;
  Speaker.Cms = static_cast<float>((fs2 - fm2) * 1000000.0L /
                                   (4.0L * kPi * kPi * fs2 * fm2 * Speaker.AddedMass));
  Speaker.Sd = ConeArea(Speaker.Diameter);
  Speaker.Cas =
      static_cast<float>(static_cast<Extended>(Speaker.Sd) * Speaker.Sd * Speaker.Cms / 1000.0L);
  Speaker.Vas = static_cast<float>(344.0L * 344.0L * 1180.0L * Speaker.Cas);
  MotorFromCompliance();
}

void KnownVolumeMethod(bool& failed) {
  const float fsBox =
      SecondResonance(machine::OperatorActionKind::MountInBox, Speaker.BoxVolume, false, failed);
  if (failed || fsBox == 0.0f) return;
  Speaker.FsBox = fsBox;
  // The box has to raise the resonance by 10 % or more.
  if (1.1f * Speaker.Fs > Speaker.FsBox) {
    failed = true;
    return;
  }
  const Extended ratio = static_cast<Extended>(Speaker.FsBox) / Speaker.Fs;
  Speaker.Vas = static_cast<float>(Speaker.BoxVolume * (ratio * ratio - 1.0L));
  Speaker.Cas = static_cast<float>(Speaker.Vas / 139636480.0L);
  Speaker.Sd = ConeArea(Speaker.Diameter);
  Speaker.Cms =
      static_cast<float>(Speaker.Cas * 1000.0L / (static_cast<Extended>(Speaker.Sd) * Speaker.Sd));
  MotorFromCompliance();
}
