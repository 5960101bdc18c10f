#pragma once
// The job of a production line: the job file (.STP) of KEYWORD = value lines says what a good
// unit is (a reference curve with a tolerance table, windows for Fs and Qts) and how the line
// runs (the pause between units, which files it saves and under what name).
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

// One entry of the keyword table: the keyword, its value type (0 to 3) and whether this system
// acts on it (FFT and MLS tests, the line's signal port and the like are not part of it).
struct QcKeyword {
  const char* name;
  uint8_t type;
  bool used;
};
constexpr int kQcKeywordCount = 85;
extern const QcKeyword kQcKeywords[kQcKeywordCount];

// What a job file set: every keyword's value as text, and the typed values of those used here.
// QCRUBBUZZ: a short stepped sine per unit (a third of an octave a step, at QCRBLEVEL) from
// QCRBSTART to QCRBSTOP; a unit fails when H10 and up pass QCRBUPPER percent of the fundamental
// or the residual's crest factor passes QCRBCREST at any step.
struct QcRubBuzzTest {
  bool on = false;
  float startHz = 20.0f, stopHz = 200.0f, levelDb = 0.0f;
  float upperPercent = 1.0f, crestUpper = 1.0e9f;
};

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
  bool typedSerials = false;  // QCSERIAL: the station asks each unit's serial number
  QcRubBuzzTest rubBuzz;
  bool polarity = false;  // QCPOLARITY: each unit's polarity through the test box's microphone
  std::string database;   // QCDATABASE: a PostgreSQL connection string, or empty for SQLite
  std::string messageOnGood = "GOOD", messageOnBad = "BAD", company, title;
  // From the files the job names.
  ImpedanceCurve reference = {};
  std::vector<ToleranceRow> tolerances;
  bool absoluteLimits = false;
  // Keywords accepted but not acted on, in the order met (once each).
  std::vector<std::string> notUsed;
};

// Reads the job text; problems are "FILE:LINE: what" (or "FILE: what" for the job as a whole).
// The job's files (reference, limits) are read through dos:: relative to job.directory; without
// readFiles only their names must be given (the learn mode writes them).
std::vector<std::string> ParseQcJob(const std::string& text, const std::string& fileName,
                                    const std::string& directory, QcJob& job,
                                    bool readFiles = true);
// The job file by DOS name: its folder becomes job.directory.
std::vector<std::string> LoadQcJob(const char* dosName, QcJob& job, bool readFiles = true);
// A tolerance file's text.
std::vector<std::string> ParseToleranceText(const std::string& text, const std::string& fileName,
                                            std::vector<ToleranceRow>& rows, bool& absolute);

// The DOS name of a file in the folder `directory` ("" for the current one).
std::string QcFolderFile(const std::string& directory, const std::string& name);
