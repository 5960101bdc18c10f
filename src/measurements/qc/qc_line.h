#pragma once
// The production line: the sequencer tests unit after unit, unattended: the bench puts the next
// unit on, the sweep measures it, the unit is judged, one CSV row per unit goes into the log, and
// the curve is saved when the job asks. A counter numbers the units over every run of the job.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "board/curve_point.h"
#include "measurements/qc/qc_job.h"
#include "measurements/qc/qc_judge.h"
#include "measurements/qc/qc_results.h"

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
  uint32_t stoppedUnit = 0;  // that unit's counter
  // Why the line stopped on a unit it could not record (its counter, its row, its files), or
  // empty; no unit is tested after it.
  std::string stopped;
  std::string station;                 // this station's name in the results database
  std::unique_ptr<QcResults> results;  // every unit goes there before its log row
  // The next unit's serial number, typed or scanned, or nothing when none comes (the line
  // stops); without a source the serial is the counter.
  std::function<std::optional<std::string>()> nextSerial;
  // The tests the line runs on a unit after its impedance, before it is recorded: each sets its
  // values (thd, rubBuzz, polarity) and fails the unit outside its limits (worstWhere names it).
  // The distortion measurement's THD and rub and buzz from its high harmonics go here.
  std::function<void(QcUnitResult&)> furtherTests;
};
extern QcLine TheQcLine;
// The further tests every line starts with (QcLine::furtherTests), set by the program that has
// the measurements they need; nullptr for none.
extern void (*QcFurtherTests)(QcUnitResult& r);

constexpr const char* kQcLogName = "QCLOG.CSV";
constexpr const char* kQcCounterName = "QCCOUNT.DAT";
constexpr const char* kQcLockName = "QCLINE.LCK";
constexpr const char* kQcLogHeader =
    "counter,date,time,result,fs_hz,qts,re_ohm,worst_margin_pct,worst_where";

// Starts a line on the job: the counter continues from the counter file or the log's last row,
// whichever is further (and from what other stations of the job take meanwhile).
// The units go to the job's results database (opened here; the line stops at its first unit
// when it cannot be), under the station's name: `station`, or the environment's QCSTATION, or
// the host's name.
void StartQcLine(const QcJob& job, const std::string& station = "");
// The impedance sweep of one unit as the job measures every unit, golden or not: its range and
// resolution, the speed's fixed passes without the settling check.
void SweepUnit(const QcJob& job, CurvePoint* curve);
// One unit: the bench puts the next unit on, its counter is taken under the job's lock, the sweep
// measures it into curve, the unit is judged, saved as the job asks and logged (appended and
// closed at once). A file the disk refused is in the result's notWritten, a curve not saved
// leaves savedAs empty, and the unit is not counted: the line stops, with `stopped` saying why.
// When the bench has no unit left nothing is measured or logged and the last result comes back;
// when the line stopped, or stops on a counter it cannot take, an empty result (counter 0).
// When the sweep stopped early (sweepStopped), nothing is judged or logged and the last result
// comes back.
QcUnitResult TestNextUnit(CurvePoint* curve);
// "the batch is used up after N units", for the station and the tool.
std::string QcNoUnitLeftText();
// "unit N is neither judged nor logged", of the unit whose sweep stopped.
std::string QcSweepStopText();
// "units N, passed P, failed F, yield Y %".
std::string QcSummary();
// The CSV row of a result, without the line end.
std::string QcLogRow(const QcUnitResult& r, const char* dateTime);
// The host path of the job's SQLite results database, QCRESULTS.SQLITE in its folder.
bool QcResultsHostPath(const QcJob& job, std::string& hostPath);
// The job's name in the results database: its file's name, the same for every station of it.
std::string QcJobName(const QcJob& job);
// The impedance window's name for the next unit's curve (ImpedanceQc.fileName).
void NameNextUnitFile();
