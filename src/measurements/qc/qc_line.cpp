#include "measurements/qc/qc_line.h"

#include <algorithm>
#include <cstdio>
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
#include "measurements/qc/qc_text.h"
#include "platform/dos.h"

QcLine TheQcLine;

namespace {

std::string InJob(const std::string& name) {
  return QcFolderFile(TheQcLine.job.directory, name);
}

// The counter of the last row of the log, 0 when there is none. A row cut short by a crash
// still counts when its counter is complete.
uint32_t LastLoggedCounter() {
  std::vector<uint8_t> bytes;
  if (!dos::ReadFile(InJob(kQcLogName).c_str(), bytes)) return 0;
  uint32_t last = 0;
  for (const std::string& line : qc::Lines(std::string(bytes.begin(), bytes.end()))) {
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

void StoreCounter(uint32_t counter) {
  const uint8_t bytes[4] = {uint8_t(counter), uint8_t(counter >> 8), uint8_t(counter >> 16),
                            uint8_t(counter >> 24)};
  // The line's own: without it the next start takes the counter from the log's last row.
  static_cast<void>(dos::WriteFile(InJob(kQcCounterName).c_str(), bytes, 4));
}

// Appends one line; the file is closed at once so the row is out of the program's hands.
bool AppendLogLine(const std::string& row) {
  const std::string name = InJob(kQcLogName);
  int h = dos::Open(name.c_str(), dos::OpenMode::ReadWrite);
  std::string text;
  if (h < 0) {
    h = dos::Open(name.c_str(), dos::OpenMode::Write);
    if (h < 0) return false;
    text = std::string(kQcLogHeader) + "\r\n";
  } else {
    const int32_t size = dos::FileSize(h);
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
  return dos::Close(h) && written;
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

void StartQcLine(const QcJob& job) {
  TheQcLine = QcLine{};
  TheQcLine.job = job;
  TheQcLine.counter = std::max(StoredCounter(), LastLoggedCounter());
  NameNextUnitFile();
  ImpedanceQc.sequenceAbort = false;
}

QcUnitResult TestNextUnit(CurvePoint* curve) {
  QcLine& line = TheQcLine;
  const QcJob& job = line.job;
  if (machine::OperatorAction(machine::OperatorActionKind::NextUnit) ==
      machine::OperatorAnswer::NoUnitLeft) {
    line.noUnitLeft = true;
    return line.last;
  }
  {
    // A job measures its units as its reference was measured: by the speed's fixed passes.
    const SettleSettings kept = ImpSettle;
    ImpSettle = kSettleOff;
    SweepImpedance(curve, ImpSettings.ImpedanceMode, job.startHz, job.stopHz,
                   ResolutionStepRatio(job.resolution), ImpSettings.Speed,
                   ImpSettings.ReferenceResistance);
    ImpSettle = kept;
  }
  // A curve cut short would be judged on the points before the stop, and logged as measured.
  if (SweepStopReport() != nullptr) {
    line.sweepStopped = true;
    return line.last;
  }
  QcUnitResult r = JudgeUnit(job, curve);
  r.counter = ++line.counter;
  ++line.units;
  (r.pass ? line.passed : line.failed)++;
  SaveUnitFiles(curve, r);
  // The row first, then the counter: a crash between the two leaves the row, and the restart
  // takes the counter from the log.
  if (!AppendLogLine(QcLogRow(r, LogStamp().c_str()))) r.notWritten.push_back(kQcLogName);
  StoreCounter(r.counter);
  NameNextUnitFile();
  line.last = r;
  return r;
}

std::string QcNoUnitLeftText() {
  return "the batch is used up after " + std::to_string(TheQcLine.units) + " units";
}

std::string QcSweepStopText() {
  return "unit " + std::to_string(TheQcLine.counter + 1) + " is neither judged nor logged";
}

std::string QcSummary() {
  const QcLine& l = TheQcLine;
  char text[128];
  std::snprintf(text, sizeof text, "units %d, passed %d, failed %d, yield %.1f %%", l.units,
                l.passed, l.failed, l.units ? 100.0 * l.passed / l.units : 0.0);
  return text;
}
