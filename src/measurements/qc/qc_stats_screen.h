#pragma once
// The line's statistics screen: the figures of every value of the job's units in its results
// database (n, mean, standard deviation, min, max, Cpk), the yield, a histogram of Fs between
// its window and the run of the last units' worst margins. Alt+P prints them on a page of their
// own; Space or Esc come back.
#include <vector>

#include "measurements/qc/qc_job.h"
#include "measurements/qc/qc_results.h"

void ShowQcStatistics(const QcJob& job, const std::vector<QcUnitRecord>& units);
