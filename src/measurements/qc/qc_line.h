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
// the result's notWritten, and a curve not saved leaves savedAs empty.
QcUnitResult TestNextUnit(CurvePoint* curve);
// "units N, passed P, failed F, yield Y %".
std::string QcSummary();
// The CSV row of a result, without the line end.
std::string QcLogRow(const QcUnitResult& r, const char* dateTime);
// The impedance window's name for the next unit's curve (ImpedanceQc.fileName).
void NameNextUnitFile();
