// The production line as an operator and a line engineer meet it: the program launched with
// "QC JOB FILE.STP" on a batch, a passing and a failing unit on the screen, End, the summary;
// varo-lab qc killed in the middle of a batch and started again.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "session_workspace.h"

namespace {

namespace fs = std::filesystem;

const char kLimits[] =
    "RELATIVE\n"
    "15   4.0  -4.0\n"
    "30  12.0 -12.0\n"
    "60  12.0 -12.0\n"
    "200  1.5  -1.5\n"
    "1500 1.5  -1.5\n";

const char kJob[] =
    "; line 3, 6.5-inch woofer\n"
    "IMPREFCURVE = REF.IMP\n"
    "IMPREFLIMITS = WOOFER.LIM\n"
    "IMPREDC = 6.2\n"
    "IMPFSLOWER = 35\n"
    "IMPFSUPPER = 41\n"
    "IMPQLOWER = 0.34\n"
    "IMPQUPPER = 0.42\n"
    "START = 10\n"
    "STOP = 2000\n"
    "RESOLUTION = 24\n"
    "IMPAUTOSAVE = YES\n"
    "IMPSAVENAME = WF\n"
    "MESSAGEONGOOD = GOOD\n"
    "MESSAGEONBAD = REJECT\n"
    "FFTAUTOSAVE = NO\n"
    "DELAY = 20000\n";

std::string Contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The counters of the log's rows, in order.
std::vector<int> LoggedCounters(const fs::path& log) {
  std::vector<int> counters;
  std::istringstream lines(Contents(log));
  std::string line;
  std::getline(lines, line);  // the header
  while (std::getline(lines, line))
    if (!line.empty() && line != "\r")
      counters.push_back(std::stoi(line.substr(0, line.find(','))));
  return counters;
}

class QcSession : public e2e::SessionWorkspace {
 protected:
  QcSession() : SessionWorkspace("varo-e2e-qc") {}

  void SetUp() override {
    SessionWorkspace::SetUp();
    fs::create_directories(job_ = dir_ / "DATA" / "LINE3");
    std::ofstream(job_ / "WOOFER.LIM") << kLimits;
    std::ofstream(job_ / "LINE.STP") << kJob;
    // The golden unit's curve, measured as a line engineer would make the reference.
    ASSERT_EQ(Shell("'" VARO_LAB "' impedance --resolution 1/24 --speed fast --stop 2000 "
                    "--save DATA/LINE3/REF.IMP >/dev/null 2>&1"),
              0);
  }
  fs::path job_;
};

TEST_F(QcSession, LaunchShowsAFailingAndAPassingUnitAndTheSummary) {
  std::ofstream(dir_ / "session.txt") << "wait 500\n"
                                         "key Enter\n"  // the notice of the unused keyword
                                         "wait 80000\n"
                                         "screenshot unit1.png\n"
                                         "wait 70000\n"
                                         "screenshot unit2.png\n"
                                         "key End\n"
                                         "wait 1000\n"
                                         "screenshot summary.png\n"
                                         "key Enter\n"
                                         "wait 300\n";
  const int status = Shell(
      "./VARO.EXE --headless --script session.txt "
      "--bench 'batch=200 spread=12 batch.seed=5' QC LINE3 LINE.STP >out.txt 2>&1");
  const std::string out = Contents(dir_ / "out.txt");
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("not used here (no such test in this system): FFTAUTOSAVE"), std::string::npos)
      << out;
  EXPECT_NE(out.find("qc: units 2, passed 1, failed 1, yield 50.0 %"), std::string::npos) << out;
  const std::string log = Contents(job_ / "QCLOG.CSV");
  EXPECT_NE(log.find("\r\n1,"), std::string::npos);
  EXPECT_NE(log.find(",FAIL,"), std::string::npos);
  EXPECT_NE(log.find("\r\n2,"), std::string::npos);
  EXPECT_NE(log.find(",PASS,"), std::string::npos);
  EXPECT_TRUE(fs::exists(job_ / "WF000001.IMP"));
  EXPECT_TRUE(fs::exists(job_ / "WF000002.IMP"));
  for (const char* shot : {"unit1.png", "unit2.png", "summary.png"})
    EXPECT_GT(fs::file_size(dir_ / shot), 1000u) << shot;
  // The two verdict screens differ (another curve, verdict and figures).
  EXPECT_NE(Contents(dir_ / "unit1.png"), Contents(dir_ / "unit2.png"));
}

// A batch of three: the bench answers the fourth call for a unit that it has none, and the line
// stops at the station (opened from the menu's QC on the job folder's QC.STP) and in the tool,
// saying so, without testing the last unit again.
TEST_F(QcSession, AUsedUpBatchStopsTheLineAndSaysSo) {
  std::string job = Contents(job_ / "LINE.STP");
  job.replace(job.find("DELAY = 20000"), 13, "DELAY = 0");
  std::ofstream(job_ / "QC.STP") << job;
  std::string setup = Contents(dir_ / "varo.stp");
  if (setup.size() != 539u) {
    ASSERT_EQ(Shell("./VARO.EXE --headless --script /dev/null >/dev/null 2>&1"), 0);
    setup = Contents(dir_ / "varo.stp");
  }
  ASSERT_EQ(setup.size(), 539u);
  setup.replace(0, 6, std::string("\x05LINE3", 6));
  std::ofstream(dir_ / "varo.stp", std::ios::binary) << setup;
  std::ofstream(dir_ / "session.txt") << "wait 500\nkey Enter\nwait 100\nkey Q\nwait 500\n"
                                         "key Enter\n"  // the notice of the unused keyword
                                         "wait 400000\nscreenshot used-up.png\n"
                                         "key Enter\nwait 300\nkey Space\nwait 300\n"
                                         "screenshot summary.png\n"
                                         "key Enter\nwait 300\nkey D\nkey X\n";
  const int status = Shell(
      "./VARO.EXE --headless --script session.txt "
      "--bench 'batch=3 spread=12 batch.seed=5' >out.txt 2>&1");
  const std::string out = Contents(dir_ / "out.txt");
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("qc: the batch is used up after 3 units; the line stops"), std::string::npos)
      << out;
  EXPECT_NE(out.find("qc: units 3, passed"), std::string::npos) << out;
  EXPECT_EQ(LoggedCounters(job_ / "QCLOG.CSV"), (std::vector<int>{1, 2, 3}));

  ASSERT_EQ(Shell("'" VARO_LAB "' --bench 'batch=3 spread=12' qc DATA/LINE3/QC.STP --units 6 "
                  "--speed fast >lab.txt 2>/dev/null"),
            0);
  const std::string lab = Contents(dir_ / "lab.txt");
  EXPECT_NE(lab.find("the batch is used up after 3 units; the line stops\nunits 3, passed"),
            std::string::npos)
      << lab;
  EXPECT_EQ(LoggedCounters(job_ / "QCLOG.CSV"), (std::vector<int>{1, 2, 3, 4, 5, 6}));
}

TEST_F(QcSession, BadJobIsRefusedWithFileAndLine) {
  std::ofstream(job_ / "BAD.STP") << "IMPREFCURVE = REF.IMP\nIMPREDC = six\n";
  const int status = Shell("'" VARO_LAB "' qc DATA/LINE3/BAD.STP >out.txt 2>err.txt");
  EXPECT_EQ(status, 2);
  const std::string err = Contents(dir_ / "err.txt");
  EXPECT_NE(err.find("DATA\\LINE3\\BAD.STP:2: IMPREDC wants a number, not 'six'"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("the job did not start"), std::string::npos);
  EXPECT_FALSE(fs::exists(job_ / "QCLOG.CSV"));
}

TEST_F(QcSession, KilledRunLosesNoRowAndTheCounterGoesOn) {
  std::string job = Contents(job_ / "LINE.STP");
  job.replace(job.find("DELAY = 20000"), 13, "DELAY = 0");
  std::ofstream(job_ / "LINE.STP") << job;
  // The tool prints a line per unit after its row is logged; kill it after a few of them.
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (::chdir(dir_.c_str()) != 0) ::_exit(127);
    std::freopen("run1.txt", "w", stdout);
    std::freopen("/dev/null", "w", stderr);
    ::execl(VARO_LAB, VARO_LAB, "--bench", "batch=1000 spread=12", "qc", "DATA/LINE3/LINE.STP",
            "--speed", "fast", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  for (int i = 0; i < 600 && LoggedCounters(job_ / "QCLOG.CSV").size() < 5; ++i) ::usleep(50000);
  ::kill(pid, SIGKILL);
  int raw = 0;
  ::waitpid(pid, &raw, 0);
  ASSERT_TRUE(WIFSIGNALED(raw)) << "the run ended before it was killed";
  const std::vector<int> before = LoggedCounters(job_ / "QCLOG.CSV");
  ASSERT_GE(before.size(), 5u);
  const std::string logBefore = Contents(job_ / "QCLOG.CSV");

  ASSERT_EQ(Shell("'" VARO_LAB "' --bench 'batch=1000 spread=12' qc DATA/LINE3/LINE.STP "
                  "--units 3 --speed fast >run2.txt 2>/dev/null"),
            0);
  const std::vector<int> after = LoggedCounters(job_ / "QCLOG.CSV");
  ASSERT_EQ(after.size(), before.size() + 3);
  // The rows before the kill numbered from 1; the counter the killed unit took is not given
  // again, so the new run's rows follow at most one counter further on.
  for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(after[i], int(i) + 1);
  const int gap = after[before.size()] - int(before.size()) - 1;
  EXPECT_TRUE(gap == 0 || gap == 1) << after[before.size()];
  for (size_t i = before.size() + 1; i < after.size(); ++i) EXPECT_EQ(after[i], after[i - 1] + 1);
  const std::string logAfter = Contents(job_ / "QCLOG.CSV");
  // Every row logged before the kill is still there byte for byte (a row cut short would only
  // have gained its line end).
  const size_t lastFull = logBefore.rfind("\r\n") + 2;
  EXPECT_EQ(logAfter.substr(0, lastFull), logBefore.substr(0, lastFull));
  const std::string run2 = Contents(dir_ / "run2.txt");
  int firstCounter = 0;
  ASSERT_EQ(std::sscanf(run2.c_str(), "%d", &firstCounter), 1) << run2;
  EXPECT_EQ(firstCounter, int(before.size()) + 1 + gap) << run2;
  EXPECT_NE(run2.find("units 3, passed"), std::string::npos) << run2;
}

// A job that asks for serial numbers: the station prompts before each unit, the scanner types
// the number and Enter, and the unit goes to the results database with it; Esc at the prompt
// stops the line.
TEST_F(QcSession, TheStationAsksEachUnitsSerialNumber) {
  std::string job = Contents(job_ / "LINE.STP");
  job.replace(job.find("DELAY = 20000"), 13, "DELAY = 0\nQCSERIAL = YES");
  std::ofstream(job_ / "LINE.STP") << job;
  std::ofstream(dir_ / "session.txt") << "wait 500\n"
                                         "key Enter\n"  // the notice of the unused keyword
                                         "wait 300\ntype AC-2027-0042\nkey Enter\n"
                                         "wait 90000\nscreenshot unit.png\n"
                                         "key Esc\nwait 300\nkey Enter\nwait 300\n"
                                         "key Space\nwait 300\nkey Enter\nwait 300\n";
  const int status = Shell(
      "./VARO.EXE --headless --script session.txt "
      "--bench 'batch=20 spread=12 batch.seed=5' QC LINE3 LINE.STP >out.txt 2>&1");
  const std::string out = Contents(dir_ / "out.txt");
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("qc: no serial number came for the next unit; the line stops"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("qc: units 1, "), std::string::npos) << out;
  ASSERT_EQ(Shell("sqlite3 DATA/LINE3/QCRESULTS.SQLITE 'SELECT counter, serial FROM units' "
                  ">units.txt 2>&1"),
            0);
  EXPECT_EQ(Contents(dir_ / "units.txt"), "1|AC-2027-0042\n");
}

// F4 at the station: the learn mode asks how many golden units, measures them from the batch,
// writes the reference curve, the tolerance table and the windows into the job, and the line
// goes on judging against them.
TEST_F(QcSession, TheStationLearnsTheLimitsFromGoldenUnits) {
  const std::string before = Contents(job_ / "WOOFER.LIM");
  // The first unit, then F4 while the line waits for the next.
  std::string text = Contents(job_ / "LINE.STP");
  text.replace(text.find("DELAY = 20000"), 13, "DELAY = 900000");
  std::ofstream(job_ / "LINE.STP") << text;
  std::ofstream(dir_ / "session.txt") << "wait 500\n"
                                         "key Enter\n"  // the notice of the unused keyword
                                         "wait 90000\nkey F4\nwait 300\ntype 3\nwait 300\n"
                                         "screenshot asked.png\nkey Enter\nwait 400000\n"
                                         "screenshot learnt.png\nkey Enter\n"
                                         "wait 300\nkey Space\nwait 300\nkey Enter\nwait 300\n";
  const int status = Shell(
      "./VARO.EXE --headless --script session.txt "
      "--bench 'batch=20 spread=3 batch.seed=5' QC LINE3 LINE.STP >out.txt 2>&1");
  const std::string out = Contents(dir_ / "out.txt");
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("qc: Learnt from 3 golden units: Fs "), std::string::npos) << out;
  const std::string limits = Contents(job_ / "WOOFER.LIM");
  EXPECT_NE(limits, before);
  EXPECT_NE(limits.find("ABSOLUTE"), std::string::npos) << limits;
  // The windows learnt from a batch spread by 3 % lie inside the job's wide ones.
  const std::string job = Contents(job_ / "LINE.STP");
  const size_t lower = job.find("IMPFSLOWER = ");
  ASSERT_NE(lower, std::string::npos) << job;
  const double fsLower = std::stod(job.substr(lower + 13));
  EXPECT_GT(fsLower, 35.0) << job;
  EXPECT_LT(fsLower, 38.0) << job;
  EXPECT_TRUE(fs::exists(dir_ / "learnt.png"));
}

}  // namespace
