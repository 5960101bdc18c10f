/*
 * Reads a job text into a QcJob, then measures units against it one by one and keeps their record
 * on disk. LoadQcJob hands the bytes to ParseQcJob, which checks the lines, loads the reference
 * curve and the tolerance table, and returns its complaints as a list. StartQcLine has to run
 * before TestNextUnit, because the job, the counter and the tallies live in the shared TheQcLine.
 * TestNextUnit sweeps, lets JudgeUnit reduce the curve to one worst margin, and then writes the
 * unit's files, its log row and the counter in that order.
 */
#include "measurements/qc/quality_control.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "dsp/complex.h"
#include "impedance/imp_file.h"
#include "impedance/impedance_modes.h"
#include "impedance/impedance_settings.h"
#include "impedance/speaker_parameters.h"
#include "impedance/speaker_record.h"
#include "impedance/text_export.h"
#include "machine/clock.h"
#include "machine/operator_action.h"
#include "platform/dos.h"

// The one running line. StartQcLine resets it, TestNextUnit advances it, and the file helpers
// below take their directory and name stem from its job.
QcLine TheQcLine;

// clang-format off
const QcKeyword kQcKeywords[kQcKeywordCount] = {
    {"INTERACTIVE", 0, false}, {"STARTSIGLOGIC", 0, false}, {"SHOWRESULT", 0, false},
    {"SKIPONBAD", 0, false}, {"MANUAL", 0, false}, {"PHANTOM", 0, false},
    {"FFTAUTOSAVE", 0, false}, {"FFTSAVEPROMPT", 0, false}, {"FFTTXTSAVE", 0, false},
    {"FFTDISPLAYONBAD", 0, false}, {"MLSAUTOSAVE", 0, false}, {"MLSSAVEPROMPT", 0, false},
    {"MLSSTDDEV", 0, false}, {"MLSLIMDISPLAY", 0, false}, {"MLSTXTSAVE", 0, false},
    {"MLSDISPLAYONBAD", 0, false}, {"IMPAUTOSAVE", 0, true}, {"IMPSAVEPROMPT", 0, false},
    {"IMPTXTSAVE", 0, true}, {"IMPDISPLAYONBAD", 0, false}, {"STATUS", 0, false},
    {"POLABSOLUTE", 0, false}, {"CYCLICFIRST", 0, false},
    {"INITIALBITS", 1, false}, {"LPTSTATUS", 1, false}, {"LPTBIT", 1, false},
    {"DELAY", 1, true}, {"REPETITION", 1, false}, {"PULSELENGTH", 1, false},
    {"SINUS", 2, false}, {"SINUS1", 2, false}, {"SINUS2", 2, false}, {"TON", 2, false},
    {"TOFF", 2, false}, {"PERCENT1", 2, false}, {"PERCENT2", 2, false}, {"FFTOUT", 2, false},
    {"FFTIN", 2, false}, {"FFTUPPER", 2, false}, {"FFTLOWER", 2, false},
    {"FFTACQUIDELAY", 2, false}, {"MLSIN", 2, false}, {"MLSOUT", 2, false},
    {"MLSUPPER", 2, false}, {"MLSLOWER", 2, false}, {"IMPREDC", 2, true},
    {"IMPQUPPER", 2, true}, {"IMPQLOWER", 2, true}, {"IMPFSUPPER", 2, true},
    {"IMPFSLOWER", 2, true}, {"START", 2, true}, {"STOP", 2, true}, {"RESOLUTION", 2, true},
    {"LENGTH", 2, false}, {"SWEEPOUT", 2, false}, {"MLSOFFSET", 2, false},
    {"WORKDIRECTORY", 3, false}, {"MESSAGEONBAD", 3, true}, {"MESSAGEONGOOD", 3, true},
    {"COMPANY", 3, true}, {"TITLE", 3, true}, {"FFTREFCURVE", 3, false},
    {"FFTREFLIMITS", 3, false}, {"FFTSTIMULUS", 3, false}, {"FFTSAVENAME", 3, false},
    {"MLSMODE", 3, false}, {"MLSREFCURVE", 3, false}, {"MLSREFLIMITS", 3, false},
    {"MLSSAVENAME", 3, false}, {"IMPREFCURVE", 3, true}, {"IMPREFLIMITS", 3, true},
    {"IMPSAVENAME", 3, true}, {"PHASE", 3, false}, {"MESSAGE", 3, false}, {"TYPE", 3, false},
    {"CYCLIC", 3, false},
};
// clang-format on

namespace {

// The a < b tests stop both scans on a text of blanks alone, which comes back empty.
std::string Trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  return s.substr(a, b - a);
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The text before a `;` that is not inside double quotes.
std::string StripComment(const std::string& line) {
  // A quoted semicolon stays part of a value, as in TITLE = "A;B". An unclosed quote keeps the
  // whole rest of the line, which lets ParseQcJob report it as unbalanced.
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '"') quoted = !quoted;
    if (line[i] == ';' && !quoted) return line.substr(0, i);
  }
  return line;
}

// Empty lines are kept, because the parsers use the index plus 1 as the line number in their
// messages.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (char c : text) {
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else if (c != '\r') {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

bool ParseReal(const std::string& text, double& value) {
  if (text.empty()) return false;
  // strtod sets errno on a range error but never resets it, so an old error would otherwise refuse
  // a good number.
  errno = 0;
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  // Refuses text with no number, with anything after it, out of range, or spelled inf or nan. The
  // value may have been written by then, so callers use it only after true.
  return errno == 0 && end != text.c_str() && *end == '\0' && std::isfinite(value);
}

// Decimal only, and 12.5 fails at the point. A sign is accepted, so callers test the range
// themselves.
bool ParseWhole(const std::string& text, long& value) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  value = std::strtol(text.c_str(), &end, 10);
  return errno == 0 && end != text.c_str() && *end == '\0';
}

bool ParseYesNo(const std::string& text, bool& value) {
  const std::string u = Upper(text);
  if (u == "YES" || u == "ON" || u == "TRUE" || u == "1")
    value = true;
  else if (u == "NO" || u == "OFF" || u == "FALSE" || u == "0")
    value = false;
  else
    return false;
  return true;
}

std::string WhereLine(const std::string& fileName, int line) {
  return fileName + ":" + std::to_string(line) + ": ";
}

// An empty directory leaves the name bare, without a leading backslash.
std::string DosJoin(const std::string& directory, const std::string& name) {
  if (directory.empty()) return name;
  return directory + "\\" + name;
}

// Stores a checked value into the job; the keyword is one of the table's used ones.
void Apply(QcJob& job, const std::string& key, bool yes, long whole, double real,
           const std::string& text) {
  // Either bound of Fs or Q turns on the check of both, and the one not given keeps its QcJob
  // default. RESOLUTION has no branch, as ParseQcJob stores it through ResolutionIndex. A keyword
  // newly marked as used in the table needs a branch here, or its value is dropped without a
  // message.
  if (key == "IMPAUTOSAVE")
    job.autoSave = yes;
  else if (key == "IMPTXTSAVE")
    job.textSave = yes;
  else if (key == "DELAY")
    job.delayMs = static_cast<int32_t>(whole);
  else if (key == "IMPREDC")
    job.reDc = static_cast<float>(real);
  else if (key == "IMPQUPPER")
    job.qUpper = static_cast<float>(real), job.qLimits = true;
  else if (key == "IMPQLOWER")
    job.qLower = static_cast<float>(real), job.qLimits = true;
  else if (key == "IMPFSUPPER")
    job.fsUpper = static_cast<float>(real), job.fsLimits = true;
  else if (key == "IMPFSLOWER")
    job.fsLower = static_cast<float>(real), job.fsLimits = true;
  else if (key == "START")
    job.startHz = static_cast<float>(real);
  else if (key == "STOP")
    job.stopHz = static_cast<float>(real);
  else if (key == "MESSAGEONBAD")
    job.messageOnBad = text;
  else if (key == "MESSAGEONGOOD")
    job.messageOnGood = text;
  else if (key == "COMPANY")
    job.company = text;
  else if (key == "TITLE")
    job.title = text;
  else if (key == "IMPREFCURVE")
    job.referenceFile = text;
  else if (key == "IMPREFLIMITS")
    job.limitsFile = text;
  else if (key == "IMPSAVENAME")
    job.saveName = Upper(text);
}

// RESOLUTION is given as the fraction of an octave: 3, 6, 12, 24 or 48.
bool ResolutionIndex(double value, uint8_t& index) {
  // The position in this list is what is stored: 12 gives index 2. TestNextUnit hands that index
  // to ResolutionStepRatio, so the order must not change. Comparing a double for equality works as
  // these whole numbers are exact. Another value leaves index as it was.
  static const int kDenominators[] = {3, 6, 12, 24, 48};
  for (uint8_t i = 0; i < 5; ++i)
    if (value == kDenominators[i]) {
      index = i;
      return true;
    }
  return false;
}

}  // namespace

// The first line with content sets the kind, and the later ones are rows. Bad rows are reported
// and left out while reading goes on, so one pass lists them all. An empty result means the table
// was accepted; absolute is written only once a valid kind is found.
std::vector<std::string> ParseToleranceText(const std::string& text, const std::string& fileName,
                                            std::vector<ToleranceRow>& rows, bool& absolute) {
  std::vector<std::string> problems;
  rows.clear();
  bool haveKind = false;
  const std::vector<std::string> lines = Lines(text);
  for (size_t n = 0; n < lines.size(); ++n) {
    const std::string where = fileName + ":" + std::to_string(n + 1) + ": ";
    const std::string line = Trim(StripComment(lines[n]));
    if (line.empty()) continue;
    if (!haveKind) {
      const std::string u = Upper(line);
      // Stops here, since without the kind the rows below have no meaning to check against.
      if (u != "ABSOLUTE" && u != "RELATIVE") {
        problems.push_back(where + "the first setting must be ABSOLUTE or RELATIVE");
        return problems;
      }
      absolute = u == "ABSOLUTE";
      haveKind = true;
      continue;
    }
    // Catches a fourth item: "20 5 -5" converts 3 fields, "20 5 -5 x" converts 4 and "20 5" only
    // 2, so just the first is accepted. The finite tests are there because scanf also reads inf
    // and nan.
    char extra = 0;
    float f, up, lo;
    if (std::sscanf(line.c_str(), "%f %f %f %c", &f, &up, &lo, &extra) != 3 || !std::isfinite(f) ||
        !std::isfinite(up) || !std::isfinite(lo)) {
      problems.push_back(where + "'" + line + "' is not FREQUENCY UPPER LOWER");
      continue;
    }
    // QcLimitsAt divides by the logarithm of the ratio of neighbouring frequencies, which needs
    // positive values and would be zero for equal ones. The comparison is with the last accepted
    // row, not with a refused one.
    if (f <= 0 || (!rows.empty() && f <= rows.back().Frequency)) {
      problems.push_back(where + "frequency " + Trim(line.substr(0, line.find_first_of(" \t"))) +
                         " does not rise above the row before");
      continue;
    }
    if (up < lo) {
      problems.push_back(where + "the upper limit lies below the lower one");
      continue;
    }
    rows.push_back({f, up, lo});
  }
  // Too few rows is reported only when nothing else was, as refused rows already explain the
  // shortage.
  if (!haveKind)
    problems.push_back(fileName + ": no ABSOLUTE or RELATIVE line");
  else if (rows.size() < 2 && problems.empty())
    problems.push_back(fileName + ": a tolerance table needs at least two rows");
  return problems;
}

// Starts from a fresh QcJob, so keywords left out keep their defaults. Problems are collected
// rather than stopping at the first, and the job is filled as far as it goes even then; the caller
// has to look at the list before using it.
std::vector<std::string> ParseQcJob(const std::string& text, const std::string& fileName,
                                    const std::string& directory, QcJob& job) {
  job = QcJob{};
  job.fileName = fileName;
  job.directory = directory;
  std::vector<std::string> problems;
  std::vector<std::string> seen;
  // The two files are opened after the loop, so the lines that named them are remembered for the
  // messages.
  int refLine = 0, limLine = 0;
  const std::vector<std::string> lines = Lines(text);
  for (size_t n = 0; n < lines.size(); ++n) {
    const std::string where = fileName + ":" + std::to_string(n + 1) + ": ";
    const std::string line = Trim(StripComment(lines[n]));
    if (line.empty()) continue;
    const size_t eq = line.find('=');
    if (eq == std::string::npos) {
      problems.push_back(where + "'" + line + "' is not KEYWORD = value");
      continue;
    }
    const std::string key = Upper(Trim(line.substr(0, eq)));
    std::string value = Trim(line.substr(eq + 1));
    const QcKeyword* entry = nullptr;
    for (const QcKeyword& k : kQcKeywords)
      if (key == k.name) entry = &k;
    if (entry == nullptr) {
      problems.push_back(where + "unknown keyword '" + key + "'");
      continue;
    }
    // The key counts as seen before its value is checked, so a second line is refused even when
    // the first was faulty or its keyword is not used.
    if (std::find(seen.begin(), seen.end(), key) != seen.end()) {
      problems.push_back(where + key + " is given twice");
      continue;
    }
    seen.push_back(key);
    bool yes = false;
    long whole = 0;
    double real = 0;
    // The type is the second column of kQcKeywords: 0 yes or no, 1 whole number, 2 real number, 3
    // text. Inside the switch, continue drops the line and goes to the next one, while break
    // carries an accepted value on to the checks below.
    switch (entry->type) {
      case 0:
        if (!ParseYesNo(value, yes)) {
          problems.push_back(where + key + " wants YES or NO, not '" + value + "'");
          continue;
        }
        break;
      case 1:
        // The upper bound lets Apply narrow the value to int32_t without loss where long has 64
        // bits.
        if (!ParseWhole(value, whole) || whole < 0 || whole > 0x7FFFFFFF) {
          problems.push_back(where + key + " wants a whole number, not '" + value + "'");
          continue;
        }
        break;
      case 2:
        if (!ParseReal(value, real)) {
          problems.push_back(where + key + " wants a number, not '" + value + "'");
          continue;
        }
        break;
      default:
        // One enclosing pair of quotes is taken off. A quote anywhere else in an unenclosed value
        // is refused, and so is a single quote mark on its own.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
          value = value.substr(1, value.size() - 2);
        else if (value.find('"') != std::string::npos) {
          problems.push_back(where + key + ": unbalanced double quote in '" + value + "'");
          continue;
        }
        break;
    }
    // The type has been checked by now, so a malformed value is reported even for a keyword that
    // has no effect.
    if (!entry->used) {
      job.notUsed.push_back(key);
      continue;
    }
    // Values that are of the right type but cannot be meant.
    if (key == "RESOLUTION" && !ResolutionIndex(real, job.resolution)) {
      problems.push_back(where + "RESOLUTION wants 3, 6, 12, 24 or 48 (points per octave), not '" +
                         value + "'");
      continue;
    }
    if ((key == "START" || key == "STOP") && (real < 10.0 || real > 20000.0)) {
      problems.push_back(where + key + " wants 10 to 20000 Hz, not '" + value + "'");
      continue;
    }
    // JudgeUnit expresses its margins as a percentage of these limits, so a zero would be divided
    // by.
    if ((key == "IMPREDC" || key == "IMPFSLOWER" || key == "IMPFSUPPER" || key == "IMPQLOWER" ||
         key == "IMPQUPPER") &&
        real <= 0.0) {
      problems.push_back(where + key + " wants a positive number, not '" + value + "'");
      continue;
    }
    if (key == "IMPSAVENAME") {
      // Names have eight characters, so a stem of at most 4 leaves SaveNameFor at least four
      // digits for the counter.
      bool ok = !value.empty() && value.size() <= 4;
      for (char c : value) ok = ok && std::isalnum(static_cast<unsigned char>(c));
      if (!ok) {
        problems.push_back(where + "IMPSAVENAME wants 1 to 4 letters or digits, not '" + value +
                           "'");
        continue;
      }
    }
    if (key == "IMPREFCURVE") refLine = int(n + 1);
    if (key == "IMPREFLIMITS") limLine = int(n + 1);
    Apply(job, key, yes, whole, real, value);
  }
  // The job as a whole.
  if (job.startHz >= job.stopHz) problems.push_back(fileName + ": START must lie below STOP");
  // Equal bounds are accepted. When only one was given, it is compared with the default of the
  // other.
  if (job.fsLower > job.fsUpper)
    problems.push_back(fileName + ": IMPFSLOWER lies above IMPFSUPPER");
  if (job.qLower > job.qUpper) problems.push_back(fileName + ": IMPQLOWER lies above IMPQUPPER");
  // An unreadable curve and one without points are separate cases: a frequency of 0 ends a curve,
  // so a first point at 0 means it is empty, and ReferenceMagnitudeAt needs at least one point.
  if (job.referenceFile.empty()) {
    problems.push_back(fileName + ": IMPREFCURVE, the reference curve, is missing");
  } else if (!ReadCurveAt342(DosJoin(directory, job.referenceFile).c_str(), job.reference)) {
    problems.push_back(WhereLine(fileName, refLine) + "the reference curve '" + job.referenceFile +
                       "' cannot be read (an impedance file is wanted)");
  } else if (job.reference[0].Frequency <= 0.0f) {
    problems.push_back(WhereLine(fileName, refLine) + "the reference curve '" + job.referenceFile +
                       "' holds no points");
  }
  if (job.limitsFile.empty()) {
    problems.push_back(fileName + ": IMPREFLIMITS, the tolerance table, is missing");
  } else {
    std::vector<uint8_t> bytes;
    if (!dos::ReadFile(DosJoin(directory, job.limitsFile).c_str(), bytes)) {
      problems.push_back(WhereLine(fileName, limLine) + "the tolerance table '" + job.limitsFile +
                         "' cannot be read");
    } else {
      // These messages carry the table's own name and line numbers, not those of the job file.
      for (const std::string& p :
           ParseToleranceText(std::string(bytes.begin(), bytes.end()), job.limitsFile,
                              job.tolerances, job.absoluteLimits))
        problems.push_back(p);
    }
  }
  return problems;
}

// The files a job names are looked up beside it: C:\QC\A.JOB gives the directory C:\QC, and a bare
// name gives an empty one. If the job cannot be read, the job argument stays untouched.
std::vector<std::string> LoadQcJob(const char* dosName, QcJob& job) {
  std::vector<uint8_t> bytes;
  const std::string name = dosName;
  if (!dos::ReadFile(dosName, bytes)) return {name + ": the job file cannot be read"};
  const size_t slash = name.find_last_of("\\/");
  const std::string directory = slash == std::string::npos ? "" : name.substr(0, slash);
  return ParseQcJob(std::string(bytes.begin(), bytes.end()), name, directory, job);
}

float ReferenceMagnitudeAt(const QcJob& job, float hz) {
  const CurvePoint* r = job.reference;
  // Finds the last used point; the rest of the array is marked by frequency 0.
  int last = 0;
  while (last + 1 < kCurvePoints && r[last + 1].Frequency > 0.0f) ++last;
  auto mag = [r](int i) { return ComplexAbs({r[i].Re, r[i].Im}); };
  if (hz <= r[0].Frequency) return mag(0);
  if (hz >= r[last].Frequency) return mag(last);
  // The returns above put hz strictly between the first and last points, so this scan stops inside
  // the curve.
  int i = 0;
  while (r[i + 1].Frequency < hz) ++i;
  const double t = std::log(hz / r[i].Frequency) / std::log(r[i + 1].Frequency / r[i].Frequency);
  return static_cast<float>(mag(i) + t * (mag(i + 1) - mag(i)));
}

// False means no judgement at this frequency, and upper and lower are then not written. In a
// relative table the limits are offsets added to refMag, not factors. With rows of +2 and -2 at
// 100 Hz and +4 and -4 at 400 Hz, 200 Hz gives +3 and -3, so a refMag of 12 is held between 9 and
// 15.
bool QcLimitsAt(const QcJob& job, float hz, float refMag, float& upper, float& lower) {
  const std::vector<ToleranceRow>& t = job.tolerances;
  // The same rule as the limit curves on the graph: outside the table nothing is judged.
  if (t.size() < 2 || hz <= t.front().Frequency || hz >= t.back().Frequency) return false;
  // hz lies below the last row here, so the scan cannot run past the table.
  size_t r = 0;
  while (t[r + 1].Frequency < hz) ++r;
  const double x = std::log(hz / t[r].Frequency) / std::log(t[r + 1].Frequency / t[r].Frequency);
  const double up = t[r].Upper + x * (t[r + 1].Upper - t[r].Upper);
  const double lo = t[r].Lower + x * (t[r + 1].Lower - t[r].Lower);
  upper = static_cast<float>(job.absoluteLimits ? up : refMag + up);
  lower = static_cast<float>(job.absoluteLimits ? lo : refMag + lo);
  return true;
}

namespace {

// Keeps the smallest margin and its place. An empty worstWhere means nothing has been considered
// yet, so the first margin is taken whatever its value; on a tie the earlier place stays.
void Consider(QcUnitResult& r, double margin, const std::string& where) {
  if (r.worstWhere.empty() || margin < r.worstMargin) {
    r.worstMargin = static_cast<float>(margin);
    r.worstWhere = where;
  }
}

}  // namespace

// Turns each check into a margin in percent of its limit, negative when the limit is broken, so
// that impedance, Fs and Qts can be ranked together. With limits of 9 and 15, a magnitude of 14
// has 6.7 % left to the upper and 55.6 % to the lower, so 6.7 is kept.
QcUnitResult JudgeUnit(const QcJob& job, const CurvePoint* curve) {
  QcUnitResult r;
  r.re = job.reDc;
  char where[48];
  for (int i = 0; i < kCurvePoints && curve[i].Frequency > 0.0f; ++i) {
    const float hz = curve[i].Frequency;
    float upper, lower;
    if (!QcLimitsAt(job, hz, ReferenceMagnitudeAt(job, hz), upper, lower)) continue;
    const double z = ComplexAbs({curve[i].Re, curve[i].Im});
    if (upper > 0) {
      std::snprintf(where, sizeof where, "Z upper %.1f Hz", hz);
      Consider(r, 100.0 * (upper - z) / upper, where);
    }
    // A relative lower limit can fall to 0 or below, where a magnitude cannot pass under it and a
    // percentage of it would mean nothing.
    if (lower > 0) {
      std::snprintf(where, sizeof where, "Z lower %.1f Hz", hz);
      Consider(r, 100.0 * (z - lower) / lower, where);
    }
  }
  // Speaker is shared state: Re is set before EvaluateQFactors, and Fs and Qts are read back after
  // it. A judgement therefore overwrites what Speaker held.
  Speaker.Re = job.reDc;
  bool failed = false;
  EvaluateQFactors(curve, failed);
  r.resonanceFound = !failed;
  if (failed) {
    // A fixed -100 stands in for a missing resonance. A magnitude more than twice its upper limit
    // still ranks worse, for example 31 against 15 gives -106.7, so worstWhere can then name that
    // point instead.
    Consider(r, -100.0, "resonance");
  } else {
    r.fs = Speaker.Fs;
    r.qts = Speaker.Qts;
    if (job.fsLimits) {
      Consider(r, 100.0 * (r.fs - job.fsLower) / job.fsLower, "Fs lower");
      Consider(r, 100.0 * (job.fsUpper - r.fs) / job.fsUpper, "Fs upper");
    }
    if (job.qLimits) {
      Consider(r, 100.0 * (r.qts - job.qLower) / job.qLower, "Qts lower");
      Consider(r, 100.0 * (job.qUpper - r.qts) / job.qUpper, "Qts upper");
    }
  }
  // Exactly on a limit passes. If no check gave a margin, the resonance alone decides.
  r.pass = r.resonanceFound && (r.worstWhere.empty() || r.worstMargin >= 0.0f);
  return r;
}

namespace {

// Uses the job in TheQcLine, so it gives the right place only after StartQcLine has stored that
// job.
std::string InJob(const char* name) {
  return DosJoin(TheQcLine.job.directory, name);
}

// The counter of the last row of the log, 0 when there is none. A row cut short by a crash
// still counts when its counter is complete.
uint32_t LastLoggedCounter() {
  std::vector<uint8_t> bytes;
  if (!dos::ReadFile(InJob(kQcLogName).c_str(), bytes)) return 0;
  // The highest counter wins, whatever the order of the rows. Text before the first comma that is
  // no number, such as a heading, is passed over. A row without a comma is ignored because its
  // number may be cut: 12 could be the start of 123.
  uint32_t last = 0;
  for (const std::string& line : Lines(std::string(bytes.begin(), bytes.end()))) {
    long n;
    const std::string first = line.substr(0, line.find(','));
    if (line.find(',') != std::string::npos && ParseWhole(first, n) && n > 0)
      last = std::max(last, static_cast<uint32_t>(n));
  }
  return last;
}

// Four bytes, lowest first, so 300 is stored as 44, 1, 0, 0. A missing file or one of another
// length counts as 0, which leaves the log to decide in StartQcLine. The casts come before the
// shifts so that the top byte does not land in the sign bit of an int.
uint32_t StoredCounter() {
  std::vector<uint8_t> bytes;
  if (!dos::ReadFile(InJob(kQcCounterName).c_str(), bytes) || bytes.size() != 4) return 0;
  return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
         uint32_t(bytes[3]) << 24;
}

void StoreCounter(uint32_t counter) {
  const uint8_t bytes[4] = {uint8_t(counter), uint8_t(counter >> 8), uint8_t(counter >> 16),
                            uint8_t(counter >> 24)};
  dos::WriteFile(InJob(kQcCounterName).c_str(), bytes, 4);
}

// Appends one line; the file is closed at once so the row is out of the program's hands.
bool AppendLogLine(const std::string& row) {
  const std::string name = InJob(kQcLogName);
  int h = dos::Open(name.c_str(), dos::OpenMode::ReadWrite);
  std::string text;
  if (h < 0) {
    // Reached when the log cannot be opened for update; the header then goes in front of the first
    // row.
    h = dos::Open(name.c_str(), dos::OpenMode::Write);
    if (h < 0) return false;
    text = std::string(kQcLogHeader) + "\r\n";
  } else {
    const int32_t size = dos::FileSize(h);
    if (size > 0) {
      // A row cut short by a crash gets its line end, so the next row stands on its own line.
      char lastByte = 0;
      dos::Seek(h, static_cast<uint32_t>(size - 1));
      dos::Read(h, &lastByte, 1);
      if (lastByte != '\n') text = "\r\n";
    }
    dos::Seek(h, static_cast<uint32_t>(std::max<int32_t>(size, 0)));
  }
  // The line end or header and the row go out in one write. A short count, as on a full disk,
  // gives false.
  text += row + "\r\n";
  const bool ok = dos::Write(h, text.data(), static_cast<uint32_t>(text.size())) ==
                  static_cast<int>(text.size());
  dos::Close(h);
  return ok;
}

std::string SaveNameFor(uint32_t counter, const char* extension) {
  // Eight characters: the stem, then the counter in the digits that are left.
  const std::string& stem = TheQcLine.job.saveName;
  // Stem SPK leaves room for 5 digits, so counter 123 gives SPK00123. When the counter outgrows
  // the room its low digits are kept: 123456 becomes SPK23456, and names repeat after 100000
  // units.
  std::string digits = std::to_string(counter);
  const size_t room = 8 - std::min<size_t>(stem.size(), 8);
  if (digits.size() > room) digits = digits.substr(digits.size() - room);
  return stem + std::string(room - digits.size(), '0') + digits + "." + extension;
}

void SetNextFileName() {
  // The name belongs to the unit not yet measured, hence counter + 1; it matches the number
  // TestNextUnit will give that unit.
  std::snprintf(ImpedanceQc.fileName, sizeof ImpedanceQc.fileName, "%s",
                SaveNameFor(TheQcLine.counter + 1, "IMP").c_str());
}

}  // namespace

// Nine columns, since dateTime brings its own comma between date and time. The counter has to stay
// first, as LastLoggedCounter reads it from there, and the dash keeps the last column filled when
// nothing was considered.
std::string QcLogRow(const QcUnitResult& r, const char* dateTime) {
  char row[256];
  std::snprintf(row, sizeof row, "%u,%s,%s,%.3f,%.4f,%.3f,%.2f,%s", r.counter, dateTime,
                r.pass ? "PASS" : "FAIL", r.fs, r.qts, r.re, r.worstMargin,
                r.worstWhere.empty() ? "-" : r.worstWhere.c_str());
  return row;
}

// The job has to be in place before the counters are read, because their paths come from it, and
// the file name needs the counter. The larger source wins: with 58 in the log and 57 in the
// counter file the next unit is 59, and if the log is removed the counter file carries the
// numbering on.
void StartQcLine(const QcJob& job) {
  TheQcLine = QcLine{};
  TheQcLine.job = job;
  TheQcLine.counter = std::max(StoredCounter(), LastLoggedCounter());
  SetNextFileName();
  ImpedanceQc.sequenceAbort = false;
}

// Failed units take a number as well, so log and file names have no gaps for them. The curve is
// the caller's buffer; the sweep fills it, and it stays available afterwards.
QcUnitResult TestNextUnit(CurvePoint* curve) {
  QcLine& line = TheQcLine;
  const QcJob& job = line.job;
  machine::OperatorAction(machine::OperatorActionKind::NextUnit);
  SweepImpedance(curve, ImpSettings.ImpedanceMode, job.startHz, job.stopHz,
                 ResolutionStepRatio(job.resolution), ImpSettings.Speed,
                 ImpSettings.ReferenceResistance);
  QcUnitResult r = JudgeUnit(job, curve);
  r.counter = ++line.counter;
  ++line.units;
  (r.pass ? line.passed : line.failed)++;
  if (job.autoSave) {
    r.savedAs = SaveNameFor(r.counter, "IMP");
    ImpedanceFileData data;
    // Eight characters cut off the extension: SPK00123.IMP is stored as SPK00123.
    std::snprintf(data.name, sizeof data.name, "%.8s", r.savedAs.c_str());
    std::snprintf(data.comment, sizeof data.comment, "%s", r.pass ? "PASS" : "FAIL");
    data.settings = ImpSettings;
    // Copies as many bytes as data.curve holds, so the caller's buffer must be at least that
    // large.
    std::memcpy(data.curve, curve, sizeof data.curve);
    WriteImpedanceFile(InJob(r.savedAs.c_str()).c_str(), data);
  }
  if (job.textSave) {
    // Gets the same stem and digits as the impedance file, so the two can be matched, and does not
    // depend on autoSave.
    const std::string text = ImpedanceExportText(curve);
    dos::WriteFile(InJob(SaveNameFor(r.counter, "TXT").c_str()).c_str(), text.data(),
                   static_cast<uint32_t>(text.size()));
  }
  // The date and time of the host, which is the line's wall clock.
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d,%H:%M:%S", &local);
  // The row first, then the counter: a crash between the two leaves the row, and the restart
  // takes the counter from the log.
  AppendLogLine(QcLogRow(r, stamp));
  StoreCounter(r.counter);
  // Only now, when line.counter already stands at this unit, does counter + 1 name the following
  // one.
  SetNextFileName();
  line.last = r;
  return r;
}

// Counts the units since StartQcLine, not the counter that continues from earlier runs. 47 passed
// of 50 gives a yield of 94.0 %, and no units give 0.0 instead of a division by zero.
std::string QcSummary() {
  const QcLine& l = TheQcLine;
  char text[128];
  std::snprintf(text, sizeof text, "units %d, passed %d, failed %d, yield %.1f %%", l.units,
                l.passed, l.failed, l.units ? 100.0 * l.passed / l.units : 0.0);
  return text;
}

// Does not advance the counter, so repeated calls set the same name.
void QcAutoSave() {
  // The saved file is the unit's; the next unit gets the next name.
  SetNextFileName();
}
