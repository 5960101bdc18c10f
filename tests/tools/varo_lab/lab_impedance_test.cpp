// The batch tool as a user runs it: exit status, standard output and the summary line.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "impedance/zma.h"
#include "lab_run.h"
#include "scratch_dir.h"

namespace {

// One printed line of a sweep: frequency in Hz, impedance magnitude in ohms, phase in degrees.
struct Row {
  double frequency, magnitude, phase;
};

// Parses the output all or nothing: a single line that is not exactly three numbers makes the
// whole result empty, and so does empty output. Callers therefore check the size before they use
// front(), back() or an index.
std::vector<Row> Rows(const std::string& out) {
  std::vector<Row> rows;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    Row r;
    std::string extra;
    // The second extraction has to fail: anything after the third number rejects the output, as
    // does a blank line or a word among the numbers.
    if (!(fields >> r.frequency >> r.magnitude >> r.phase) || (fields >> extra)) return {};
    rows.push_back(r);
  }
  return rows;
}

TEST(VaroLab, BadCommandLinesAndBenchTextFailWithAMessage) {
  const struct {
    const char* arguments;
    const char* mentions;
  } cases[] = {
      {"", "no measurement"},
      {"scope", "unknown measurement"},
      {"impedance --speed warp", "--speed"},
      {"impedance --resolution 1/5", "--resolution"},
      {"impedance --wiring parallel", "--wiring"},
      {"impedance --start", "needs a value"},
      {"impedance --start abc", "--start"},
      {"impedance --stop -3", "--stop"},
      {"impedance --reference 0", "--reference"},
      {"impedance --start 2000 --stop 100", "--start"},
      {"impedance --format csv", "--format"},
      {"impedance extra", "unexpected"},
      {"--bench 'kind=unicorn' impedance", "unicorn"},
      {"--bench 'kind=resistor R=-4' impedance", "R"},
      {"--bench 'board.base=none' impedance", "no measurement board"},
      {"--bench 'wiring.mode=loopback' impedance", "loopback"},
      {"--bench /nonexistent/bench.ini impedance", "bench.ini"},
      {"--bench", "--bench needs a value"},
      {"calibrate --speed fast", "calibrate takes only --format"},
      {"calibrate impedance", "unexpected"},
      {"--bench 'board.base=none' calibrate", "no measurement board"},
  };
  // Each row pairs a command line with a fragment its message must contain, so the message has to
  // name the option or value at fault.
  for (const auto& c : cases) {
    // A new directory for each case, so that no file left by one run can affect the next.
    const test_support::ScratchDir dir;
    const LabRun run = RunLab(c.arguments, dir.Path().string());
    // Any nonzero status passes here; the exact value 2 is checked for unknown options in the next
    // test.
    EXPECT_NE(run.status, 0) << c.arguments;
    EXPECT_NE(run.err.find(c.mentions), std::string::npos) << c.arguments << "\n" << run.err;
    // Errors go to standard error only, so a reader of standard output never takes a message for
    // data.
    EXPECT_TRUE(run.out.empty()) << c.arguments;
  }
}

// --help answers anywhere on the line, also where an option would want a value; an option the
// tool does not know (the old --device among them) prints the usage and ends with 2.
TEST(VaroLab, HelpPrintsTheUsageAndUnknownOptionsEndWithTwo) {
  // In the third line --start is still waiting for its value, and --help must win over the "needs
  // a value" error.
  for (const char* arguments : {"--help", "impedance --help", "impedance --start --help",
                                "--bench 'kind=resistor R=10' impedance --help"}) {
    const LabRun run = RunLab(arguments);
    EXPECT_EQ(run.status, 0) << arguments << "\n" << run.err;
    // rfind with position 0 can match only at the start, so this is a starts-with test: nothing
    // may come before the usage.
    EXPECT_EQ(run.out.rfind("usage: varo-lab [--bench FILE|WORDS] impedance", 0), 0u) << run.out;
    EXPECT_NE(run.out.find("--format text|zma"), std::string::npos) << arguments;
    EXPECT_TRUE(run.err.empty()) << arguments << "\n" << run.err;
  }
  const struct {
    const char* arguments;
    const char* message;
  } unknown[] = {
      {"--verbose impedance", "varo-lab: unknown option --verbose before the measurement\n"},
      {"--device 'kind=resistor R=10' impedance",
       "varo-lab: unknown option --device before the measurement\n"},
      {"impedance --points 10", "varo-lab: unknown option --points\n"},
  };
  for (const auto& c : unknown) {
    const LabRun run = RunLab(c.arguments);
    EXPECT_EQ(run.status, 2) << c.arguments;
    EXPECT_TRUE(run.out.empty()) << c.arguments;
    EXPECT_EQ(run.err.rfind(c.message, 0), 0u) << run.err;
    // The leading newline in the search puts the usage on a line of its own below the message.
    EXPECT_NE(run.err.find("\nusage: varo-lab "), std::string::npos) << run.err;
  }
}

// The same --bench as the program's: key=value words as well as a file, as the README shows.
TEST(VaroLab, BenchWordsDescribeTheDeviceAsTheProgramTakesThem) {
  const LabRun run = RunLab(
      "--bench 'kind=speaker Re=6.2 Fs=38 Qms=4.1 Qes=0.42 Sd=0.0133 board.ideal=yes' impedance "
      "--resolution 1/6 --start 10 --stop 1000");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<Row> rows = Rows(run.out);
  // Must stop the test here: on an empty vector max_element returns end(), which is dereferenced
  // below.
  ASSERT_FALSE(rows.empty()) << run.out;
  // The curve of that speaker: Re at the low end, the resonance peak close to Fs.
  const auto peak = std::max_element(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
    return a.magnitude < b.magnitude;
  });
  // Points 1/6 octave apart differ by a factor of about 1.12, so 13 % allows the highest point to
  // be a grid neighbour of Fs.
  EXPECT_NEAR(peak->frequency, 38.0, 38.0 * 0.13) << run.out;
  // At resonance the magnitude is Re (1 + Qms/Qes) = 6.2 * 10.76, about 66.7 ohm. The factor 0.7
  // asks for about 46.7, since the grid can miss the narrow tip.
  EXPECT_GT(peak->magnitude, 6.2 * (1.0 + 4.1 / 0.42) * 0.7) << run.out;
  EXPECT_GT(rows.front().magnitude, 6.2) << run.out;
}

TEST(VaroLab, ResistorSweepPrintsOneLinePerPointAndASummary) {
  const LabRun run = RunLab(
      "--bench 'kind=resistor R=10 board.ideal=yes' impedance --resolution 1/3 --speed fast");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<Row> rows = Rows(run.out);
  // 1/3 octave is stepped as a tenth of a decade: 10 Hz * 10^(33/10) = 19952.6 Hz, so 33 steps and
  // 34 points.
  ASSERT_EQ(rows.size(), 34u) << run.out;
  EXPECT_NEAR(rows.front().frequency, 10.0, 0.01);
  // The last grid point, 19952.6 Hz, as the generator plays it: 195 periods in 500 samples.
  EXPECT_NEAR(rows.back().frequency, 51200.0 * 195 / 500, 0.01);
  for (const Row& r : rows) {
    EXPECT_NEAR(r.magnitude, 10.0, 0.02) << r.frequency;
    EXPECT_NEAR(r.phase, 0.0, 0.2) << r.frequency;
  }
  // One summary line: points, instrument time, wall time.
  int points = 0;
  double instrument = 0, wall = 0;
  // sscanf returns the number of conversions, so 3 means that the point count and both times were
  // read.
  ASSERT_EQ(std::sscanf(run.err.c_str(), "%d points, %lf s instrument time, %lf s wall time",
                        &points, &instrument, &wall),
            3)
      << run.err;
  EXPECT_EQ(points, 34);
  EXPECT_GT(instrument, 1.0);
  // Exactly one newline: no notice or warning may join the summary on standard error.
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1);
}

TEST(VaroLab, WiringOptionRewiresTheBenchAndZmaKeepsThreeColumns) {
  const LabRun run = RunLab(
      "--bench 'kind=resistor R=22 board.ideal=yes' impedance --wiring constant-voltage "
      "--reference 2 --start 110 --stop 1000 --resolution 1/3 --format zma");
  ASSERT_EQ(run.status, 0) << run.err;
  // The header the screen's .zma has, then the three columns.
  std::istringstream lines(run.out);
  std::string line, body;
  std::vector<std::string> header;
  // getline removes only the LF. The CR is checked and then dropped, because the header lines are
  // compared exactly below.
  while (std::getline(lines, line)) {
    ASSERT_FALSE(line.empty());
    ASSERT_EQ(line.back(), '\r') << "DOS lines, as the screen writes them";
    line.pop_back();
    // A line that held only the CR is empty by now; line[0] then reads the terminating null, the
    // line goes to body, and Rows rejects the whole table.
    if (line[0] == '*')
      header.push_back(line);
    else
      body += line + "\n";
  }
  // Guards the fixed indices into header that follow.
  ASSERT_GE(header.size(), 6u) << run.out;
  EXPECT_EQ(header[0], "* VARO impedance curve");
  EXPECT_EQ(header[1], "* Name: NONAME");
  EXPECT_EQ(header[3], "* Mode: Constant V, reference 2.00 ohms");
  // Only the label is compared, as the date itself changes from run to run.
  EXPECT_EQ(header[4].substr(0, 8), "* Date: ");
  const std::vector<Row> rows = Rows(body);
  // The start of 110 Hz falls between grid points and the sweep begins at the one below, 100 Hz.
  // From there to 1000 Hz is one decade, ten steps, so 11 points.
  ASSERT_EQ(rows.size(), 11u) << run.out;
  EXPECT_NEAR(rows.front().frequency, 100.0, 0.01);
  for (const Row& r : rows) EXPECT_NEAR(r.magnitude, 22.0, 0.05) << r.frequency;
  // And the screen's import reads it.
  static ImpedanceCurve curve;
  ASSERT_TRUE(ParseZmaText(run.out, curve));
  // The 11 points fill indices 0 to 10; a zero frequency at index 11 marks the end of the curve.
  EXPECT_EQ(curve[10].Frequency > 0.0f && curve[11].Frequency == 0.0f, true);
}

TEST(VaroLab, ABenchFileChoosesDeviceAndWiringWhenNoWiringIsGiven) {
  const test_support::ScratchDir scratch;
  const std::string path = scratch.File("varo_lab_bench.ini");
  // The stream is a temporary, destroyed at the end of the statement, so the file is flushed and
  // closed before the tool opens it.
  std::ofstream(path) << "[device]\nkind = resistor\nR = 33\n[wiring]\nmode = constant-current\n"
                         "reference = 470\n[board]\nideal = yes\n";
  const LabRun run =
      RunLab("--bench " + path + " impedance --start 900 --stop 1100 --resolution 1/12");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<Row> rows = Rows(run.out);
  ASSERT_FALSE(rows.empty());
  for (const Row& r : rows) EXPECT_NEAR(r.magnitude, 33.0, 0.07) << r.frequency;
  // A line the bench does not understand is reported with the file and line.
  std::ofstream(path) << "[device]\nkind = resistor\nR = 33\nresistance = 5\n";
  // The file now has the unknown key "resistance" on its fourth line, after the section, kind and
  // R; hence the ":4" expected below.
  const LabRun bad = RunLab("--bench " + path + " impedance");
  EXPECT_NE(bad.status, 0);
  EXPECT_NE(bad.err.find("varo_lab_bench.ini:4"), std::string::npos) << bad.err;
}

// calibrate writes the four files into the directory it runs in, and impedance run there reads
// through them: the default board's errors are gone from a 100 ohm resistor.
TEST(VaroLab, CalibrateWritesTheFilesThatImpedanceThenUses) {
  // All three runs share this directory, since the calibration files are found through the working
  // directory.
  const test_support::ScratchDir dir;
  const std::string sweep =
      "--bench 'kind=resistor R=100' impedance --wiring constant-current --resolution 1/6";
  // Nothing is calibrated yet, so this run records the board's own errors as the baseline.
  const LabRun before = RunLab(sweep, dir.Path().string());
  ASSERT_EQ(before.status, 0) << before.err;
  EXPECT_NE(before.err.find("sin.cal missing"), std::string::npos) << before.err;

  const LabRun calibrate = RunLab("--bench 'kind=resistor R=100' calibrate", dir.Path().string());
  ASSERT_EQ(calibrate.status, 0) << calibrate.err;
  EXPECT_TRUE(calibrate.out.empty());
  EXPECT_NE(calibrate.err.find("calibration done"), std::string::npos) << calibrate.err;
  EXPECT_NE(calibrate.err.find("written: lev.cal, sin.cal, mls1.cal, rta.cal"), std::string::npos)
      << calibrate.err;
  const struct {
    const char* name;
    uintmax_t bytes;
  } files[] = {{"lev.cal", 352},
               {"sin.cal", 28 + 133 * 164},
               {"mls1.cal", 28 + 16383 * 8},
               {"rta.cal", 28 + 31 * 16}};
  for (const auto& f : files) {
    // With an error_code, file_size does not throw for a missing file but returns the largest
    // uintmax_t, so the comparison fails and the other files are still checked.
    std::error_code error;
    EXPECT_EQ(std::filesystem::file_size(dir.Path() / f.name, error), f.bytes) << f.name;
  }

  const LabRun after = RunLab(sweep, dir.Path().string());
  ASSERT_EQ(after.status, 0) << after.err;
  EXPECT_NE(after.err.find("sin.cal in use"), std::string::npos) << after.err;
  const std::vector<Row> raw = Rows(before.out), calibrated = Rows(after.out);
  // Twice as many steps as at 1/3 octave: 66 steps, 67 points.
  ASSERT_EQ(raw.size(), 67u);
  // The loop below indexes both vectors with the same i.
  ASSERT_EQ(calibrated.size(), raw.size());
  double worstBefore = 0, worstAfter = 0;
  for (size_t i = 0; i < raw.size(); ++i) {
    // The largest relative error over the sweep: a reading of 100.5 ohm counts as 0.005.
    worstBefore = std::max(worstBefore, std::abs(raw[i].magnitude / 100.0 - 1.0));
    worstAfter = std::max(worstAfter, std::abs(calibrated[i].magnitude / 100.0 - 1.0));
    EXPECT_NEAR(calibrated[i].phase, 0.0, 0.2) << calibrated[i].frequency;
  }
  // The raw error must exceed the limit the calibrated one stays under; otherwise the test would
  // pass without calibration having any effect.
  EXPECT_GT(worstBefore, 0.002);
  EXPECT_LT(worstAfter, 0.002);
}

}  // namespace
