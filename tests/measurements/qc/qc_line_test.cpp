// The production line: a batch of units sorted as an independent check of their true
// parameters says, the log and the counter across a restart, and the files the disk refuses.
#include "measurements/qc/qc_line.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>

#include "bench/devices.h"
#include "impedance/bench_session.h"
#include "impedance/imp_file.h"
#include "impedance/impedance_modes.h"
#include "impedance/impedance_settings.h"
#include "impedance/line_hooks.h"
#include "platform/dos.h"
#include "qc_fixture.h"

namespace {

using namespace qc_test;

// The verdict of one unit from its true parameters, as the line should sort it, or "unclear"
// when a true value lies within the measurement error of a limit.
enum class Truth { Pass, Fail, Unclear };
struct Errors {
  double fsPercent, qtsPercent, zPercent;
};

Truth IndependentVerdict(const QcJob& job, const bench::DeviceConfig& d, const Errors& e) {
  const double fs = d.Fs;
  const double qts = d.Qms * d.Qes / (d.Qms + d.Qes);
  bool fail = false, unclear = false;
  auto window = [&](double v, double lo, double hi, double errPercent) {
    const double margin = std::min(v - lo, hi - v) / v * 100.0;
    if (margin < -errPercent)
      fail = true;
    else if (margin <= errPercent)
      unclear = true;
  };
  window(fs, job.fsLower, job.fsUpper, e.fsPercent);
  window(qts, job.qLower, job.qUpper, e.qtsPercent);
  // The curve on the sweep grid against the table around the golden unit's true curve.
  const bench::DeviceConfig golden;
  const auto& t = job.tolerances;
  for (float hz : SweepGrid(job.stopHz)) {
    if (hz <= t.front().Frequency || hz >= t.back().Frequency) continue;
    size_t r = 0;
    while (t[r + 1].Frequency < hz) ++r;
    const double x = std::log(hz / t[r].Frequency) / std::log(t[r + 1].Frequency / t[r].Frequency);
    const double ref = std::abs(bench::DeviceImpedance(golden, 2 * std::numbers::pi * hz));
    const double up = ref + t[r].Upper + x * (t[r + 1].Upper - t[r].Upper);
    const double lo = ref + t[r].Lower + x * (t[r + 1].Lower - t[r].Lower);
    const double z = std::abs(bench::DeviceImpedance(d, 2 * std::numbers::pi * hz));
    window(z, lo, up, e.zPercent);
  }
  if (fail) return Truth::Fail;
  return unclear ? Truth::Unclear : Truth::Pass;
}

TEST_F(QcFiles, BatchOf200IsSortedAsTheTrueParametersSay) {
  impedance_test::BenchSession session;
  ASSERT_EQ(session.Start("batch=200 spread=12 batch.seed=7"), "");
  dos::SetProgramRoot(dir_.Path().string());
  ResetImpedanceState();
  ImpSettings.Speed = 0;
  QcJob job;
  ASSERT_TRUE(ParseQcJob(GoodJob(), "LINE.STP", "", job).empty());
  StartQcLine(job);
  // What the line's measurement may be off by: the fit's grid for Fs and Qts, the board for |Z|
  // (an uncalibrated board: sin.cal is not made here).
  // The Qts of the fit is the coarsest: its grid spans only three curve steps around the
  // bandwidth estimate.
  const Errors errors{1.5, 6.0, 4.5};
  static ImpedanceCurve curve;
  int agree = 0, unclear = 0, passes = 0, fails = 0;
  double worstFs = 0, worstQts = 0, sumQts = 0, worstZ = 0;
  std::vector<std::string> disagreements;
  for (int n = 1; n <= 200; ++n) {
    const QcUnitResult r = TestNextUnit(curve);
    ASSERT_EQ(session.Bench().Unit(), n);
    const bench::DeviceConfig d = session.Bench().UnitDevice();
    const double qts = d.Qms * d.Qes / (d.Qms + d.Qes);
    if (r.resonanceFound) {
      worstFs = std::max(worstFs, std::abs(r.fs - d.Fs) / d.Fs * 100);
      worstQts = std::max(worstQts, std::abs(r.qts - qts) / qts * 100);
      sumQts += (r.qts - qts) / qts * 100;
    }
    for (int i = 0; curve[i].Frequency > 0.0f; ++i) {
      const float hz = curve[i].Frequency;
      if (hz <= job.tolerances.front().Frequency || hz >= job.tolerances.back().Frequency) continue;
      const double truth = std::abs(bench::DeviceImpedance(d, 2 * std::numbers::pi * hz));
      worstZ = std::max(worstZ, std::abs(std::hypot(curve[i].Re, curve[i].Im) / truth - 1) * 100);
    }
    (r.pass ? passes : fails)++;
    const Truth t = IndependentVerdict(job, d, errors);
    if (t == Truth::Unclear) {
      ++unclear;
    } else if ((t == Truth::Pass) == r.pass) {
      ++agree;
    } else {
      disagreements.push_back("unit " + std::to_string(n) + ": " + (r.pass ? "PASS" : "FAIL") +
                              " at " + r.worstWhere + " " + std::to_string(r.worstMargin));
    }
  }
  for (const std::string& s : disagreements) ADD_FAILURE() << s;
  std::printf(
      "batch: %d sorted as the check says, %d within the measurement error of a limit, "
      "passed %d, failed %d; largest errors Fs %.2f %%, Qts %.2f %% (mean %+.2f %%), |Z| %.2f %%\n",
      agree, unclear, passes, fails, worstFs, worstQts, sumQts / 200, worstZ);
  EXPECT_EQ(agree + unclear, 200);
  // A check that excepts most units checks nothing; a batch that all passes or all fails neither.
  EXPECT_LT(unclear, 80);
  EXPECT_GT(passes, 20);
  EXPECT_GT(fails, 20);
  EXPECT_LT(worstFs, errors.fsPercent);
  EXPECT_LT(worstQts, errors.qtsPercent);
  EXPECT_LT(worstZ, errors.zPercent);
  // Every unit has its row, in order.
  std::istringstream log(ReadText(dir_, kQcLogName));
  std::string line;
  std::getline(log, line);
  EXPECT_EQ(line, std::string(kQcLogHeader) + "\r");
  int rows = 0;
  while (std::getline(log, line)) {
    ++rows;
    EXPECT_EQ(line.substr(0, line.find(',')), std::to_string(rows));
  }
  EXPECT_EQ(rows, 200);
  EXPECT_EQ(
      QcSummary(), "units 200, passed " + std::to_string(passes) + ", failed " +
                       std::to_string(fails) + ", yield " +
                       [&] {
                         char y[16];
                         std::snprintf(y, sizeof y, "%.1f", passes / 2.0);
                         return std::string(y);
                       }() +
                       " %");
}

TEST_F(QcFiles, RestartContinuesTheCounterAndKeepsEveryRow) {
  impedance_test::BenchSession session;
  ASSERT_EQ(session.Start("batch=20 spread=5"), "");
  dos::SetProgramRoot(dir_.Path().string());
  ResetImpedanceState();
  ImpSettings.Speed = 0;
  QcJob job;
  ASSERT_TRUE(ParseQcJob(GoodJob("IMPAUTOSAVE = YES\nIMPTXTSAVE = YES\nIMPSAVENAME = WF\n"),
                         "LINE.STP", "", job)
                  .empty());
  static ImpedanceCurve curve;
  StartQcLine(job);
  for (int i = 0; i < 3; ++i) TestNextUnit(curve);
  EXPECT_STREQ(ImpedanceQc.fileName, "WF000004.IMP");
  EXPECT_TRUE(std::filesystem::exists(dir_.File("WF000003.IMP")));
  EXPECT_TRUE(std::filesystem::exists(dir_.File("WF000003.TXT")));
  ImpedanceFileData saved;
  ASSERT_TRUE(ReadImpedanceFile("WF000002.IMP", saved).ok);
  // A crash after the row but before the counter: the counter file still says 2, and the row
  // of a fourth unit was cut short in the middle of its text.
  const uint8_t two[4] = {2, 0, 0, 0};
  ASSERT_TRUE(dos::WriteFile(kQcCounterName, two, 4));
  std::string log = ReadText(dir_, kQcLogName);
  WriteText(dir_, kQcLogName, log + "4,2026-12-24,07:0");
  StartQcLine(job);
  EXPECT_EQ(TheQcLine.counter, 4u);
  const QcUnitResult r = TestNextUnit(curve);
  EXPECT_EQ(r.counter, 5u);
  EXPECT_EQ(r.savedAs, "WF000005.IMP");
  const std::string after = ReadText(dir_, kQcLogName);
  EXPECT_EQ(after.substr(0, log.size()), log) << "rows before the crash are kept as they were";
  EXPECT_NE(after.find("4,2026-12-24,07:0\r\n5,"), std::string::npos);
  // A counter file ahead of the log (rows lost elsewhere) is not taken back.
  const uint8_t nine[4] = {9, 0, 0, 0};
  ASSERT_TRUE(dos::WriteFile(kQcCounterName, nine, 4));
  StartQcLine(job);
  EXPECT_EQ(TheQcLine.counter, 9u);
}

// The line of a job that saves the curve and its text, on a bench with a batch.
class QcRecords : public QcFiles {
 protected:
  void StartLine(const std::string& extra = "IMPAUTOSAVE = YES\nIMPTXTSAVE = YES\n") {
    ASSERT_EQ(session_.Start("batch=20 spread=5"), "");
    dos::SetProgramRoot(dir_.Path().string());
    ResetImpedanceState();
    ImpSettings.Speed = 0;
    ASSERT_TRUE(ParseQcJob(GoodJob(extra + "IMPSAVENAME = WF\n"), "LINE.STP", "", job_).empty());
    StartQcLine(job_);
  }
  std::vector<std::string> LoggedCounters() {
    std::istringstream log(ReadText(dir_, kQcLogName));
    std::vector<std::string> counters;
    for (std::string line; std::getline(log, line);)
      counters.push_back(line.substr(0, line.find(',')));
    return counters;
  }
  impedance_test::BenchSession session_;
  QcJob job_;
  ImpedanceCurve curve_;
};

// Any file of a unit the disk refuses (a folder stands where it goes, the disk fills up in the
// middle of it, the log is read-only) stops the line on that unit: the unit is not counted, the
// refused file is named, a curve that was not written is not given as saved, the log keeps its
// bytes, and the counter is not given again after a restart.
TEST_F(QcRecords, AUnitWhoseRecordTheDiskRefusesStopsTheLineAndItsCounterIsNotReused) {
  const struct {
    const char* refused;
    const char* folder;  // a folder in its place, or nullptr
    dos::Fault fault;    // or a fault of the disk, after `skip` of its kind
    int skip;
    const char* savedAs;
  } cases[] = {
      {kQcLogName, kQcLogName, dos::Fault::None, 0, "WF000002.IMP"},
      {"WF000002.IMP", "WF000002.IMP", dos::Fault::None, 0, ""},
      {"WF000002.TXT", "WF000002.TXT", dos::Fault::None, 0, "WF000002.IMP"},
      // The counter, the curve and the text are written, the log's row fills the disk.
      {kQcLogName, nullptr, dos::Fault::WriteHalfway, 3, "WF000002.IMP"},
      {kQcLogName, nullptr, dos::Fault::ModifyOpen, 0, "WF000002.IMP"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.refused) + " " + std::to_string(int(c.fault)));
    for (const auto& e : std::filesystem::directory_iterator(dir_.Path()))
      if (e.path().filename() != "REF.IMP" && e.path().filename() != "WOOFER.LIM")
        std::filesystem::remove_all(e.path());
    StartLine();
    ASSERT_TRUE(TestNextUnit(curve_).recorded);
    const std::string logBefore = ReadText(dir_, kQcLogName);
    if (c.folder) {
      if (c.folder == std::string(kQcLogName)) std::filesystem::remove(dir_.File(kQcLogName));
      std::filesystem::create_directory(dir_.File(c.folder));
    }
    dos::InjectFault(c.fault, c.skip, -1);
    const QcUnitResult r = TestNextUnit(curve_);
    dos::ClearFaults();
    EXPECT_EQ(r.counter, 2u);
    EXPECT_FALSE(r.recorded);
    EXPECT_EQ(r.notWritten, std::vector<std::string>{c.refused});
    EXPECT_EQ(r.savedAs, c.savedAs);
    EXPECT_EQ(TheQcLine.units, 1);
    EXPECT_EQ(TheQcLine.passed + TheQcLine.failed, 1);
    EXPECT_EQ(TheQcLine.stopped, std::string("unit 2 could not be recorded: ") + c.refused);
    if (!c.folder) {
      EXPECT_EQ(ReadText(dir_, kQcLogName), logBefore) << "the log keeps its bytes";
    }
    // The line takes no unit after it.
    EXPECT_EQ(TestNextUnit(curve_).counter, 0u);
    if (c.folder) std::filesystem::remove_all(dir_.File(c.folder));
    // The next run numbers on after the unit that was not recorded.
    StartQcLine(job_);
    EXPECT_EQ(TestNextUnit(curve_).counter, 3u);
    EXPECT_EQ(LoggedCounters().back(), "3");
  }
}

// A full disk from the counter on: nothing of the unit is measured, the line stops at once.
TEST_F(QcRecords, ACounterThatCannotBeWrittenStopsTheLineBeforeTheUnit) {
  StartLine("");
  dos::InjectFault(dos::Fault::WriteOpen, 0, -1);
  const QcUnitResult r = TestNextUnit(curve_);
  dos::ClearFaults();
  EXPECT_EQ(r.counter, 0u);
  EXPECT_EQ(TheQcLine.units, 0);
  EXPECT_EQ(TheQcLine.stopped, "the counter could not be written (QCCOUNT.DAT)");
  EXPECT_FALSE(std::filesystem::exists(dir_.File(kQcLogName)));
  EXPECT_EQ(session_.Bench().Unit(), 1) << "the bench put the unit on, the line did not sweep it";
}

// A log the disk cannot rename into place when it is new: the curve and the text before it were
// written under their names, the log is not there.
TEST_F(QcRecords, ANewLogThatCannotTakeItsNameIsNamedAsNotWritten) {
  StartLine();
  dos::InjectFault(dos::Fault::Rename, 3);
  const QcUnitResult r = TestNextUnit(curve_);
  dos::ClearFaults();
  EXPECT_EQ(r.notWritten, std::vector<std::string>{kQcLogName});
  EXPECT_EQ(r.savedAs, "WF000001.IMP");
  EXPECT_FALSE(std::filesystem::exists(dir_.File(kQcLogName)));
}

// Every unit in the job's database as the line judged it; the values of tests the line does
// not run stay NULL, and a further test's values and verdict go in with the unit.
TEST_F(QcRecords, EachUnitGoesToTheDatabaseWithItsSerialAndFurtherValues) {
  StartLine("");
  TheQcLine.station = "LINE 3";
  const QcUnitResult first = TestNextUnit(curve_);
  TheQcLine.furtherTests = [](QcUnitResult& r) {
    r.rubBuzz = 2.5f;
    r.pass = false;
    r.worstWhere = "rub and buzz";
  };
  std::vector<std::string> serials = {"SN-0042"};
  TheQcLine.nextSerial = [&]() -> std::optional<std::string> {
    if (serials.empty()) return std::nullopt;
    std::string s = serials.back();
    serials.pop_back();
    return s;
  };
  const QcUnitResult second = TestNextUnit(curve_);
  std::string problem;
  std::vector<QcUnitRecord> units;
  const auto results = OpenSqliteResults(dir_.File(kQcResultsName), problem);
  ASSERT_TRUE(results && results->Units("LINE.STP", units, problem)) << problem;
  ASSERT_EQ(units.size(), 2u);
  EXPECT_EQ(units[0].counter, 1u);
  EXPECT_EQ(units[0].serial, "1") << "counted";
  EXPECT_EQ(units[0].verdict, first.pass ? "PASS" : "FAIL");
  EXPECT_NEAR(units[0].fs, first.fs, 1e-4);
  EXPECT_NEAR(units[0].qts, first.qts, 1e-6);
  EXPECT_EQ(units[0].worstWhere, first.worstWhere);
  EXPECT_FALSE(units[0].thd || units[0].rubBuzz || units[0].polarity);
  EXPECT_EQ(units[0].station, "LINE 3");
  EXPECT_EQ(units[0].job, "LINE.STP");
  EXPECT_EQ(units[1].serial, "SN-0042") << "typed";
  EXPECT_EQ(units[1].verdict, "FAIL");
  EXPECT_EQ(units[1].worstWhere, "rub and buzz");
  EXPECT_EQ(units[1].rubBuzz, 2.5);
  EXPECT_FALSE(second.pass);
  // A serial that does not come stops the line before the unit.
  EXPECT_EQ(TestNextUnit(curve_).counter, 0u);
  EXPECT_EQ(TheQcLine.stopped, "no serial number came for the next unit");
}

// A database that refuses the unit stops the line on it like a refused file, its answer in
// the reason; a database that cannot be opened stops the line before its first unit.
TEST_F(QcRecords, ADatabaseThatRefusesTheUnitStopsTheLine) {
  StartLine("");
  ASSERT_TRUE(TestNextUnit(curve_).recorded);
  // Another writer put a unit 2 in (not through the counters): the line's unit 2 is refused.
  {
    std::string problem;
    auto other = OpenSqliteResults(dir_.File(kQcResultsName), problem);
    QcUnitRecord u;
    u.counter = 2, u.serial = "X", u.time = "T", u.station = "OTHER", u.job = "LINE.STP";
    u.verdict = "PASS", u.worstWhere = "-";
    ASSERT_TRUE(other && other->Store(u, problem)) << problem;
  }
  const QcUnitResult r = TestNextUnit(curve_);
  EXPECT_EQ(r.counter, 2u);
  EXPECT_EQ(r.notWritten, std::vector<std::string>{kQcResultsName});
  EXPECT_EQ(TheQcLine.stopped.rfind("unit 2 could not be recorded: QCRESULTS.SQLITE (the results "
                                    "database: UNIQUE constraint failed",
                                    0),
            0u)
      << TheQcLine.stopped;
  EXPECT_EQ(LoggedCounters().back(), "1") << "no row for a unit the database refused";
  EXPECT_EQ(TheQcLine.units, 1);

  std::filesystem::remove(dir_.File(kQcResultsName));
  std::filesystem::create_directory(dir_.File(kQcResultsName));
  StartQcLine(job_);
  EXPECT_EQ(TheQcLine.stopped.rfind("the results database: ", 0), 0u) << TheQcLine.stopped;
  EXPECT_EQ(TestNextUnit(curve_).counter, 0u);
}

// A log larger than DOS can seek in (4 GiB and its header here, sparse) takes no row: the row
// would land at the wrapped size, inside the log. The unit says its log was not written.
TEST_F(QcFiles, ALogBeyondThirtyTwoBitsTakesNoRow) {
  impedance_test::BenchSession session;
  ASSERT_EQ(session.Start("batch=2 spread=5"), "");
  dos::SetProgramRoot(dir_.Path().string());
  ResetImpedanceState();
  ImpSettings.Speed = 0;
  QcJob job;
  ASSERT_TRUE(ParseQcJob(GoodJob(""), "LINE.STP", "", job).empty());
  static ImpedanceCurve curve;
  StartQcLine(job);
  const std::string header = std::string(kQcLogHeader) + "\r\n";
  WriteText(dir_, kQcLogName, header);
  const uint64_t size = (uint64_t{1} << 32) + header.size();
  std::filesystem::resize_file(dir_.File(kQcLogName), size);
  const QcUnitResult r = TestNextUnit(curve);
  EXPECT_EQ(r.notWritten, std::vector<std::string>{kQcLogName});
  EXPECT_EQ(std::filesystem::file_size(dir_.File(kQcLogName)), size);
  std::ifstream log(dir_.File(kQcLogName), std::ios::binary);
  std::string start(2 * header.size(), '\0');
  log.read(start.data(), static_cast<std::streamsize>(start.size()));
  EXPECT_EQ(start, header + std::string(header.size(), '\0')) << "the log's start is as it was";
}

}  // namespace
