/*
 * Turns a job file and the files it names into a checked QcJob. LoadQcJob reads the text and hands
 * it to ParseQcJob, which takes each line through the keyword table, a check of the value's type,
 * a check of its meaning and a setter, then checks the settings together and reads the reference
 * curve and the tolerance table. Problems are gathered as strings, so one run can report several;
 * the job may be partly filled when the list is not empty. The type check must come first, since
 * it fills the typed value that the later steps read.
 */
#include "measurements/qc/qc_job.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "impedance/imp_file.h"
#include "measurements/qc/qc_text.h"
#include "platform/dos.h"

using qc::Lines, qc::StripComment, qc::Trim, qc::Upper;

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
    {"CYCLIC", 3, false}, {"QCDATABASE", 3, true}, {"QCSERIAL", 0, true},
    {"QCRUBBUZZ", 0, true}, {"QCRBSTART", 2, true}, {"QCRBSTOP", 2, true},
    {"QCRBLEVEL", 2, true}, {"QCRBUPPER", 2, true}, {"QCRBCREST", 2, true},
    {"QCPOLARITY", 0, true},
};
// clang-format on

namespace {

// A setting's value in every form its keyword's type may want; text is unquoted for type 3.
struct Value {
  // TypeProblem fills only the member that fits the keyword's type; the others keep these
  // defaults, so a setter must read the member its type in kQcKeywords promises.
  bool yes = false;
  long whole = 0;
  double real = 0;
  std::string text;
};

std::string WhereLine(const std::string& fileName, int line) {
  return fileName + ":" + std::to_string(line) + ": ";
}

// The match is exact, so the key must already be in capitals. The result points into the constant
// table and stays valid; nullptr means an unknown keyword.
const QcKeyword* FindKeyword(const std::string& key) {
  for (const QcKeyword& k : kQcKeywords)
    if (key == k.name) return &k;
  return nullptr;
}

// RESOLUTION is given as the fraction of an octave: 3, 6, 12, 24 or 48.
bool ResolutionIndex(double value, uint8_t& index) {
  // Comparing doubles with == works here because small whole numbers are held exactly. A value of
  // 24 gives index 3, the default in QcJob; a value such as 5 returns false and leaves the index
  // as it was.
  static const int kDenominators[] = {3, 6, 12, 24, 48};
  for (uint8_t i = 0; i < 5; ++i)
    if (value == kDenominators[i]) {
      index = i;
      return true;
    }
  return false;
}

// The keywords this system acts on, and where each value goes.
struct JobSetting {
  const char* key;
  // A setter cannot report a failure, so the value must have passed TypeProblem and MeaningProblem
  // before it gets here.
  void (*apply)(QcJob& job, const Value& v);
};
// A keyword marked as used in kQcKeywords needs a row here, because Apply ignores a key it does
// not find. The Fs and Qts setters also raise fsLimits or qLimits, without which JudgeUnit skips
// the window; giving one bound is enough to raise the flag, and the other bound then keeps its
// default.
const JobSetting kJobSettings[] = {
    {"IMPAUTOSAVE", [](QcJob& j, const Value& v) { j.autoSave = v.yes; }},
    {"IMPTXTSAVE", [](QcJob& j, const Value& v) { j.textSave = v.yes; }},
    {"DELAY", [](QcJob& j, const Value& v) { j.delayMs = static_cast<int32_t>(v.whole); }},
    {"IMPREDC", [](QcJob& j, const Value& v) { j.reDc = static_cast<float>(v.real); }},
    {"IMPQUPPER",
     [](QcJob& j, const Value& v) { j.qUpper = static_cast<float>(v.real), j.qLimits = true; }},
    {"IMPQLOWER",
     [](QcJob& j, const Value& v) { j.qLower = static_cast<float>(v.real), j.qLimits = true; }},
    {"IMPFSUPPER",
     [](QcJob& j, const Value& v) { j.fsUpper = static_cast<float>(v.real), j.fsLimits = true; }},
    {"IMPFSLOWER",
     [](QcJob& j, const Value& v) { j.fsLower = static_cast<float>(v.real), j.fsLimits = true; }},
    {"START", [](QcJob& j, const Value& v) { j.startHz = static_cast<float>(v.real); }},
    {"STOP", [](QcJob& j, const Value& v) { j.stopHz = static_cast<float>(v.real); }},
    {"RESOLUTION", [](QcJob& j, const Value& v) { ResolutionIndex(v.real, j.resolution); }},
    {"MESSAGEONBAD", [](QcJob& j, const Value& v) { j.messageOnBad = v.text; }},
    {"MESSAGEONGOOD", [](QcJob& j, const Value& v) { j.messageOnGood = v.text; }},
    {"COMPANY", [](QcJob& j, const Value& v) { j.company = v.text; }},
    {"TITLE", [](QcJob& j, const Value& v) { j.title = v.text; }},
    {"IMPREFCURVE", [](QcJob& j, const Value& v) { j.referenceFile = v.text; }},
    {"IMPREFLIMITS", [](QcJob& j, const Value& v) { j.limitsFile = v.text; }},
    {"IMPSAVENAME", [](QcJob& j, const Value& v) { j.saveName = Upper(v.text); }},
    {"QCDATABASE", [](QcJob& j, const Value& v) { j.database = v.text; }},
    {"QCSERIAL", [](QcJob& j, const Value& v) { j.typedSerials = v.yes; }},
    {"QCRUBBUZZ", [](QcJob& j, const Value& v) { j.rubBuzz.on = v.yes; }},
    {"QCPOLARITY", [](QcJob& j, const Value& v) { j.polarity = v.yes; }},
    {"QCRBSTART", [](QcJob& j, const Value& v) { j.rubBuzz.startHz = float(v.real); }},
    {"QCRBSTOP", [](QcJob& j, const Value& v) { j.rubBuzz.stopHz = float(v.real); }},
    {"QCRBLEVEL", [](QcJob& j, const Value& v) { j.rubBuzz.levelDb = float(v.real); }},
    {"QCRBUPPER", [](QcJob& j, const Value& v) { j.rubBuzz.upperPercent = float(v.real); }},
    {"QCRBCREST", [](QcJob& j, const Value& v) { j.rubBuzz.crestUpper = float(v.real); }},
};

void Apply(QcJob& job, const std::string& key, const Value& v) {
  for (const JobSetting& s : kJobSettings)
    if (key == s.key) s.apply(job, v);
}

// "" when the value has the keyword's type (then `v` holds it typed), else what is wrong.
std::string TypeProblem(const QcKeyword& entry, const std::string& key, Value& v) {
  // Built before the quotes are stripped below, so the message shows the value as it stands in the
  // file.
  const std::string quoted = "'" + v.text + "'";
  switch (entry.type) {
    case 0:
      if (!qc::ParseYesNo(v.text, v.yes)) return key + " wants YES or NO, not " + quoted;
      return "";
    case 1:
      // The upper bound is the largest int32_t, because DELAY is narrowed to that type when
      // applied; long can be wider on some platforms.
      if (!qc::ParseWhole(v.text, v.whole) || v.whole < 0 || v.whole > 0x7FFFFFFF)
        return key + " wants a whole number, not " + quoted;
      return "";
    case 2:
      if (!qc::ParseReal(v.text, v.real)) return key + " wants a number, not " + quoted;
      return "";
    default:
      // One pair of enclosing quotes is removed, so blanks just inside them survive the earlier
      // Trim. The size test keeps a single quote character from counting as both the opening and
      // the closing one; it falls through to the unbalanced message instead.
      if (v.text.size() >= 2 && v.text.front() == '"' && v.text.back() == '"')
        v.text = v.text.substr(1, v.text.size() - 2);
      else if (v.text.find('"') != std::string::npos)
        return key + ": unbalanced double quote in " + quoted;
      return "";
  }
}

// "" for a value that can be meant, else what is wrong with it; the value has its type.
std::string MeaningProblem(const std::string& key, const Value& v) {
  const std::string quoted = "'" + v.text + "'";
  // Scratch only: the setter for RESOLUTION works the index out again once the value is accepted.
  uint8_t index;
  if (key == "RESOLUTION" && !ResolutionIndex(v.real, index))
    return "RESOLUTION wants 3, 6, 12, 24 or 48 (points per octave), not " + quoted;
  // Both ends are allowed: 10 and 20000 pass, 9.9 does not.
  if ((key == "START" || key == "STOP" || key == "QCRBSTART" || key == "QCRBSTOP") &&
      (v.real < 10.0 || v.real > 20000.0))
    return key + " wants 10 to 20000 Hz, not " + quoted;
  // Zero is refused along with negatives because JudgeUnit and JudgeRubBuzz divide by the limits
  // in this list to get margins in percent.
  if ((key == "IMPREDC" || key == "IMPFSLOWER" || key == "IMPFSUPPER" || key == "IMPQLOWER" ||
       key == "IMPQUPPER" || key == "QCRBUPPER" || key == "QCRBCREST") &&
      v.real <= 0.0)
    return key + " wants a positive number, not " + quoted;
  if (key == "QCRBLEVEL" && (v.real < -63.0 || v.real > 6.0))
    return "QCRBLEVEL wants -63 to +6 dB, not " + quoted;
  if (key == "IMPSAVENAME") {
    bool ok = !v.text.empty() && v.text.size() <= 4;
    // The cast matters: isalnum is undefined for negative values, which a plain char above 127 can
    // have. Small letters pass here and are put in capitals by the setter, so "ab12" is stored as
    // "AB12".
    for (char c : v.text) ok = ok && std::isalnum(static_cast<unsigned char>(c));
    if (!ok) return "IMPSAVENAME wants 1 to 4 letters or digits, not " + quoted;
  }
  return "";
}

// What the settings say together.
void CheckWholeJob(const QcJob& job, const std::string& fileName,
                   std::vector<std::string>& problems) {
  // Settings that were left out or refused stand at their defaults here, so START = 20000 alone
  // fails against the default STOP of 20000. START must be strictly lower, while the paired limits
  // below may be equal. These problems name only the file, since either line of a pair may be the
  // one to change.
  if (job.startHz >= job.stopHz) problems.push_back(fileName + ": START must lie below STOP");
  if (job.fsLower > job.fsUpper)
    problems.push_back(fileName + ": IMPFSLOWER lies above IMPFSUPPER");
  if (job.qLower > job.qUpper) problems.push_back(fileName + ": IMPQLOWER lies above IMPQUPPER");
  if (job.rubBuzz.startHz > job.rubBuzz.stopHz)
    problems.push_back(fileName + ": QCRBSTART lies above QCRBSTOP");
}

// The reference curve through the checks of the impedance screen's load of an impedance file.
FileCheck ReadReference(QcJob& job) {
  // Being static, the buffer stays off the stack and is shared by all calls, so two threads must
  // not load references at the same time.
  static ImpedanceFileData file;
  const FileCheck check =
      ReadImpedanceFile(QcFolderFile(job.directory, job.referenceFile).c_str(), file);
  // Copied only after a successful read, so a refused file leaves the job's curve untouched. The
  // size is taken from the destination, which requires both curves to have the same layout and
  // length.
  if (check) std::memcpy(job.reference, file.curve, sizeof job.reference);
  return check;
}

// The reference curve and the tolerance table; a problem names the line that gave the file.
void ReadJobFiles(QcJob& job, const std::string& fileName, int refLine, int limLine,
                  std::vector<std::string>& problems) {
  // A problem with the reference does not end the function: the tolerance table is still checked,
  // so both files can be reported in one run.
  if (job.referenceFile.empty()) {
    problems.push_back(fileName + ": IMPREFCURVE, the reference curve, is missing");
  } else if (const FileCheck check = ReadReference(job); !check) {
    // In the words of the impedance screen's load, which refuses the same files.
    problems.push_back(WhereLine(fileName, refLine) + "the reference curve '" + job.referenceFile +
                       "' cannot be loaded: " + check.reason);
  } else if (job.reference[0].Frequency <= 0.0f) {
    // Curves end at the first point without a positive frequency, so such a point at index 0 means
    // an empty curve. ReferenceMagnitudeAt relies on there being at least one point.
    problems.push_back(WhereLine(fileName, refLine) + "the reference curve '" + job.referenceFile +
                       "' holds no points");
  }
  if (job.limitsFile.empty()) {
    problems.push_back(fileName + ": IMPREFLIMITS, the tolerance table, is missing");
    return;
  }
  std::vector<uint8_t> bytes;
  if (!dos::ReadFile(QcFolderFile(job.directory, job.limitsFile).c_str(), bytes)) {
    problems.push_back(WhereLine(fileName, limLine) + "the tolerance table '" + job.limitsFile +
                       "' cannot be read");
    return;
  }
  // These problems carry the tolerance file's own name and line numbers, not those of the job
  // file.
  for (const std::string& p :
       ParseToleranceText(std::string(bytes.begin(), bytes.end()), job.limitsFile, job.tolerances,
                          job.absoluteLimits))
    problems.push_back(p);
}

}  // namespace

// An empty directory must give the bare name, since a leading backslash would point to the root of
// the drive. "QC" and "REF.IMP" give "QC\REF.IMP".
std::string QcFolderFile(const std::string& directory, const std::string& name) {
  if (directory.empty()) return name;
  return directory + "\\" + name;
}

// The first line with content must name the kind of table, and each later one is either accepted
// as a row or reported. The rows are emptied at the start, while the absolute flag is written only
// once the kind is known.
std::vector<std::string> ParseToleranceText(const std::string& text, const std::string& fileName,
                                            std::vector<ToleranceRow>& rows, bool& absolute) {
  std::vector<std::string> problems;
  rows.clear();
  bool haveKind = false;
  const std::vector<std::string> lines = Lines(text);
  for (size_t n = 0; n < lines.size(); ++n) {
    const std::string where = WhereLine(fileName, int(n + 1));
    const std::string line = Trim(StripComment(lines[n]));
    if (line.empty()) continue;
    if (!haveKind) {
      const std::string u = Upper(line);
      if (u != "ABSOLUTE" && u != "RELATIVE") {
        problems.push_back(where + "the first setting must be ABSOLUTE or RELATIVE");
        // Parsing stops here because the rows cannot be interpreted without knowing the kind.
        return problems;
      }
      absolute = u == "ABSOLUTE";
      haveKind = true;
      continue;
    }
    // Catches anything after the third number: "100 8 6" converts three fields and passes, "100 8
    // 6 x" converts four and "100 8" only two, so both are refused. The finite tests are needed
    // because sscanf also accepts "inf" and "nan"; they run only when all three numbers were set.
    char extra = 0;
    float f, up, lo;
    if (std::sscanf(line.c_str(), "%f %f %f %c", &f, &up, &lo, &extra) != 3 || !std::isfinite(f) ||
        !std::isfinite(up) || !std::isfinite(lo)) {
      problems.push_back(where + "'" + line + "' is not FREQUENCY UPPER LOWER");
      continue;
    }
    // Frequencies must be positive and strictly rising because QcLimitsAt divides by the logarithm
    // of the ratio of neighbouring rows, which is zero for equal ones. The comparison is with the
    // last accepted row, so a refused row does not count.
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
  // Too few rows are reported only when nothing else was, since refused rows already explain the
  // shortage.
  if (!haveKind)
    problems.push_back(fileName + ": no ABSOLUTE or RELATIVE line");
  else if (rows.size() < 2 && problems.empty())
    problems.push_back(fileName + ": a tolerance table needs at least two rows");
  return problems;
}

std::vector<std::string> ParseQcJob(const std::string& text, const std::string& fileName,
                                    const std::string& directory, QcJob& job, bool readFiles) {
  // Starts from the defaults, so a QcJob used before carries nothing over from an earlier file.
  job = QcJob{};
  job.fileName = fileName;
  job.directory = directory;
  std::vector<std::string> problems;
  std::vector<std::string> seen;
  int refLine = 0, limLine = 0;
  const std::vector<std::string> lines = Lines(text);
  for (size_t n = 0; n < lines.size(); ++n) {
    const std::string where = WhereLine(fileName, int(n + 1));
    const std::string line = Trim(StripComment(lines[n]));
    if (line.empty()) continue;
    // The split is at the first '=', so the value may hold more of them, as a database connection
    // string does.
    const size_t eq = line.find('=');
    if (eq == std::string::npos) {
      problems.push_back(where + "'" + line + "' is not KEYWORD = value");
      continue;
    }
    const std::string key = Upper(Trim(line.substr(0, eq)));
    const QcKeyword* entry = FindKeyword(key);
    if (entry == nullptr) {
      problems.push_back(where + "unknown keyword '" + key + "'");
      continue;
    }
    if (std::find(seen.begin(), seen.end(), key) != seen.end()) {
      problems.push_back(where + key + " is given twice");
      continue;
    }
    // Noted before the value is checked, so a second line with the same keyword is reported even
    // when the first was refused, and a later line never replaces an earlier one.
    seen.push_back(key);
    Value v;
    v.text = Trim(line.substr(eq + 1));
    if (const std::string p = TypeProblem(*entry, key, v); !p.empty()) {
      problems.push_back(where + p);
      continue;
    }
    // Keywords that are not acted on have had their type checked by now, but their meaning is not
    // checked: SINUS = abc is a problem, while any number is accepted and the keyword is just
    // listed.
    if (!entry->used) {
      job.notUsed.push_back(key);
      continue;
    }
    if (const std::string p = MeaningProblem(key, v); !p.empty()) {
      problems.push_back(where + p);
      continue;
    }
    // Kept so that ReadJobFiles can name the line that gave a file which fails to load.
    if (key == "IMPREFCURVE") refLine = int(n + 1);
    if (key == "IMPREFLIMITS") limLine = int(n + 1);
    Apply(job, key, v);
  }
  // Runs even after earlier problems, so faults between settings show up in the same run as faults
  // in single lines.
  CheckWholeJob(job, fileName, problems);
  if (readFiles) {
    ReadJobFiles(job, fileName, refLine, limLine, problems);
  } else {
    if (job.referenceFile.empty()) problems.push_back(fileName + ": IMPREFCURVE is missing");
    if (job.limitsFile.empty()) problems.push_back(fileName + ": IMPREFLIMITS is missing");
  }
  return problems;
}

// When the file cannot be read, the job is returned unchanged; otherwise ParseQcJob resets it
// first.
std::vector<std::string> LoadQcJob(const char* dosName, QcJob& job, bool readFiles) {
  std::vector<uint8_t> bytes;
  const std::string name = dosName;
  if (!dos::ReadFile(dosName, bytes)) return {name + ": the job file cannot be read"};
  // Either kind of slash ends the folder part: "C:\QC\JOB.STP" gives "C:\QC", and a bare file name
  // gives an empty directory.
  const size_t slash = name.find_last_of("\\/");
  const std::string directory = slash == std::string::npos ? "" : name.substr(0, slash);
  return ParseQcJob(std::string(bytes.begin(), bytes.end()), name, directory, job, readFiles);
}
