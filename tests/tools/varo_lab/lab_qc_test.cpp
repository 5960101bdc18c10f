// varo-lab qc as a line engineer runs it: one line per unit and the summary, and a unit whose
// file the disk refuses, which ends the run with a message and a non-zero status.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench.h"
#include "bench/bench_config.h"
#include "bench/devices.h"
#include "impedance/imp_file.h"
#include "impedance/impedance_modes.h"
#include "json_value.h"
#include "lab_run.h"
#include "measurements/qc/qc_line.h"
#include "measurements/qc/qc_results.h"
#include "platform/dos.h"
#include "scratch_dir.h"

namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A job folder: the golden woofer's true curve as the reference, a wide relative table.
void WriteJobFolder(const test_support::ScratchDir& dir) {
  dos::SetProgramRoot(dir.Path().string());
  ImpedanceFileData data;
  const bench::DeviceConfig golden;
  int i = 0;
  for (float hz = 10.0f; hz < 2000.0f && i < kCurvePoints - 1; hz *= ResolutionStepRatio(3), ++i) {
    const std::complex<double> z = bench::DeviceImpedance(golden, 2 * std::numbers::pi * hz);
    data.curve[i] = {float(z.real()), float(z.imag()), hz};
  }
  ASSERT_TRUE(WriteImpedanceFile("REF.IMP", data));
  std::ofstream(dir.File("LIM.TXT")) << "RELATIVE\n15 5 -5\n1500 5 -5\n";
  std::ofstream(dir.File("JOB.STP")) << "IMPREFCURVE = REF.IMP\nIMPREFLIMITS = LIM.TXT\n"
                                        "STOP = 2000\nIMPAUTOSAVE = YES\nIMPSAVENAME = WF\n";
}

TEST(VaroLabQc, AUnitWhoseCurveTheDiskRefusesEndsTheRunWithAMessage) {
  const struct {
    const char* refused;  // a folder stands where this file goes; nullptr: none
    int status;
    std::vector<std::string> saved;  // the names on the unit lines
    const char* message;
  } cases[] = {
      {nullptr, 0, {"WF000001.IMP", "WF000002.IMP", "WF000003.IMP"}, ""},
      {"WF000002.IMP",
       1,
       {"WF000001.IMP", ""},
       "varo-lab: unit 2 could not be recorded: WF000002.IMP; the line stops\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.refused ? c.refused : "none refused");
    const test_support::ScratchDir dir;
    WriteJobFolder(dir);
    if (c.refused) std::filesystem::create_directory(dir.File(c.refused));
    const LabRun run = RunLab("--bench \"batch=3 spread=5\" qc JOB.STP --units 3", dir.Path());
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(run.err, c.message);
    const std::vector<std::string> lines = Lines(run.out);
    ASSERT_EQ(lines.size(), c.saved.size() + 1) << run.out;
    for (size_t u = 0; u < c.saved.size(); ++u) {
      const std::string& line = lines[u];
      const bool named = line.size() > 12 && line.substr(line.size() - 12) ==
                                                 "WF00000" + std::to_string(u + 1) + ".IMP";
      EXPECT_EQ(named, !c.saved[u].empty()) << line;
    }
    // The unit the line could not record is not counted.
    const size_t recorded = c.saved.size() - (c.refused ? 1 : 0);
    EXPECT_EQ(lines.back().rfind("units " + std::to_string(recorded) + ", ", 0), 0u)
        << lines.back();
  }
}

// The disk fills up under the tool (a file size limit the tool inherits; the signal it would send
// ignored, so a write past it fails as on a full disk): the curves and the database, bigger than
// the limit, are never written. The line stops before its first unit is counted, says so, and
// no unit line names a curve.
TEST(VaroLabQc, AFullDiskStopsTheLineAtTheFirstUnitItCannotRecord) {
  const test_support::ScratchDir dir;
  WriteJobFolder(dir);
  rlimit before;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  rlimit small = before;
  small.rlim_cur = 2048;  // a curve is about 6.5 KB, the database's log more
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const LabRun run = RunLab("--bench \"batch=3 spread=5\" qc JOB.STP --units 3", dir.Path());
  setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err.rfind("varo-lab: "), 0u) << run.err;
  EXPECT_NE(run.err.find("; the line stops\n"), std::string::npos) << run.err;
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_FALSE(lines.empty());
  for (const std::string& line : lines) EXPECT_EQ(line.find(".IMP"), std::string::npos) << line;
  EXPECT_EQ(lines.back().rfind("units 0, ", 0), 0u) << lines.back();
  EXPECT_FALSE(std::filesystem::exists(dir.File("WF000001.IMP")));
}

// The log on a disk that is full (the host's full device in its place): the row is not taken,
// the run says so and fails.
TEST(VaroLabQc, ALogOnAFullDiskStopsTheLine) {
  const test_support::ScratchDir dir;
  WriteJobFolder(dir);
  std::filesystem::create_symlink("/dev/full", dir.File("QCLOG.CSV"));
  const LabRun run = RunLab("--bench \"batch=3 spread=5\" qc JOB.STP --units 3", dir.Path());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "varo-lab: unit 1 could not be recorded: QCLOG.CSV; the line stops\n");
  EXPECT_EQ(Lines(run.out).back().rfind("units 0, ", 0), 0u) << run.out;
}

// Every curve the tool saves is one the program reads back, in each wiring (the internal one
// has no reference resistor of its own).
TEST(VaroLabQc, EveryAutosavedCurveLoads) {
  for (const char* wiring : {"", " wiring.mode=constant-current wiring.reference=1000"}) {
    SCOPED_TRACE(wiring);
    const test_support::ScratchDir dir;
    WriteJobFolder(dir);
    const LabRun run = RunLab(
        std::string("--bench \"batch=4 spread=5") + wiring + "\" qc JOB.STP --units 4", dir.Path());
    ASSERT_EQ(run.status, 0) << run.err;
    dos::SetProgramRoot(dir.Path().string());
    int loaded = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path())) {
      const std::string name = e.path().filename().string();
      if (name.rfind("WF", 0) != 0) continue;
      ImpedanceFileData data;
      EXPECT_TRUE(ReadImpedanceFile(name.c_str(), data).ok) << name;
      const float referenceOhms = data.settings.ReferenceResistance;  // a packed record's field
      EXPECT_GT(referenceOhms, 0.0f) << name;
      ++loaded;
    }
    EXPECT_EQ(loaded, 4);
  }
}

// A batch of which a seeded share rubs: the rub-and-buzz check fails each rubbing unit on its
// high harmonics and passes the others, every unit's figure goes into the database's rub_buzz,
// and the log keeps its columns.
TEST(VaroLabQc, TheRubAndBuzzCheckFailsTheRubbingUnitsOfABatch) {
  const test_support::ScratchDir dir;
  WriteJobFolder(dir);
  std::ofstream(dir.File("LIM.TXT")) << "RELATIVE\n15 40 -40\n1500 40 -40\n";
  std::ofstream(dir.File("JOB.STP"), std::ios::app)
      << "QCRUBBUZZ = YES\nQCRBSTART = 20\nQCRBSTOP = 200\nQCRBUPPER = 2\n";
  const std::string words = "batch=10 spread=3 batch.seed=4 rubbing=0.3 rub_rail=0.05";
  bench::BenchConfig config;
  ASSERT_TRUE(bench::ParseBenchWords(words, config).empty());
  std::vector<bool> rubs;
  {
    const bench::Bench batch(config);
    for (int n = 1; n <= 10; ++n) rubs.push_back(batch.BatchUnit(n).rubs);
  }
  ASSERT_NE(std::count(rubs.begin(), rubs.end(), true), 0) << "the seed gives no rubbing unit";
  ASSERT_NE(std::count(rubs.begin(), rubs.end(), false), 0);
  const LabRun run = RunLab("--bench \"" + words + "\" qc JOB.STP --format json", dir.Path());
  ASSERT_EQ(run.status, 0) << run.err;
  const JsonValue units = ParseJson(run.out)["units"];
  ASSERT_EQ(units.items.size(), 10u);
  for (size_t i = 0; i < 10; ++i) {
    SCOPED_TRACE("unit " + std::to_string(i + 1) + (rubs[i] ? " rubs" : " is good"));
    const JsonValue& u = units.items[i];
    EXPECT_EQ(u["pass"].boolean, !rubs[i]) << u["worstWhere"].text;
    if (rubs[i]) {
      EXPECT_EQ(u["worstWhere"].text.rfind("rub and buzz", 0), 0u) << u["worstWhere"].text;
      EXPECT_GT(u["rubBuzzPercent"].Number(), 4.0);
    } else {
      EXPECT_LT(u["rubBuzzPercent"].Number(), 1.0);
    }
  }
  std::string problem;
  std::vector<QcUnitRecord> stored;
  const auto results = OpenSqliteResults(dir.File(kQcResultsName), problem);
  ASSERT_TRUE(results && results->Units("JOB.STP", stored, problem)) << problem;
  ASSERT_EQ(stored.size(), 10u);
  for (size_t i = 0; i < 10; ++i) {
    ASSERT_TRUE(stored[i].rubBuzz) << i;
    EXPECT_NEAR(*stored[i].rubBuzz, units.items[i]["rubBuzzPercent"].Number(), 1e-3);
    // A clip at the rub rail raises the low harmonics as well.
    ASSERT_TRUE(stored[i].thd) << i;
    EXPECT_GT(*stored[i].thd, 0.0);
    if (rubs[i]) {
      EXPECT_GT(*stored[i].thd, 5.0) << i;
    }
    EXPECT_FALSE(stored[i].polarity) << "no polarity check in this job";
  }
  std::ifstream log(dir.File("QCLOG.CSV"));
  std::string header;
  std::getline(log, header);
  EXPECT_EQ(header, std::string(kQcLogHeader) + "\r");
}

// A batch of which a seeded share is wired reversed: the polarity check, through the test box's
// microphone, fails exactly those units and passes the others, and the database keeps each
// unit's sign in polarity.
TEST(VaroLabQc, ThePolarityCheckFailsTheReversedUnitsOfABatch) {
  const test_support::ScratchDir dir;
  WriteJobFolder(dir);
  std::ofstream(dir.File("LIM.TXT")) << "RELATIVE\n15 40 -40\n1500 40 -40\n";
  std::ofstream(dir.File("JOB.STP"), std::ios::app) << "QCPOLARITY = YES\n";
  const std::string words = "batch=12 spread=3 batch.seed=9 reversed=0.3";
  bench::BenchConfig config;
  ASSERT_TRUE(bench::ParseBenchWords(words, config).empty());
  std::vector<bool> reversed;
  {
    const bench::Bench batch(config);
    for (int n = 1; n <= 12; ++n) reversed.push_back(batch.BatchUnit(n).reversed);
  }
  ASSERT_NE(std::count(reversed.begin(), reversed.end(), true), 0) << "the seed reverses none";
  ASSERT_NE(std::count(reversed.begin(), reversed.end(), false), 0);
  const LabRun run = RunLab("--bench \"" + words + "\" qc JOB.STP --format json", dir.Path());
  ASSERT_EQ(run.status, 0) << run.err;
  const JsonValue units = ParseJson(run.out)["units"];
  ASSERT_EQ(units.items.size(), 12u);
  std::string problem;
  std::vector<QcUnitRecord> stored;
  const auto results = OpenSqliteResults(dir.File(kQcResultsName), problem);
  ASSERT_TRUE(results && results->Units("JOB.STP", stored, problem)) << problem;
  ASSERT_EQ(stored.size(), 12u);
  for (size_t i = 0; i < 12; ++i) {
    SCOPED_TRACE("unit " + std::to_string(i + 1) + (reversed[i] ? " reversed" : " right"));
    const JsonValue& u = units.items[i];
    EXPECT_EQ(u["pass"].boolean, !reversed[i]) << u["worstWhere"].text;
    EXPECT_EQ(u["polarity"].Number(), reversed[i] ? -1 : 1);
    if (reversed[i]) {
      EXPECT_EQ(u["worstWhere"].text, "polarity reversed");
    }
    ASSERT_TRUE(stored[i].polarity);
    EXPECT_EQ(*stored[i].polarity, reversed[i] ? -1.0 : 1.0);
    EXPECT_FALSE(stored[i].rubBuzz) << "no rub-and-buzz check in this job";
  }
}

// qc-stats over the units the line logged: as many units as the log has rows, its yield, and
// each value's figures from the log's own column (Fs here), worked out again from the rows.
TEST(VaroLabQc, QcStatsGivesTheFiguresOfTheLoggedUnits) {
  const test_support::ScratchDir dir;
  WriteJobFolder(dir);
  std::ofstream(dir.File("JOB.STP"), std::ios::app) << "IMPFSLOWER = 30\nIMPFSUPPER = 46\n";
  ASSERT_EQ(RunLab("--bench \"batch=12 spread=8\" qc JOB.STP", dir.Path()).status, 0);
  std::ifstream log(dir.File("QCLOG.CSV"));
  std::string line;
  std::getline(log, line);
  std::vector<double> fs;
  int passed = 0;
  while (std::getline(log, line)) {
    std::vector<std::string> cells;
    std::stringstream row(line);
    for (std::string cell; std::getline(row, cell, ',');) cells.push_back(cell);
    fs.push_back(std::stod(cells[4]));
    passed += cells[3] == "PASS";
  }
  ASSERT_EQ(fs.size(), 12u);
  double mean = 0, squares = 0;
  for (double f : fs) mean += f / 12;
  for (double f : fs) squares += (f - mean) * (f - mean);
  const double sd = std::sqrt(squares / 11);
  const LabRun run = RunLab("qc-stats JOB.STP --format json", dir.Path());
  ASSERT_EQ(run.status, 0) << run.err;
  const JsonValue stats = ParseJson(run.out);
  EXPECT_EQ(stats["units"].Number(), 12);
  EXPECT_NEAR(stats["yieldPercent"].Number(), 100.0 * passed / 12, 1e-3);
  const JsonValue& fsRow = stats["rows"].items.at(0);
  EXPECT_EQ(fsRow["name"].text, "fs_hz");
  EXPECT_EQ(fsRow["n"].Number(), 12);
  // The log keeps three decimals, the database every one.
  EXPECT_NEAR(fsRow["mean"].Number(), mean, 2e-3);
  EXPECT_NEAR(fsRow["sd"].Number(), sd, 2e-3);
  EXPECT_NEAR(fsRow["cpk"].Number(), std::min(46 - mean, mean - 30) / (3 * sd), 1e-2);
  for (const JsonValue& row : stats["rows"].items)
    for (const char* member : {"name", "n", "mean", "sd", "min", "max", "cpk"})
      EXPECT_NO_THROW(row[member]) << member;
  // The text table says the same.
  const LabRun text = RunLab("qc-stats JOB.STP", dir.Path());
  EXPECT_EQ(text.status, 0);
  EXPECT_NE(text.out.find("fs_hz               12"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("yield "), std::string::npos) << text.out;
}

// The learn mode on ten golden units of a tight batch writes a job the line then runs: units of
// the same make mostly pass, units of a batch four times as spread mostly fail.
TEST(VaroLabQc, LimitsLearntFromGoldenUnitsSortTheNextBatches) {
  const test_support::ScratchDir dir;
  std::ofstream(dir.File("JOB.STP")) << "IMPREFCURVE = GOLD.IMP\nIMPREFLIMITS = GOLD.LIM\n"
                                        "STOP = 2000\nIMPFSLOWER = 1 ; before learning\n";
  const LabRun learn =
      RunLab("--bench \"batch=10 spread=3 batch.seed=5\" qc-learn JOB.STP --k 3", dir.Path());
  ASSERT_EQ(learn.status, 0) << learn.err;
  EXPECT_EQ(learn.out.rfind("learnt from 10 golden units at 3 standard deviations", 0), 0u)
      << learn.out;
  dos::SetProgramRoot(dir.Path().string());
  ImpedanceFileData gold;
  EXPECT_TRUE(ReadImpedanceFile("GOLD.IMP", gold).ok);
  std::ifstream job(dir.File("JOB.STP"));
  std::stringstream text;
  text << job.rdbuf();
  EXPECT_NE(text.str().find("IMPFSLOWER = 3"), std::string::npos) << text.str();
  EXPECT_NE(text.str().find("; before learning"), std::string::npos) << text.str();
  const struct {
    const char* bench;
    int minPassed, maxPassed;
  } batches[] = {{"batch=30 spread=3 batch.seed=9", 24, 30},
                 {"batch=30 spread=12 batch.seed=9", 0, 10}};
  for (const auto& b : batches) {
    const LabRun run = RunLab(std::string("--bench \"") + b.bench + "\" qc JOB.STP", dir.Path());
    ASSERT_EQ(run.status, 0) << run.err;
    int passed = -1;
    ASSERT_EQ(std::sscanf(Lines(run.out).back().c_str(), "units 30, passed %d", &passed), 1);
    EXPECT_GE(passed, b.minPassed) << b.bench;
    EXPECT_LE(passed, b.maxPassed) << b.bench;
  }
  // Fewer than two golden units teach nothing.
  const LabRun one = RunLab("--bench \"batch=1\" qc-learn JOB.STP", dir.Path());
  EXPECT_EQ(one.status, 1);
  EXPECT_EQ(one.err, "varo-lab: the learn mode needs at least two golden units; nothing learnt\n");
}

}  // namespace
