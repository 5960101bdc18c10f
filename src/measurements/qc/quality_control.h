#pragma once
// Production-line quality control of loudspeakers by their impedance: a job file (.STP) of
// KEYWORD = value lines says what a good unit is (a reference curve with a tolerance table,
// windows for Fs and Qts), and the sequencer tests unit after unit, unattended: measure, judge,
// log one CSV row per unit, save the curve when asked, and move on to the next unit.
//
// The job file: one setting a line, `KEYWORD = value`; `;` starts a comment; blank lines are
// fine. Value types: 0 yes/no (YES, NO, ON, OFF, TRUE, FALSE, 1, 0), 1 whole number, 2 number,
// 3 text (double quotes keep blanks at its ends). A keyword the table does not know, a value of
// the wrong type, a keyword given twice or a file the job names that cannot be read are errors
// "FILE:LINE: what", and the run does not start.
//
// The tolerance file that IMPREFLIMITS names: `ABSOLUTE` or `RELATIVE` on its first setting
// line, then rows `FREQUENCY UPPER LOWER` with rising frequencies (ohms: the limits themselves,
// or what is added to the reference magnitude, so a relative lower limit is negative).
#include <cstdint>
#include <string>
#include <vector>

#include "board/curve_point.h"
#include "impedance/impedance_graph.h"
#include "impedance/line_hooks.h"

// The four services of the impedance window in quality-control mode.
void QcStart(int16_t value);  // value 0: test the unit now on the bench
bool QcPoll();                // true when the next unit may start (the job's DELAY has passed)
void QcIdle();                // the idle hook: keeps the line running while the window waits
void QcAutoSave();            // counts the saved file and names the next one

// One entry of the keyword table: the keyword, its value type (0 to 3) and whether this system
// acts on it (FFT and MLS tests, the line's signal port and the like are not part of it).
struct QcKeyword {
  const char* name;
  uint8_t type;
  bool used;
};
constexpr int kQcKeywordCount = 76;
extern const QcKeyword kQcKeywords[kQcKeywordCount];

// What a job file set: every keyword's value as text, and the typed values of those used here.
struct QcJob {
  std::string fileName;   // as given, for messages
  std::string directory;  // DOS folder of the job file ("" for the current one), where its
                          // files are read and the log, counter and saved curves are written
  bool autoSave = false, textSave = false;
  int32_t delayMs = 0;  // DELAY: milliseconds between one unit and the next
  float reDc = 6.0f;
  float fsLower = 0.0f, fsUpper = 1.0e9f, qLower = 0.0f, qUpper = 1.0e9f;
  bool fsLimits = false, qLimits = false;  // given in the job
  float startHz = 10.0f, stopHz = 20000.0f;
  uint8_t resolution = 3;  // 1/24 octave
  std::string referenceFile, limitsFile, saveName = "UNIT";
  std::string messageOnGood = "GOOD", messageOnBad = "BAD", company, title;
  // From the files the job names.
  ImpedanceCurve reference = {};
  std::vector<ToleranceRow> tolerances;
  bool absoluteLimits = false;
  // Keywords accepted but not acted on, in the order met (once each).
  std::vector<std::string> notUsed;
};

// Reads the job text; problems are "FILE:LINE: what" (or "FILE: what" for the job as a whole).
// The job's files (reference, limits) are read through dos:: relative to job.directory.
std::vector<std::string> ParseQcJob(const std::string& text, const std::string& fileName,
                                    const std::string& directory, QcJob& job);
// The job file by DOS name: its folder becomes job.directory.
std::vector<std::string> LoadQcJob(const char* dosName, QcJob& job);
// A tolerance file's text.
std::vector<std::string> ParseToleranceText(const std::string& text, const std::string& fileName,
                                            std::vector<ToleranceRow>& rows, bool& absolute);

// The limits at frequency hz of a point whose reference magnitude is refMag: false outside the
// table, where the unit is not judged.
bool QcLimitsAt(const QcJob& job, float hz, float refMag, float& upper, float& lower);
// The reference magnitude at hz, interpolated on a logarithmic frequency axis.
float ReferenceMagnitudeAt(const QcJob& job, float hz);

struct QcUnitResult {
  uint32_t counter = 0;
  bool pass = false;
  bool resonanceFound = false;
  float fs = 0, qts = 0, re = 0;
  float worstMargin = 0;   // percent of the limit; negative: outside
  std::string worstWhere;  // "Z upper 123.4 Hz", "Fs lower", "Qts upper", "resonance"
  std::string savedAs;     // the curve file, when saved
};

// Judges a measured curve against the job: curve limits, the parameters from EvaluateQFactors
// (with Re = IMPREDC), and the Fs and Qts windows. Leaves Fs and Qts in `Speaker`.
QcUnitResult JudgeUnit(const QcJob& job, const CurvePoint* curve);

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
// logged (appended and closed at once) and saved as the job asks. Returns the result.
QcUnitResult TestNextUnit(CurvePoint* curve);
// "units N, passed P, failed F, yield Y %".
std::string QcSummary();
// The CSV row of a result, without the line end.
std::string QcLogRow(const QcUnitResult& r, const char* dateTime);

// The menu's entry: "VARO - QUALITY CONTROL" on the job that the launch "QC JOB FILE.STP" names.
void QualityControlModule(void (*showUnit)());
