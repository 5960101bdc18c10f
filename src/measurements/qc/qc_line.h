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
  // Why the line stopped on a unit it could not record (its counter, its row, its files), or
  // empty; no unit is tested after it.
  std::string stopped;
};
extern QcLine TheQcLine;

constexpr const char* kQcLogName = "QCLOG.CSV";
constexpr const char* kQcCounterName = "QCCOUNT.DAT";
constexpr const char* kQcLockName = "QCLINE.LCK";
constexpr const char* kQcLogHeader =
    "counter,date,time,result,fs_hz,qts,re_ohm,worst_margin_pct,worst_where";

// Starts a line on the job: the counter continues from the counter file or the log's last row,
// whichever is further (and from what other stations of the job take meanwhile).
void StartQcLine(const QcJob& job);
// One unit: the bench puts the next unit on, its counter is taken under the job's lock, the sweep
// measures it into curve, the unit is judged, saved as the job asks and logged (appended and
// closed at once). A file the disk refused is in the result's notWritten, a curve not saved
// leaves savedAs empty, and the unit is not counted: the line stops, with `stopped` saying why.
// When the bench has no unit left nothing is measured or logged and the last result comes back;
// when the line stopped, or stops on a counter it cannot take, an empty result (counter 0).
QcUnitResult TestNextUnit(CurvePoint* curve);
// "the batch is used up after N units", for the station and the tool.
std::string QcNoUnitLeftText();
// "units N, passed P, failed F, yield Y %".
std::string QcSummary();
// The CSV row of a result, without the line end.
std::string QcLogRow(const QcUnitResult& r, const char* dateTime);
// The impedance window's name for the next unit's curve (ImpedanceQc.fileName).
void NameNextUnitFile();
