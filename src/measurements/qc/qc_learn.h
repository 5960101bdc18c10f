#pragma once
// Limits learnt from golden units: the line measures N units the operator knows to be good and
// writes the job's reference curve (their average), its tolerance table (ABSOLUTE, the mean
// magnitude +- k standard deviations at every frequency of the sweep) and its Fs and Qts windows
// (mean +- k standard deviations), so that the job judges the next units against what good
// units measure.
#include <string>
#include <vector>

#include "board/curve_point.h"
#include "impedance/impedance_graph.h"
#include "measurements/qc/qc_job.h"

// What the golden units measured so far.
struct QcLearning {
  int units = 0;
  std::vector<float> hz;
  std::vector<double> sumRe, sumIm, sumMag, sumMagSquares;
  std::vector<double> fs, qts;
};

// One golden unit's curve, with its Fs and Qts; false when its points are not on the grid of
// the units before it.
bool AddGoldenUnit(QcLearning& learning, const CurvePoint* curve, double fs, double qts);

struct QcLearned {
  ImpedanceCurve reference = {};
  std::vector<ToleranceRow> tolerances;
  float fsLower = 0, fsUpper = 0, qLower = 0, qUpper = 0;
};
// The limits at k standard deviations (of the sample) around the golden units' mean; at least
// two units are wanted.
QcLearned FinishLearning(const QcLearning& learning, double k);

// The tolerance file's text.
std::string ToleranceFileText(const std::vector<ToleranceRow>& rows, int units, double k);
// The job's text with the four window keywords set to the learnt values: a keyword's line is
// replaced where it stands (its comment kept), a missing one is added at the end.
std::string JobTextWithWindows(const std::string& jobText, const QcLearned& learned);

// The learn mode on the line: N units from the bench, swept as the job sweeps them; writes the
// job's reference curve, its tolerance table and its windows. "" when done, else what stopped
// it (a unit without resonance, a used-up batch, a file the disk refused).
std::string LearnQcJob(const QcJob& job, int units, double k, CurvePoint* curve);
