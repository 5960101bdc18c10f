#include "measurements/qc/qc_line.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "board/sine_engine.h"
#include "impedance/imp_file.h"
#include "impedance/impedance_modes.h"
#include "impedance/impedance_settings.h"
#include "impedance/line_hooks.h"
#include "impedance/text_export.h"
#include "machine/operator_action.h"
#include "measurements/qc/qc_polarity.h"
#include "measurements/qc/qc_text.h"
#include "platform/dos.h"

QcLine TheQcLine;
void (*QcFurtherTests)(QcUnitResult& r) = nullptr;

namespace {

std::string InJob(const std::string& name) {
  return QcFolderFile(TheQcLine.job.directory, name);
}

// The counter of the last rows of the log, 0 when there is none. A row cut short by a crash
// still counts when its counter is complete. Rows go in under the job's lock in the order their
// counters were taken, give or take the stations between; the log's tail holds the highest.
uint32_t LastLoggedCounter() {
  constexpr int32_t kTail = 8192;
  const int h = dos::Open(InJob(kQcLogName).c_str(), dos::OpenMode::Read);
  if (h < 0) return 0;
  const int32_t size = dos::FileSize(h);
  std::string tail(static_cast<size_t>(std::clamp<int32_t>(size, 0, kTail)), '\0');
  const bool read = size >= 0 && dos::Seek(h, static_cast<uint32_t>(size - int32_t(tail.size()))) &&
                    dos::Read(h, tail.data(), static_cast<uint32_t>(tail.size())) ==
                        static_cast<int>(tail.size());
  dos::Close(h);
  if (!read) return 0;
  std::vector<std::string> lines = qc::Lines(tail);
  // The first line of a tail that starts inside the log may be the end of a row.
  if (size > kTail && !lines.empty()) lines.erase(lines.begin());
  uint32_t last = 0;
  for (const std::string& line : lines) {
    long n;
    const std::string first = line.substr(0, line.find(','));
    if (line.find(',') != std::string::npos && qc::ParseWhole(first, n) && n > 0)
      last = std::max(last, static_cast<uint32_t>(n));
  }
  return last;
}

uint32_t StoredCounter() {
  std::vector<uint8_t> bytes;
  if (!dos::ReadFile(InJob(kQcCounterName).c_str(), bytes) || bytes.size() != 4) return 0;
  return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
         uint32_t(bytes[3]) << 24;
}

bool StoreCounter(uint32_t counter) {
  const uint8_t bytes[4] = {uint8_t(counter), uint8_t(counter >> 8), uint8_t(counter >> 16),
                            uint8_t(counter >> 24)};
  return dos::WriteFile(InJob(kQcCounterName).c_str(), bytes, 4);
}

// Appends one line; the file is closed at once so the row is out of the program's hands. A log
// that is there but cannot be opened for appending (read-only) takes no row: writing it from
// scratch would throw its rows away. A row the disk took only part of is cut off again.
bool AppendLogLine(const std::string& row) {
  const std::string name = InJob(kQcLogName);
  int h = dos::Open(name.c_str(), dos::OpenMode::ReadWrite);
  std::string text;
  int32_t size = 0;
  const bool appending = h >= 0;
  if (!appending) {
    if (dos::FileExists(name.c_str())) return false;
    h = dos::Open(name.c_str(), dos::OpenMode::Write);
    if (h < 0) return false;
    text = std::string(kQcLogHeader) + "\r\n";
  } else {
    size = dos::FileSize(h);
    if (size < 0) {  // beyond what DOS can seek to: the row would land inside the log
      dos::Close(h);
      return false;
    }
    if (size > 0) {
      // A row cut short by a crash gets its line end, so the next row stands on its own line.
      char lastByte = 0;
      dos::Seek(h, static_cast<uint32_t>(size - 1));
      dos::Read(h, &lastByte, 1);
      if (lastByte != '\n') text = "\r\n";
    }
    dos::Seek(h, static_cast<uint32_t>(size));
  }
  text += row + "\r\n";
  const bool written = dos::Write(h, text.data(), static_cast<uint32_t>(text.size())) ==
                       static_cast<int>(text.size());
  const bool closed = dos::Close(h);
  // A file written from scratch keeps its old state by itself; an appended one is cut back.
  if (!(written && closed) && appending)
    static_cast<void>(dos::TruncateFile(name.c_str(), static_cast<uint32_t>(size)));
  return written && closed;
}

std::string SaveNameFor(uint32_t counter, const char* extension) {
  // Eight characters: the stem, then the counter in the digits that are left.
  const std::string& stem = TheQcLine.job.saveName;
  std::string digits = std::to_string(counter);
  const size_t room = 8 - std::min<size_t>(stem.size(), 8);
  if (digits.size() > room) digits = digits.substr(digits.size() - room);
  return stem + std::string(room - digits.size(), '0') + digits + "." + extension;
}

// The unit's curve and its text, as the job asks; savedAs only names a curve that was written.
void SaveUnitFiles(const CurvePoint* curve, QcUnitResult& r) {
  const QcJob& job = TheQcLine.job;
  if (job.autoSave) {
    const std::string name = SaveNameFor(r.counter, "IMP");
    ImpedanceFileData data;
    std::snprintf(data.name, sizeof data.name, "%.8s", name.c_str());
    std::snprintf(data.comment, sizeof data.comment, "%s", r.pass ? "PASS" : "FAIL");
    data.settings = ImpSettings;
    std::memcpy(data.curve, curve, sizeof data.curve);
    if (WriteImpedanceFile(InJob(name).c_str(), data))
      r.savedAs = name;
    else
      r.notWritten.push_back(name);
  }
  if (job.textSave) {
    const std::string name = SaveNameFor(r.counter, "TXT");
    const std::string text = ImpedanceExportText(curve);
    if (!dos::WriteFile(InJob(name).c_str(), text.data(), static_cast<uint32_t>(text.size())))
      r.notWritten.push_back(name);
  }
}

// The date and time of the host, which is the line's wall clock: "2026-12-24,07:00:00".
std::string LogStamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d,%H:%M:%S", &local);
  return stamp;
}

}  // namespace

bool QcResultsHostPath(const QcJob& job, std::string& hostPath) {
  // A host file: its name is longer than DOS names are.
  std::string lock;
  if (!dos::HostPath(QcFolderFile(job.directory, kQcLockName).c_str(), lock)) return false;
  hostPath = lock.substr(0, lock.find_last_of('/') + 1) + kQcResultsName;
  return true;
}

std::string QcJobName(const QcJob& job) {
  return dos::UpCase(job.fileName.substr(job.fileName.find_last_of("\\/") + 1));
}

void NameNextUnitFile() {
  std::snprintf(ImpedanceQc.fileName, sizeof ImpedanceQc.fileName, "%s",
                SaveNameFor(TheQcLine.counter + 1, "IMP").c_str());
}

std::string QcLogRow(const QcUnitResult& r, const char* dateTime) {
  char row[256];
  std::snprintf(row, sizeof row, "%u,%s,%s,%.3f,%.4f,%.3f,%.2f,%s", r.counter, dateTime,
                r.pass ? "PASS" : "FAIL", r.fs, r.qts, r.re, r.worstMargin,
                r.worstWhere.empty() ? "-" : r.worstWhere.c_str());
  return row;
}

namespace {

// Stations on one job open the database, take their counters and write their rows one at a
// time, under the lock file in the job folder.
class JobLock {
 public:
  JobLock() : lock_(dos::Lock(InJob(kQcLockName).c_str())) {}
  ~JobLock() { dos::Unlock(lock_); }
  JobLock(const JobLock&) = delete;
  JobLock& operator=(const JobLock&) = delete;
  bool Held() const { return lock_ >= 0; }

 private:
  int lock_;
};

std::string StationName(const std::string& given) {
  if (!given.empty()) return given;
  const char* fromEnvironment = std::getenv("QCSTATION");
  if (fromEnvironment && *fromEnvironment) return fromEnvironment;
  char host[256] = {};
  return gethostname(host, sizeof host - 1) == 0 && host[0] ? host : "STATION";
}

std::string JobName() {
  return QcJobName(TheQcLine.job);
}

}  // namespace

void StartQcLine(const QcJob& job, const std::string& station) {
  // The old line's database closes before the new one opens.
  TheQcLine.results.reset();
  TheQcLine = QcLine{};
  QcLine& line = TheQcLine;
  line.job = job;
  line.station = StationName(station);
  if (QcFurtherTests) line.furtherTests = QcFurtherTests;
  line.counter = std::max(StoredCounter(), LastLoggedCounter());
  std::string host, problem;
  // Stations that start together would each set the new database up.
  const JobLock lock;
  if (!QcResultsHostPath(job, host))
    line.stopped = std::string("the results database has no place (") + kQcResultsName + ")";
  else if (!(line.results = OpenQcResults(job.database, host, problem)))
    line.stopped = problem;
  NameNextUnitFile();
  ImpedanceQc.sequenceAbort = false;
}

namespace {

// The next unit's counter: one above every counter any station of the job took (the database
// hands it out), kept in the counter file before the unit is measured, so that no counter is
// given twice even when the unit's records are lost afterwards. 0, and why in `problem`, when
// it cannot be taken or kept.
uint32_t TakeCounter(std::string& problem) {
  const JobLock lock;
  problem = std::string("the counter could not be written (") + kQcCounterName + ")";
  if (!lock.Held()) return 0;
  QcLine& line = TheQcLine;
  const uint32_t files = std::max({StoredCounter(), LastLoggedCounter(), line.counter}) + 1;
  std::string refused;
  const uint32_t next = line.results->TakeCounter(JobName(), files, refused);
  if (next == 0) problem = refused;
  return next != 0 && StoreCounter(next) ? next : 0;
}

QcUnitRecord UnitRecord(const QcUnitResult& r) {
  const QcLine& line = TheQcLine;
  QcUnitRecord u;
  u.counter = r.counter;
  u.serial = r.serial;
  std::string stamp = LogStamp();
  stamp[stamp.find(',')] = ' ';
  u.time = stamp;
  u.station = line.station;
  u.job = JobName();
  u.verdict = r.pass ? "PASS" : "FAIL";
  u.fs = r.fs, u.qts = r.qts, u.re = r.re, u.worstMargin = r.worstMargin;
  u.worstWhere = r.worstWhere.empty() ? "-" : r.worstWhere;
  for (auto [value, column] : {std::pair{&r.thd, &u.thd}, std::pair{&r.rubBuzz, &u.rubBuzz},
                               std::pair{&r.polarity, &u.polarity}})
    if (*value) *column = **value;
  return u;
}

// The unit in the database, then its row in the log; what was not written goes to notWritten
// (the database by its file's name, or QCDATABASE for a server).
void RecordUnit(QcUnitResult& r) {
  const JobLock lock;
  std::string problem;
  if (!lock.Held() || !TheQcLine.results->Store(UnitRecord(r), problem)) {
    r.notWritten.push_back(TheQcLine.results->Name());
    r.problem = problem;
    return;
  }
  if (!AppendLogLine(QcLogRow(r, LogStamp().c_str()))) r.notWritten.push_back(kQcLogName);
}

std::string NameList(const std::vector<std::string>& names) {
  std::string list;
  for (const std::string& name : names) list += (list.empty() ? "" : " ") + name;
  return list;
}

}  // namespace

void SweepUnit(const QcJob& job, CurvePoint* curve) {
  // A job measures its units as its reference was measured: by the speed's fixed passes.
  const SettleSettings kept = ImpSettle;
  ImpSettle = kSettleOff;
  SweepImpedance(curve, ImpSettings.ImpedanceMode, job.startHz, job.stopHz,
                 ResolutionStepRatio(job.resolution), ImpSettings.Speed,
                 ImpSettings.ReferenceResistance);
  ImpSettle = kept;
}

QcUnitResult TestNextUnit(CurvePoint* curve) {
  QcLine& line = TheQcLine;
  const QcJob& job = line.job;
  if (!line.stopped.empty()) return QcUnitResult{};
  if (machine::OperatorAction(machine::OperatorActionKind::NextUnit) ==
      machine::OperatorAnswer::NoUnitLeft) {
    line.noUnitLeft = true;
    return line.last;
  }
  std::optional<std::string> serial;
  if (line.nextSerial && !(serial = line.nextSerial())) {
    line.stopped = "no serial number came for the next unit";
    return QcUnitResult{};
  }
  std::string problem;
  const uint32_t counter = TakeCounter(problem);
  if (counter == 0) {
    line.stopped = problem;
    return QcUnitResult{};
  }
  SweepUnit(job, curve);
  // A curve cut short would be judged on the points before the stop, and logged as measured;
  // its counter stays taken, a gap in the numbers as after a kill.
  if (SweepStopReport() != nullptr) {
    line.sweepStopped = true;
    line.stoppedUnit = counter;
    return line.last;
  }
  QcUnitResult r = JudgeUnit(job, curve);
  r.counter = line.counter = counter;
  r.serial = serial && !serial->empty() ? *serial : std::to_string(counter);
  if (job.polarity) CheckPolarity(r);
  if (line.furtherTests) line.furtherTests(r);
  SaveUnitFiles(curve, r);
  RecordUnit(r);
  r.recorded = r.notWritten.empty();
  if (r.recorded) {
    ++line.units;
    (r.pass ? line.passed : line.failed)++;
  } else {
    // A unit whose records are not complete is not tested as far as the line knows.
    line.stopped =
        "unit " + std::to_string(r.counter) + " could not be recorded: " + NameList(r.notWritten);
    if (!r.problem.empty()) line.stopped += " (" + r.problem + ")";
  }
  NameNextUnitFile();
  line.last = r;
  return r;
}

std::string QcNoUnitLeftText() {
  return "the batch is used up after " + std::to_string(TheQcLine.units) + " units";
}

std::string QcSweepStopText() {
  return "unit " + std::to_string(TheQcLine.stoppedUnit) + " is neither judged nor logged";
}

std::string QcSummary() {
  const QcLine& l = TheQcLine;
  char text[128];
  std::snprintf(text, sizeof text, "units %d, passed %d, failed %d, yield %.1f %%", l.units,
                l.passed, l.failed, l.units ? 100.0 * l.passed / l.units : 0.0);
  return text;
}
