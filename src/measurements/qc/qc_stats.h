#pragma once
// The line's statistics over the units of its results database: for each measured value n, the
// mean, the standard deviation (of the sample, n - 1), min, max and the process capability Cpk
// against the job's limits; the yield; a histogram and the run of the last units for the
// pictures.
#include <cstdint>
#include <string>
#include <vector>

#include "measurements/qc/qc_job.h"
#include "measurements/qc/qc_results.h"

struct QcValueStats {
  std::string name;  // "fs_hz", "qts", "re_ohm", "worst_margin_pct", "polarity"
  int n = 0;
  double mean = 0, sd = 0, min = 0, max = 0;
  // min(USL - mean, mean - LSL) / (3 sd) over the limits the job has; NaN without a limit or a
  // spread.
  double cpk = 0;
  double lower = 0, upper = 0;  // the job's limits, NaN where it has none
};

struct QcStats {
  int units = 0, passed = 0;
  double yieldPercent = 0;
  std::vector<QcValueStats> values;
};

// Fs and Qts of a unit whose sweep showed no resonance are no figures: they stay out.
bool QcResonanceFound(const QcUnitRecord& u);
QcStats ComputeQcStats(const QcJob& job, const std::vector<QcUnitRecord>& units);
// One value's figures from its samples and limits (NaN for a limit not given).
QcValueStats ValueStats(const std::string& name, const std::vector<double>& samples, double lower,
                        double upper);
// How many of `samples` fall into each of `bins` equal bins from lo to hi (the ends go into the
// first and last).
std::vector<int> Histogram(const std::vector<double>& samples, double lo, double hi, int bins);
// The text table of qc-stats, and the yield line.
std::string QcStatsText(const QcStats& stats);
