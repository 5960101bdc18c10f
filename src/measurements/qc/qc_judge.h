#pragma once
// Judging one unit against its job: the measured curve between the limits the tolerance table
// puts around the reference curve, and Fs and Qts inside their windows. The verdict keeps the
// worst margin and where it lies, so that a failed unit says why and a passed one how close.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "board/curve_point.h"
#include "measurements/qc/qc_job.h"

// The limits at frequency hz of a point whose reference magnitude is refMag: false outside the
// table, where the unit is not judged.
bool QcLimitsAt(const QcJob& job, float hz, float refMag, float& upper, float& lower);
// The reference magnitude at hz, interpolated on a logarithmic frequency axis.
float ReferenceMagnitudeAt(const QcJob& job, float hz);

struct QcUnitResult {
  uint32_t counter = 0;  // set by the line
  bool pass = false;
  bool resonanceFound = false;
  float fs = 0, qts = 0, re = 0;
  float worstMargin = 0;   // percent of the limit; negative: outside
  std::string worstWhere;  // "Z upper 123.4 Hz", "Fs lower", "Qts upper", "resonance"
  std::string savedAs;     // the curve file, when the line saved it
  // The files of this unit that the disk refused (curve, text, log), for the operator.
  std::vector<std::string> notWritten;
  bool recorded = false;  // every record of the unit was written: the line counts it
  std::string problem;    // what the results database said when it refused the unit
  std::string serial;     // typed, scanned, or the counter
  // The values of further tests, unset while the line does not run them: THD and rub and buzz
  // come from the distortion measurement (QcLine::furtherTests), polarity from a polarity check.
  std::optional<float> thd, rubBuzz, polarity;
};

// The rub-and-buzz figures of a unit against the job's limits: rubBuzz holds the worst H10 and up
// in percent of the fundamental and thd the worst THD; each limit's margin (percent of the limit)
// takes the unit's worst margin and its place ("rub and buzz 40.3 Hz", "crest 40.3 Hz") when it is
// worse. A check that measured no point fails the unit ("rub and buzz").
struct QcRubBuzzFigures {
  float percent = 0.0f, atHz = 0.0f, crest = 0.0f, crestAtHz = 0.0f;
  int points = 0;
  float thdPercent = 0.0f;  // the check's worst THD, kept in thd without a limit
};
void JudgeRubBuzz(const QcRubBuzzTest& test, const QcRubBuzzFigures& figures, QcUnitResult& r);

// Judges a measured curve against the job: curve limits, the parameters from EvaluateQFactors
// (with Re = IMPREDC), and the Fs and Qts windows. Leaves Fs and Qts in `Speaker`.
QcUnitResult JudgeUnit(const QcJob& job, const CurvePoint* curve);
