/*
 * Judges a unit by turning each check into a margin in percent of its limit and keeping the
 * smallest one with its place. JudgeUnit first compares the curve with limits interpolated around
 * the reference, then looks at Fs and Qts; JudgeRubBuzz adds its figures to that same result and
 * so must run after it. EvaluateQFactors works through the shared Speaker record, whose Re is set
 * before the call and whose Fs and Qts are read after it.
 */
#include "measurements/qc/qc_judge.h"

#include <cmath>
#include <cstdio>

#include "dsp/complex.h"
#include "impedance/speaker_parameters.h"
#include "impedance/speaker_record.h"

float ReferenceMagnitudeAt(const QcJob& job, float hz) {
  const CurvePoint* r = job.reference;
  int last = 0;
  while (last + 1 < kCurvePoints && r[last + 1].Frequency > 0.0f) ++last;
  auto mag = [r](int i) { return ComplexAbs({r[i].Re, r[i].Im}); };
  if (hz <= r[0].Frequency) return mag(0);
  if (hz >= r[last].Frequency) return mag(last);
  int i = 0;
  while (r[i + 1].Frequency < hz) ++i;
  // Halfway on the logarithmic axis is the geometric mean: 200 Hz between 100 and 400 Hz gives t =
  // 0.5, so magnitudes of 8 and 12 give 10.
  const double t = std::log(hz / r[i].Frequency) / std::log(r[i + 1].Frequency / r[i].Frequency);
  return static_cast<float>(mag(i) + t * (mag(i + 1) - mag(i)));
}

bool QcLimitsAt(const QcJob& job, float hz, float refMag, float& upper, float& lower) {
  const std::vector<ToleranceRow>& t = job.tolerances;
  // The same rule as the limit curves on the graph: outside the table nothing is judged.
  if (t.size() < 2 || hz <= t.front().Frequency || hz >= t.back().Frequency) return false;
  size_t r = 0;
  while (t[r + 1].Frequency < hz) ++r;
  const double x = std::log(hz / t[r].Frequency) / std::log(t[r + 1].Frequency / t[r].Frequency);
  const double up = t[r].Upper + x * (t[r + 1].Upper - t[r].Upper);
  const double lo = t[r].Lower + x * (t[r + 1].Lower - t[r].Lower);
  // With a reference of 8 ohms, a relative row of 2 and -1 gives limits of 10 and 7.
  upper = static_cast<float>(job.absoluteLimits ? up : refMag + up);
  lower = static_cast<float>(job.absoluteLimits ? lo : refMag + lo);
  return true;
}

namespace {

void Consider(QcUnitResult& r, double margin, const std::string& where) {
  // The empty place marks the first margin; without that test the initial margin of 0 would hide
  // every positive one.
  if (r.worstWhere.empty() || margin < r.worstMargin) {
    r.worstMargin = static_cast<float>(margin);
    r.worstWhere = where;
  }
}

// Every point inside the table against its two limits.
void JudgeCurve(const QcJob& job, const CurvePoint* curve, QcUnitResult& r) {
  char where[48];
  for (int i = 0; i < kCurvePoints && curve[i].Frequency > 0.0f; ++i) {
    const float hz = curve[i].Frequency;
    float upper, lower;
    if (!QcLimitsAt(job, hz, ReferenceMagnitudeAt(job, hz), upper, lower)) continue;
    const double z = ComplexAbs({curve[i].Re, curve[i].Im});
    // Guards the division. With an upper limit of 10 ohms, 9 gives a margin of +10 and 11 gives
    // -10. Below, a lower limit of zero or less is skipped, since no magnitude can fall under it.
    if (upper > 0) {
      std::snprintf(where, sizeof where, "Z upper %.1f Hz", hz);
      Consider(r, 100.0 * (upper - z) / upper, where);
    }
    if (lower > 0) {
      std::snprintf(where, sizeof where, "Z lower %.1f Hz", hz);
      Consider(r, 100.0 * (z - lower) / lower, where);
    }
  }
}

}  // namespace

QcUnitResult JudgeUnit(const QcJob& job, const CurvePoint* curve) {
  QcUnitResult r;
  r.re = job.reDc;
  JudgeCurve(job, curve, r);
  Speaker.Re = job.reDc;
  bool failed = false;
  EvaluateQFactors(curve, failed);
  r.resonanceFound = !failed;
  if (failed) {
    Consider(r, -100.0, "resonance");
  } else {
    r.fs = Speaker.Fs;
    r.qts = Speaker.Qts;
    if (job.fsLimits) {
      Consider(r, 100.0 * (r.fs - job.fsLower) / job.fsLower, "Fs lower");
      Consider(r, 100.0 * (job.fsUpper - r.fs) / job.fsUpper, "Fs upper");
    }
    if (job.qLimits) {
      Consider(r, 100.0 * (r.qts - job.qLower) / job.qLower, "Qts lower");
      Consider(r, 100.0 * (job.qUpper - r.qts) / job.qUpper, "Qts upper");
    }
  }
  // An empty place means no limit applied, which passes as long as the resonance was found.
  r.pass = r.resonanceFound && (r.worstWhere.empty() || r.worstMargin >= 0.0f);
  return r;
}

void JudgeRubBuzz(const QcRubBuzzTest& test, const QcRubBuzzFigures& f, QcUnitResult& r) {
  if (f.points == 0) {
    Consider(r, -100.0, "rub and buzz");
    r.pass = false;
    return;
  }
  r.rubBuzz = f.percent;
  r.thd = f.thdPercent;
  char where[48];
  std::snprintf(where, sizeof where, "rub and buzz %.1f Hz", f.atHz);
  Consider(r, 100.0 * (test.upperPercent - f.percent) / test.upperPercent, where);
  // 1.0e9 is the default of crestUpper, so the crest factor is judged only when the job sets a
  // lower limit than that.
  if (test.crestUpper < 1.0e9f) {
    std::snprintf(where, sizeof where, "crest %.1f Hz", f.crestAtHz);
    Consider(r, 100.0 * (test.crestUpper - f.crest) / test.crestUpper, where);
  }
  // Can only turn a pass into a failure, never the reverse.
  r.pass = r.pass && r.worstMargin >= 0.0f;
}
