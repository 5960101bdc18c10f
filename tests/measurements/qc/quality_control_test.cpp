// The quality-control sequencer: the keyword table, job and tolerance files with their errors,
// the verdict of a batch of units against an independent check of their true parameters, the
// log and the counter across a restart.
#include "measurements/qc/quality_control.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <numbers>
#include <set>
#include <sstream>

#include "bench/devices.h"
#include "impedance/bench_session.h"
#include "impedance/imp_file.h"
#include "impedance/impedance_modes.h"
#include "impedance/impedance_settings.h"
#include "platform/dos.h"
#include "scratch_dir.h"

namespace {

using test_support::ScratchDir;

// Replaces the whole file, and binary mode keeps the line ends exactly as given, so a test can put
// back a log it has read with ReadText and add to it.
void WriteText(const ScratchDir& dir, const std::string& name, const std::string& text) {
  std::ofstream(dir.File(name), std::ios::binary) << text;
}

// Binary mode leaves the carriage returns in the text, which the log checks below look for.
std::string ReadText(const ScratchDir& dir, const std::string& name) {
  std::ifstream in(dir.File(name), std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The grid of a 1/24-octave sweep from 10 Hz, as the engine steps it.
std::vector<float> SweepGrid(float stopHz) {
  // The condition lets in the first point at or above the stop frequency, as a sweep must reach
  // it: for 2000 Hz the last point is about 2032 Hz. The size test bounds the grid at 535 points,
  // whatever stop is asked for.
  std::vector<float> f;
  const float ratio = ResolutionStepRatio(3);
  for (float x = 10.0f; x < stopHz * ratio && f.size() < 535; x *= ratio) f.push_back(x);
  return f;
}

// A reference .IMP holding the true impedance of a device on the sweep grid.
void WriteReference(const std::string& name, const bench::DeviceConfig& device, float stopHz) {
  // The file gets the computed impedance without any measurement error, so a unit's deviation from
  // this reference is its own spread plus the error of the measurement. A failed ASSERT here
  // leaves only this helper; the calling code goes on with the failure recorded.
  ImpedanceFileData data;
  const std::vector<float> grid = SweepGrid(stopHz);
  for (size_t i = 0; i < grid.size(); ++i) {
    // The device model takes the angular frequency in radians per second, while the curve stores
    // hertz.
    const std::complex<double> z = bench::DeviceImpedance(device, 2 * std::numbers::pi * grid[i]);
    data.curve[i] = {float(z.real()), float(z.imag()), grid[i]};
  }
  ASSERT_TRUE(WriteImpedanceFile(name.c_str(), data));  // a DOS name, in the program folder
}

// The columns are frequency, upper and lower limit. RELATIVE makes the limits offsets from the
// reference curve in ohms: with a reference of 20 ohms, the rows of 30 and 60 Hz allow 8 to 32
// ohms between them.
const char kLimits[] =
    "; woofer line, ohms around the golden unit\n"
    "RELATIVE\n"
    "15   4.0  -4.0\n"
    "30  12.0 -12.0\n"
    "60  12.0 -12.0\n"
    "200  1.5  -1.5\n"
    "1500 1.5  -1.5\n";

std::string GoodJob(const std::string& extra = "") {
  return "; line 3\n"
         "IMPREFCURVE = REF.IMP\n"
         "IMPREFLIMITS = WOOFER.LIM\n"
         "IMPREDC = 6.2\n"
         "IMPFSLOWER = 35.0\n"
         "IMPFSUPPER = 41.0\n"
         "IMPQLOWER = 0.34\n"
         "IMPQUPPER = 0.42\n"
         "START = 10\n"
         "STOP = 2000\n"
         "RESOLUTION = 24\n"
         "MESSAGEONGOOD = \"  GOOD  \"\n"
         "MESSAGEONBAD = REJECT ; to the red bin\n" +
         extra;
}

class QcFiles : public ::testing::Test {
 protected:
  // The order matters: the platform is reset before the program folder is set, and the folder must
  // be set before WriteReference, which finds its place through a DOS name. WriteText takes a host
  // path in the same folder.
  void SetUp() override {
    platform::ResetPlatform();
    dos::SetProgramRoot(dir_.Path().string());
    WriteReference("REF.IMP", bench::DeviceConfig{}, 2000.0f);
    WriteText(dir_, "WOOFER.LIM", kLimits);
  }
  ScratchDir dir_;
};

// The four counts add up to the 76 names, so a keyword added to the table or given another type
// must be entered here too.
TEST(QcKeywords, TableHoldsEachKeywordOnceWithItsType) {
  std::set<std::string> names;
  int perType[4] = {};
  for (const QcKeyword& k : kQcKeywords) {
    EXPECT_TRUE(names.insert(k.name).second) << k.name;
    // An assertion that ends the test, because the type indexes the array of four counters on the
    // next line.
    ASSERT_LE(k.type, 3) << k.name;
    ++perType[k.type];
    EXPECT_LE(std::string(k.name).size(), 15u);
  }
  EXPECT_EQ(names.size(), 76u);
  EXPECT_EQ(perType[0], 23);
  EXPECT_EQ(perType[1], 6);
  EXPECT_EQ(perType[2], 27);
  EXPECT_EQ(perType[3], 20);
  // The FFT and MLS keywords belong to tests outside this system.
  for (const QcKeyword& k : kQcKeywords) {
    // rfind with position 0 can match only at the start of the name, which makes it a prefix test.
    if (std::string(k.name).rfind("FFT", 0) == 0 || std::string(k.name).rfind("MLS", 0) == 0) {
      EXPECT_FALSE(k.used) << k.name;
    }
  }
}

// Keywords of the other tests are accepted and listed in notUsed instead of being reported as
// problems. The message of the first assertion is evaluated only when it fails, so front() is not
// called on an empty list.
TEST_F(QcFiles, GoodJobReadsEveryValueAndItsFiles) {
  QcJob job;
  const auto problems =
      ParseQcJob(GoodJob("FFTAUTOSAVE = yes\nMLSIN = -10\nIMPSAVENAME = wf\nDELAY = 250\n"),
                 "LINE.STP", "", job);
  ASSERT_TRUE(problems.empty()) << problems.front();
  EXPECT_FLOAT_EQ(job.reDc, 6.2f);
  EXPECT_FLOAT_EQ(job.fsLower, 35.0f);
  EXPECT_FLOAT_EQ(job.qUpper, 0.42f);
  // The job file gives points per octave, but the job holds the place in the list 3, 6, 12, 24, 48
  // counted from 0. So 24 becomes 3, the same index SweepGrid passes to ResolutionStepRatio.
  EXPECT_EQ(job.resolution, 3);
  EXPECT_EQ(job.messageOnGood, "  GOOD  ");
  EXPECT_EQ(job.messageOnBad, "REJECT");
  // The name was given in small letters and is stored in capitals.
  EXPECT_EQ(job.saveName, "WF");
  EXPECT_EQ(job.delayMs, 250);
  EXPECT_EQ(job.notUsed, (std::vector<std::string>{"FFTAUTOSAVE", "MLSIN"}));
  EXPECT_FALSE(job.absoluteLimits);
  ASSERT_EQ(job.tolerances.size(), 5u);
  EXPECT_FLOAT_EQ(job.tolerances[3].Frequency, 200.0f);
  EXPECT_FLOAT_EQ(job.tolerances[3].Lower, -1.5f);
  EXPECT_GT(job.reference[0].Frequency, 0.0f);
}

// One faulty job: its text, optionally a tolerance table to put in place of the good one, and the
// complete first problem that must come back.
struct JobError {
  const char* what;
  std::string text;
  std::string limits;  // "" keeps the good table
  const char* message;
};

TEST_F(QcFiles, EveryErrorGivesItsFileAndLine) {
  const std::string tail = GoodJob().substr(GoodJob().find('\n') + 1);
  const JobError cases[] = {
      {"unknown keyword", "; x\nIMPFOO = 3\n" + tail, "", "LINE.STP:2: unknown keyword 'IMPFOO'"},
      {"no equals sign", "IMPREDC 6.2\n" + tail, "",
       "LINE.STP:1: 'IMPREDC 6.2' is not KEYWORD = value"},
      {"bad yes/no", "IMPAUTOSAVE = maybe\n" + tail, "",
       "LINE.STP:1: IMPAUTOSAVE wants YES or NO, not 'maybe'"},
      {"bad whole number", "DELAY = 1.5\n" + tail, "",
       "LINE.STP:1: DELAY wants a whole number, not '1.5'"},
      {"bad number", tail + "SINUS = abc\n", "", "LINE.STP:13: SINUS wants a number, not 'abc'"},
      {"given twice", tail + "IMPREDC = 6.0\n", "", "LINE.STP:13: IMPREDC is given twice"},
      {"unbalanced quote", tail + "TITLE = \"LINE 3\n", "",
       "LINE.STP:13: TITLE: unbalanced double quote in '\"LINE 3'"},
      {"resolution value", "RESOLUTION = 10\n" + tail.substr(0, tail.find("RESOLUTION")), "",
       "LINE.STP:1: RESOLUTION wants 3, 6, 12, 24 or 48 (points per octave), not '10'"},
      {"negative Re", "IMPREDC = -1\n" + tail.substr(tail.find("IMPFSLOWER")), "",
       "LINE.STP:1: IMPREDC wants a positive number, not '-1'"},
      {"start range", tail.substr(0, tail.find("START")) + "START = 5\n", "",
       "LINE.STP:8: START wants 10 to 20000 Hz, not '5'"},
      {"save name", tail + "IMPSAVENAME = TOOLONG\n", "",
       "LINE.STP:13: IMPSAVENAME wants 1 to 4 letters or digits, not 'TOOLONG'"},
      {"missing reference file",
       "IMPREFCURVE = NONE.IMP\n" + tail.substr(tail.find("IMPREFLIMITS")), "",
       "LINE.STP:1: the reference curve 'NONE.IMP' cannot be read (an impedance file is wanted)"},
      {"reference not given", tail.substr(tail.find("IMPREFLIMITS")), "",
       "LINE.STP: IMPREFCURVE, the reference curve, is missing"},
      {"limits file missing",
       "IMPREFCURVE = REF.IMP\nIMPREFLIMITS = NONE.LIM\n" + tail.substr(tail.find("IMPREDC")), "",
       "LINE.STP:2: the tolerance table 'NONE.LIM' cannot be read"},
      {"limits kind", tail, "15 1 -1\n30 1 -1\n",
       "WOOFER.LIM:1: the first setting must be ABSOLUTE or RELATIVE"},
      {"limits row", tail, "RELATIVE\n15 1 -1\n30 x -1\n",
       "WOOFER.LIM:3: '30 x -1' is not FREQUENCY UPPER LOWER"},
      {"limits not rising", tail, "ABSOLUTE\n; rows\n30 9 5\n30 9 5\n",
       "WOOFER.LIM:4: frequency 30 does not rise above the row before"},
      {"limits upside down", tail, "ABSOLUTE\n30 5 9\n60 9 5\n",
       "WOOFER.LIM:2: the upper limit lies below the lower one"},
      {"limits one row", tail, "ABSOLUTE\n30 9 5\n",
       "WOOFER.LIM: a tolerance table needs at least two rows"},
  };
  for (const JobError& c : cases) {
    // The table is written anew for each case, since the case before may have left a faulty one in
    // the folder.
    WriteText(dir_, "WOOFER.LIM", c.limits.empty() ? kLimits : c.limits);
    QcJob job;
    const auto problems = ParseQcJob(c.text, "LINE.STP", "", job);
    ASSERT_FALSE(problems.empty()) << c.what;
    // Only the first problem is compared; a case may bring others after it.
    EXPECT_EQ(problems.front(), c.message) << c.what;
  }
  // The job as a whole: windows upside down, START above STOP.
  WriteText(dir_, "WOOFER.LIM", kLimits);
  QcJob job;
  auto problems = ParseQcJob(
      "IMPREFCURVE = REF.IMP\nIMPREFLIMITS = WOOFER.LIM\nIMPFSLOWER = 40\nIMPFSUPPER = 36\n"
      "START = 500\nSTOP = 100\n",
      "LINE.STP", "", job);
  // Exactly two problems also shows that a job without IMPREDC, Q limits or RESOLUTION is
  // accepted. These checks concern the job as a whole, so their messages carry the file name but
  // no line number.
  ASSERT_EQ(problems.size(), 2u);
  EXPECT_EQ(problems[0], "LINE.STP: START must lie below STOP");
  EXPECT_EQ(problems[1], "LINE.STP: IMPFSLOWER lies above IMPFSUPPER");
}

TEST_F(QcFiles, LoadTakesTheJobFolderForItsFiles) {
  // The folder has to exist first, because neither copy_file nor an ofstream creates one.
  std::filesystem::create_directories(dir_.Path() / "DATA" / "LINE3");
  std::filesystem::copy_file(dir_.File("REF.IMP"), dir_.Path() / "DATA" / "LINE3" / "REF.IMP");
  std::ofstream(dir_.Path() / "DATA" / "LINE3" / "WOOFER.LIM") << kLimits;
  std::ofstream(dir_.Path() / "DATA" / "LINE3" / "LINE.STP") << GoodJob();
  QcJob job;
  const auto problems = LoadQcJob("DATA\\LINE3\\LINE.STP", job);
  ASSERT_TRUE(problems.empty()) << problems.front();
  // The folder comes from the job's own path and is kept without a closing backslash.
  EXPECT_EQ(job.directory, "DATA\\LINE3");
  EXPECT_EQ(LoadQcJob("DATA\\LINE3\\NONE.STP", job),
            std::vector<std::string>{"DATA\\LINE3\\NONE.STP: the job file cannot be read"});
}

TEST_F(QcFiles, LimitsFollowTheTableOnALogarithmicAxis) {
  QcJob job;
  ASSERT_TRUE(ParseQcJob(GoodJob(), "LINE.STP", "", job).empty());
  float up, lo;
  // The arguments are the frequency and the reference impedance there; the limits come back in the
  // last two.
  EXPECT_FALSE(QcLimitsAt(job, 15.0f, 10.0f, up, lo));  // on the table's first row: not judged
  EXPECT_FALSE(QcLimitsAt(job, 1500.0f, 10.0f, up, lo));
  // Both neighbouring rows, 30 and 60 Hz, allow 12 ohms either way, so interpolation changes
  // nothing and the result is 20 + 12 and 20 - 12.
  ASSERT_TRUE(QcLimitsAt(job, 45.0f, 20.0f, up, lo));
  EXPECT_FLOAT_EQ(up, 32.0f);
  EXPECT_FLOAT_EQ(lo, 8.0f);
  // Half-way between 60 and 200 Hz on the logarithmic axis: half-way between 12 and 1.5 ohms.
  ASSERT_TRUE(QcLimitsAt(job, std::sqrt(60.0f * 200.0f), 10.0f, up, lo));
  // The point is 109.5 Hz, where (12 + 1.5) / 2 = 6.75 ohms. Interpolation on a linear frequency
  // axis would give about 8.3 ohms, so this check tells the two apart.
  EXPECT_NEAR(up, 10.0f + 6.75f, 1e-4);
  EXPECT_NEAR(lo, 10.0f - 6.75f, 1e-4);
}

// The verdict of one unit from its true parameters, as the line should sort it, or "unclear"
// when a true value lies within the measurement error of a limit.
enum class Truth { Pass, Fail, Unclear };
// The error allowed for each measured value, in percent of that value; it is the half-width of the
// band around a limit in which no verdict is expected.
struct Errors {
  double fsPercent, qtsPercent, zPercent;
};

// Works from the device's true parameters and repeats the interpolation here instead of calling
// QcLimitsAt, so that an error in the line's own arithmetic cannot hide in the check.
Truth IndependentVerdict(const QcJob& job, const bench::DeviceConfig& d, const Errors& e) {
  const double fs = d.Fs;
  const double qts = d.Qms * d.Qes / (d.Qms + d.Qes);
  bool fail = false, unclear = false;
  // The margin is the distance to the nearer limit in percent of the value, negative outside the
  // window. With Fs limits 35 to 41 and an error of 1.5 %, 36 Hz has 2.8 % and passes, 35.3 Hz has
  // 0.85 % and is unclear, and 34 Hz has -2.9 % and fails. The flags are only ever set, so one
  // call cannot undo another.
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
    // Points on or beyond the end rows are not judged, as in QcLimitsAt. This also keeps the row
    // search below inside the table, since the last row always lies above hz.
    if (hz <= t.front().Frequency || hz >= t.back().Frequency) continue;
    size_t r = 0;
    while (t[r + 1].Frequency < hz) ++r;
    // The fraction of the way from row r to row r + 1 on the logarithmic axis, between 0 and 1.
    const double x = std::log(hz / t[r].Frequency) / std::log(t[r + 1].Frequency / t[r].Frequency);
    const double ref = std::abs(bench::DeviceImpedance(golden, 2 * std::numbers::pi * hz));
    const double up = ref + t[r].Upper + x * (t[r + 1].Upper - t[r].Upper);
    const double lo = ref + t[r].Lower + x * (t[r + 1].Lower - t[r].Lower);
    const double z = std::abs(bench::DeviceImpedance(d, 2 * std::numbers::pi * hz));
    window(z, lo, up, e.zPercent);
  }
  // A clear failure anywhere settles the verdict, even when other values lie too near a limit to
  // tell.
  if (fail) return Truth::Fail;
  return unclear ? Truth::Unclear : Truth::Pass;
}

TEST_F(QcFiles, BatchOf200IsSortedAsTheTrueParametersSay) {
  impedance_test::BenchSession session;
  ASSERT_EQ(session.Start("batch=200 spread=12 batch.seed=7"), "");
  // Set again because starting the bench resets the platform. The reference and the tolerance
  // table from SetUp are still on the disk in this folder.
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
    // Ensures that each call measured exactly one new unit. UnitDevice below then gives the true
    // parameters of the unit just tested, and must be read before the next call.
    ASSERT_EQ(session.Bench().Unit(), n);
    const bench::DeviceConfig d = session.Bench().UnitDevice();
    const double qts = d.Qms * d.Qes / (d.Qms + d.Qes);
    if (r.resonanceFound) {
      worstFs = std::max(worstFs, std::abs(r.fs - d.Fs) / d.Fs * 100);
      worstQts = std::max(worstQts, std::abs(r.qts - qts) / qts * 100);
      sumQts += (r.qts - qts) / qts * 100;
    }
    // The curve ends at the first point whose frequency is 0. Only points strictly inside the
    // table count towards the largest error, since no others are judged.
    for (int i = 0; curve[i].Frequency > 0.0f; ++i) {
      const float hz = curve[i].Frequency;
      if (hz <= job.tolerances.front().Frequency || hz >= job.tolerances.back().Frequency) continue;
      const double truth = std::abs(bench::DeviceImpedance(d, 2 * std::numbers::pi * hz));
      worstZ = std::max(worstZ, std::abs(std::hypot(curve[i].Re, curve[i].Im) / truth - 1) * 100);
    }
    (r.pass ? passes : fails)++;
    const Truth t = IndependentVerdict(job, d, errors);
    // An unclear unit may be sorted either way. A real disagreement is collected and reported
    // after the loop, so that one run names every such unit with its worst margin.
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
  // The assumed errors must hold for the batch itself. If a measurement were further off than its
  // bound, the unclear band would be too narrow and the independent verdict would have no ground.
  EXPECT_LT(worstFs, errors.fsPercent);
  EXPECT_LT(worstQts, errors.qtsPercent);
  EXPECT_LT(worstZ, errors.zPercent);
  // Every unit has its row, in order.
  std::istringstream log(ReadText(dir_, kQcLogName));
  std::string line;
  std::getline(log, line);
  // getline removes only the line feed, so the carriage return of the log's DOS line end is still
  // there.
  EXPECT_EQ(line, std::string(kQcLogHeader) + "\r");
  int rows = 0;
  while (std::getline(log, line)) {
    ++rows;
    // The first column is the unit's counter, which starts at 1 because the scratch folder held no
    // log or counter file.
    EXPECT_EQ(line.substr(0, line.find(',')), std::to_string(rows));
  }
  EXPECT_EQ(rows, 200);
  EXPECT_EQ(
      QcSummary(), "units 200, passed " + std::to_string(passes) + ", failed " +
                       std::to_string(fails) + ", yield " +
                       [&] {
                         char y[16];
                         // With 200 units, half the number of passes is the percentage: 150 passes
                         // give 75.0.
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
  // After three units the name is already that of the next one. WF and six digits fill the eight
  // characters of a DOS file name.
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
  // The higher of the two sources wins: the counter file says 2, while the last row of the log,
  // though cut short, begins with 4. The next unit becomes 5, so no number is given out twice.
  EXPECT_EQ(TheQcLine.counter, 4u);
  const QcUnitResult r = TestNextUnit(curve);
  EXPECT_EQ(r.counter, 5u);
  EXPECT_EQ(r.savedAs, "WF000005.IMP");
  const std::string after = ReadText(dir_, kQcLogName);
  EXPECT_EQ(after.substr(0, log.size()), log) << "rows before the crash are kept as they were";
  // The cut row is closed with a line end before the new row is added; otherwise the fifth unit's
  // figures would run on in the fourth's row.
  EXPECT_NE(after.find("4,2026-12-24,07:0\r\n5,"), std::string::npos);
  // A counter file ahead of the log (rows lost elsewhere) is not taken back.
  const uint8_t nine[4] = {9, 0, 0, 0};
  ASSERT_TRUE(dos::WriteFile(kQcCounterName, nine, 4));
  StartQcLine(job);
  // The log ends at unit 5 here, so this is the opposite case, with the counter file as the higher
  // source.
  EXPECT_EQ(TheQcLine.counter, 9u);
}

}  // namespace
