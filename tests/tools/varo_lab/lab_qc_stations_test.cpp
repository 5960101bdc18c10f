// Stations of one job at once, and stations killed at any moment: on one job folder (the lock
// file and QCRESULTS.SQLITE) and on a PostgreSQL server of the test's own. Every unit a station
// reported is in the database once, whole; no counter is given twice.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <complex>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <numbers>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/devices.h"
#include "impedance/imp_file.h"
#include "impedance/impedance_modes.h"
#include "lab_run.h"
#include "measurements/qc/qc_results.h"
#include "pg_server.h"
#include "platform/dos.h"
#include "scratch_dir.h"

namespace {

void WriteJobFolder(const test_support::ScratchDir& dir, const std::string& extra = "",
                    bool autoSave = true) {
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
                                        "STOP = 2000\nIMPSAVENAME = WF\n"
                                     << "IMPAUTOSAVE = " << (autoSave ? "YES" : "NO") << "\n"
                                     << extra;
}

// varo-lab qc as a process of its own whose unit lines are read as they come, and which the
// test may kill.
class Station {
 public:
  Station(const std::string& dir, const std::vector<std::string>& args,
          const std::string& database = "") {
    int out[2];
    if (pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], STDOUT_FILENO);
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, STDERR_FILENO);
      close(out[0]);
      close(out[1]);
      if (chdir(dir.c_str()) != 0) _exit(127);
      if (!database.empty()) setenv("QCDATABASE", database.c_str(), 1);
      std::vector<char*> argv{const_cast<char*>(VARO_LAB)};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(VARO_LAB, argv.data());
      _exit(127);
    }
    close(out[1]);
    out_ = fdopen(out[0], "r");
  }
  ~Station() {
    if (out_) std::fclose(out_);
    if (pid_ > 0 && status_ == -2) Kill();
  }
  // The counter of the next unit line, or 0 at the summary or the end.
  long NextUnit() {
    char line[256];
    while (out_ && std::fgets(line, sizeof line, out_)) {
      long counter = 0;
      if (std::sscanf(line, "%ld", &counter) == 1 && counter > 0) {
        reported_.push_back(counter);
        return counter;
      }
    }
    return 0;
  }
  void Kill() {
    kill(pid_, SIGKILL);
    Wait();
  }
  int Wait() {
    int raw = 0;
    waitpid(pid_, &raw, 0);
    status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return status_;
  }
  const std::vector<long>& Reported() const { return reported_; }

 private:
  pid_t pid_ = -1;
  FILE* out_ = nullptr;
  int status_ = -2;
  std::vector<long> reported_;
};

std::vector<QcUnitRecord> StoredUnits(const std::string& sqliteOrServer, bool server) {
  std::string problem;
  const std::unique_ptr<QcResults> results = server ? OpenPostgresResults(sqliteOrServer, problem)
                                                    : OpenSqliteResults(sqliteOrServer, problem);
  std::vector<QcUnitRecord> units;
  EXPECT_TRUE(results && results->Units("JOB.STP", units, problem)) << problem;
  return units;
}

// Every reported counter stored, each counter once, each unit whole.
void ExpectEveryReportedUnitOnce(const std::vector<QcUnitRecord>& units,
                                 const std::vector<long>& reported) {
  std::map<long, int> stored;
  for (const QcUnitRecord& u : units) {
    ++stored[u.counter];
    EXPECT_TRUE(u.verdict == "PASS" || u.verdict == "FAIL") << u.counter;
    EXPECT_FALSE(u.serial.empty() || u.station.empty() || u.time.empty()) << u.counter;
    EXPECT_GT(u.fs, 0) << u.counter;
  }
  for (const auto& [counter, times] : stored) EXPECT_EQ(times, 1) << "counter " << counter;
  for (long counter : reported) EXPECT_EQ(stored.count(counter), 1u) << "lost " << counter;
}

std::vector<std::string> StationArgs(const char* name, int units, int seed) {
  return {"--bench",
          "batch=" + std::to_string(units) + " spread=5 batch.seed=" + std::to_string(seed),
          "qc",
          "JOB.STP",
          "--station",
          name};
}

// Two stations on one job folder at once, 40 units each: 80 distinct counters in the log and in
// the database, 40 under each station's name, one curve file for each.
TEST(QcStations, TwoStationsOnOneJobFolderTakeDistinctCounters) {
  const test_support::ScratchDir dir;
  WriteJobFolder(dir);
  Station a(dir.Path(), StationArgs("A", 40, 1)), b(dir.Path(), StationArgs("B", 40, 2));
  while (a.NextUnit() || b.NextUnit()) {
  }
  EXPECT_EQ(a.Wait(), 0);
  EXPECT_EQ(b.Wait(), 0);
  std::ifstream log(dir.File("QCLOG.CSV"));
  std::set<long> logged;
  std::string line;
  std::getline(log, line);
  while (std::getline(log, line)) logged.insert(std::stol(line.substr(0, line.find(','))));
  EXPECT_EQ(logged.size(), 80u);
  EXPECT_EQ(*logged.rbegin(), 80);
  const std::vector<QcUnitRecord> units = StoredUnits(dir.File("QCRESULTS.SQLITE"), false);
  ASSERT_EQ(units.size(), 80u);
  std::vector<long> reported = a.Reported();
  reported.insert(reported.end(), b.Reported().begin(), b.Reported().end());
  EXPECT_EQ(reported.size(), 80u);
  ExpectEveryReportedUnitOnce(units, reported);
  std::map<std::string, int> perStation;
  for (const QcUnitRecord& u : units) ++perStation[u.station];
  EXPECT_EQ(perStation, (std::map<std::string, int>{{"A", 40}, {"B", 40}}));
  int curves = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.Path()))
    curves += e.path().filename().string().rfind("WF", 0) == 0;
  EXPECT_EQ(curves, 80);
}

// Serial numbers as a barcode scanner types them, a line each on standard input (a blank line
// between is skipped): each unit keeps its own; the line stops when none comes.
TEST(QcStations, ScannedSerialNumbersGoWithTheirUnits) {
  const test_support::ScratchDir dir;
  WriteJobFolder(dir, "", false);
  std::ofstream(dir.File("scans.txt")) << "AC-1001\r\n\nAC-1002\nAC-1003\n";
  const LabRun run = RunLab(
      "--bench \"batch=5 spread=5\" qc JOB.STP --serial typed --station S1 <scans.txt", dir.Path());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "varo-lab: no serial number came for the next unit; the line stops\n");
  const std::vector<QcUnitRecord> units = StoredUnits(dir.File("QCRESULTS.SQLITE"), false);
  ASSERT_EQ(units.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(units[i].serial, "AC-100" + std::to_string(i + 1));
    EXPECT_EQ(units[i].station, "S1");
  }
}

// A server that is not there stops the line before its first unit; the message does not
// repeat the connection string's password.
TEST(QcStations, AnUnreachableServerStopsTheLineWithoutShowingThePassword) {
  const test_support::ScratchDir dir;
  WriteJobFolder(dir, "QCDATABASE = \"postgresql://varo:S3CRET-word@/line?host=" +
                          dir.File("nowhere") + "\"\n");
  const LabRun run = RunLab("--bench \"batch=2 spread=5\" qc JOB.STP", dir.Path());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err.rfind("varo-lab: the results server: ", 0), 0u) << run.err;
  EXPECT_EQ(run.err.find("S3CRET"), std::string::npos) << run.err;
  EXPECT_EQ(run.out.find("S3CRET"), std::string::npos) << run.out;
  EXPECT_FALSE(std::filesystem::exists(dir.File("QCLOG.CSV")));
}

// A station killed at any moment of its units, 50 times over on one job folder in each of four
// cases (200 kills): every unit it reported is in the database once and whole, the log holds no
// unit the database lacks, and the next run goes on with new counters.
class QcKills : public ::testing::TestWithParam<int> {};

TEST_P(QcKills, LoseNoCommittedUnitAndLeaveNoHalfUnit) {
  const test_support::ScratchDir dir;
  WriteJobFolder(dir, "", false);
  std::mt19937 random(GetParam());
  std::vector<long> reported;
  for (int kill = 0; kill < 50; ++kill) {
    Station s(dir.Path(), StationArgs("K", 1000, GetParam() * 100 + kill));
    if (s.NextUnit() == 0) continue;
    // Somewhere in the next unit: its sweep, its counter, its transaction, its row.
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 40000));
    s.Kill();
    reported.insert(reported.end(), s.Reported().begin(), s.Reported().end());
  }
  EXPECT_EQ(reported.size(), 50u);
  const std::vector<QcUnitRecord> units = StoredUnits(dir.File("QCRESULTS.SQLITE"), false);
  ExpectEveryReportedUnitOnce(units, reported);
  std::set<long> stored;
  for (const QcUnitRecord& u : units) stored.insert(u.counter);
  std::ifstream log(dir.File("QCLOG.CSV"));
  std::string line;
  std::getline(log, line);
  std::set<long> logged;
  while (std::getline(log, line)) {
    const long counter = std::atol(line.substr(0, line.find(',')).c_str());
    if (counter == 0) continue;  // a row the kill cut short of its counter
    EXPECT_TRUE(logged.insert(counter).second) << "logged twice: " << counter;
    EXPECT_EQ(stored.count(counter), 1u) << "logged, not in the database: " << counter;
  }
  std::printf("50 kills: %zu units reported, %zu in the database, %zu in the log\n",
              reported.size(), units.size(), logged.size());
}

INSTANTIATE_TEST_SUITE_P(FourSeeds, QcKills, ::testing::Values(27, 28, 29, 30));

// Two stations on one PostgreSQL server, each in a folder of its own (one names the server in
// its job, the other in its environment), 40 units each: 80 distinct counters, every unit once.
// Then a station killed over and over while the other runs: nothing it reported is lost.
TEST(QcStations, TwoStationsOnAPostgresServer) {
  const pg_test::PostgresServer server;
  ASSERT_TRUE(server.Started());
  const test_support::ScratchDir dirA, dirB;
  // The job gives the server as a URI, the environment as key = value words.
  WriteJobFolder(
      dirA, "QCDATABASE = \"postgresql://varo@/postgres?host=" + server.SocketFolder() + "\"\n");
  WriteJobFolder(dirB);
  {
    Station a(dirA.Path(), StationArgs("A", 40, 1));
    Station b(dirB.Path(), StationArgs("B", 40, 2), server.Connection());
    while (a.NextUnit() || b.NextUnit()) {
    }
    EXPECT_EQ(a.Wait(), 0);
    EXPECT_EQ(b.Wait(), 0);
    std::vector<long> reported = a.Reported();
    reported.insert(reported.end(), b.Reported().begin(), b.Reported().end());
    EXPECT_EQ(reported.size(), 80u);
    const std::vector<QcUnitRecord> units = StoredUnits(server.Connection(), true);
    ASSERT_EQ(units.size(), 80u);
    ExpectEveryReportedUnitOnce(units, reported);
    EXPECT_EQ(units.back().counter, 80u);
  }
  Station steady(dirA.Path(), StationArgs("A", 40, 3));
  std::vector<long> reported;
  std::mt19937 random(7);
  for (int kill = 0; kill < 40; ++kill) {
    Station killed(dirB.Path(), StationArgs("B", 1000, 100 + kill), server.Connection());
    if (killed.NextUnit() == 0) continue;
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 40000));
    killed.Kill();
    reported.insert(reported.end(), killed.Reported().begin(), killed.Reported().end());
    steady.NextUnit();
  }
  while (steady.NextUnit()) {
  }
  EXPECT_EQ(steady.Wait(), 0);
  EXPECT_EQ(steady.Reported().size(), 40u);
  reported.insert(reported.end(), steady.Reported().begin(), steady.Reported().end());
  const std::vector<QcUnitRecord> units = StoredUnits(server.Connection(), true);
  ExpectEveryReportedUnitOnce(units, reported);
}

}  // namespace
