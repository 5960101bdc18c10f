#pragma once
// The production line: the sequencer tests unit after unit, unattended: the bench puts the next
// unit on, the sweep measures it, the unit is judged, one CSV row per unit goes into the log, and
// the curve is saved when the job asks. A counter numbers the units over every run of the job.
#include <cstdint>
#include <string>

#include "board/curve_point.h"
#include "measurements/qc/qc_job.h"
#include "measurements/qc/qc_judge.h"

// The line's running state: the job, the counter (which survives a restart through the counter
// file and the log), and the totals of this run.
struct QcLine {
  QcJob job;
  uint32_t counter = 0;  // of the last unit tested, over every run of the job
  int units = 0, passed = 0, failed = 0;
  QcUnitResult last;
  bool noUnitLeft = false;  // the bench answered that its batch is used up: the line stops
  // The last unit's sweep stopped early (SweepStopReport says why): the unit is neither judged
  // nor logged, and the line stops.
  bool sweepStopped = false;
};
extern QcLine TheQcLine;

constexpr const char* kQcLogName = "QCLOG.CSV";
constexpr const char* kQcCounterName = "QCCOUNT.DAT";
constexpr const char* kQcLogHeader =
    "counter,date,time,result,fs_hz,qts,re_ohm,worst_margin_pct,worst_where";

// Starts a line on the job: the counter continues from the counter file or the log's last row,
// whichever is further.
void StartQcLine(const QcJob& job);
// One unit: the bench puts the next unit on, the sweep measures it into curve, the unit is judged,
// logged (appended and closed at once) and saved as the job asks. A file the disk refused is in
// the result's notWritten, and a curve not saved leaves savedAs empty. When the bench has no unit
// left nothing is measured or logged: noUnitLeft is set and the last result comes back; so too
// when the sweep stopped early, with sweepStopped set.
QcUnitResult TestNextUnit(CurvePoint* curve);
// "the batch is used up after N units", for the station and the tool.
std::string QcNoUnitLeftText();
// "unit N is neither judged nor logged", of the unit whose sweep stopped.
std::string QcSweepStopText();
// "units N, passed P, failed F, yield Y %".
std::string QcSummary();
// The CSV row of a result, without the line end.
std::string QcLogRow(const QcUnitResult& r, const char* dateTime);
// The impedance window's name for the next unit's curve (ImpedanceQc.fileName).
void NameNextUnitFile();
