// varo-lab's --format json, read back: every measurement's object holds the numbers its text
// output prints (to the text's decimals), its summary, and nothing that is not JSON; and the
// stepped response's --level.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "json_value.h"
#include "lab_run.h"
#include "scratch_dir.h"

namespace {

// The rows of whitespace-separated numbers in a text, lines starting with '*' left out.
std::vector<std::vector<double>> Rows(const std::string& text) {
  // A line without numbers still adds an empty row, and reading a line stops at its first field
  // that is no number. Stray text in a table thus shows up in ExpectCurve as a wrong row or column
  // count instead of being passed over.
  std::vector<std::vector<double>> rows;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line[0] == '*') continue;
    std::istringstream fields(line);
    std::vector<double> row;
    for (double v; fields >> v;) row.push_back(v);
    rows.push_back(row);
  }
  return rows;
}

// A JSON number against the same figure printed with `decimals` decimals.
void ExpectPrintedAs(double json, double text, int decimals, const std::string& where) {
  // Half a unit of the last printed decimal covers the rounding, and the second term grows with
  // the figure. For 20000 with 2 decimals that allows 0.005 + 0.2 = 0.205.
  EXPECT_NEAR(json, text, 0.5 * std::pow(10.0, -decimals) + 1e-5 * std::abs(text)) << where;
}

// The curve of an object against the text's rows: the named members, each to its decimals.
void ExpectCurve(const JsonValue& curve, const std::vector<std::vector<double>>& rows,
                 const std::vector<std::pair<const char*, int>>& columns) {
  // The sizes are asserted before any indexing. A failed ASSERT leaves only this helper, so the
  // calling test carries on with its next check.
  ASSERT_EQ(curve.items.size(), rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    ASSERT_EQ(rows[i].size(), columns.size()) << i;
    for (size_t c = 0; c < columns.size(); ++c)
      ExpectPrintedAs(curve.items[i][columns[c].first].Number(), rows[i][c], columns[c].second,
                      "point " + std::to_string(i) + " " + columns[c].first);
  }
}

// Every run of a test gets the same scratch directory, which is how a file made by one step, such
// as REF.IMP, can be named without a path in a later one.
class LabFormats : public ::testing::Test {
 protected:
  test_support::ScratchDir dir_;
  LabRun Run(const std::string& arguments) { return RunLab(arguments, dir_.Path().string()); }
  // The same command as text and as JSON; both must succeed alike.
  JsonValue Both(const std::string& arguments, LabRun& text) {
    // Runs the command twice, so it suits only commands whose second run repeats the first; the qc
    // test, whose counter moves on, makes its own two runs. The arguments must not hold a --format
    // of their own. The text run is handed back through the parameter.
    text = Run(arguments);
    EXPECT_EQ(text.status, 0) << arguments << "\n" << text.err;
    const LabRun json = Run(arguments + " --format json");
    EXPECT_EQ(json.status, 0) << arguments << "\n" << json.err;
    try {
      return ParseJson(json.out);
    } catch (const std::exception& e) {
      ADD_FAILURE() << arguments << ": " << e.what() << "\n" << json.out;
      // ASSERT cannot be used in a function that returns a value. The Null value returned here
      // makes the test's first member lookup throw, so the test ends there.
      return {};
    }
  }
};

TEST_F(LabFormats, ImpedanceCurveAndSummary) {
  // Both benches get --reference 470 below, but only the wiring with a reference resistor may
  // report it; the other must give null.
  const struct {
    const char* bench;
    const char* wiring;
    bool referenced;  // the wiring has a reference resistor
  } cases[] = {
      {"kind=resistor R=10 board.ideal=yes", "internal", false},
      {"kind=speaker wiring.mode=constant-current", "constant-current", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bench);
    LabRun text;
    const JsonValue v = Both(std::string("--bench '") + c.bench +
                                 "' impedance --resolution 1/3 --speed fast --reference 470",
                             text);
    const std::vector<std::vector<double>> rows = Rows(text.out);
    // Without this an empty table would agree with an empty curve.
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(v["command"].text, "impedance");
    EXPECT_EQ(v["wiring"].text, c.wiring);
    if (c.referenced)
      EXPECT_EQ(v["referenceOhms"].Number(), 470);
    else
      EXPECT_TRUE(v["referenceOhms"].IsNull());
    EXPECT_EQ(v["sinCal"].text, "missing");
    EXPECT_TRUE(v["stopped"].IsNull());
    EXPECT_EQ(v["points"].Number(), double(rows.size()));
    ExpectCurve(v["curve"], rows, {{"hz", 2}, {"ohm", 4}, {"deg", 3}});
    // The summary line names the same points and instrument time.
    int points = 0;
    double instrument = 0;
    // sscanf counts conversions, not literal text: the point count and the seconds make 2.
    ASSERT_EQ(std::sscanf(text.err.c_str(), "%d points, %lf s", &points, &instrument), 2);
    EXPECT_EQ(points, int(rows.size()));
    ExpectPrintedAs(v["instrumentSeconds"].Number(), instrument, 3, "instrument time");
  }
}

TEST_F(LabFormats, SteppedResponseAndItsLevel) {
  LabRun text;
  const JsonValue v = Both("--bench wiring.mode=network response --resolution 1/3", text);
  EXPECT_EQ(v["method"].text, "stepped");
  EXPECT_EQ(v["referenceSilentPoints"].Number(), 0);
  ExpectCurve(v["curve"], Rows(text.out), {{"hz", 2}, {"db", 3}, {"deg", 3}});

  // --level plays the sweep at that level: the header says so, and on a board without gain
  // errors (whose ranges the quieter sweep changes) the ratio of A to B stays.
  const std::string ideal =
      "--bench 'wiring.mode=network board.ideal=yes' response --resolution 1/3";
  // The frd output is used here because its header states the level, which the JSON comparison
  // below cannot show.
  const LabRun quiet = Run(ideal + " --level -20 --format frd");
  ASSERT_EQ(quiet.status, 0) << quiet.err;
  EXPECT_NE(quiet.out.find("at -20.0 dB"), std::string::npos) << quiet.out;
  const JsonValue q = ParseJson(Run(ideal + " --level -20 --format json").out);
  const JsonValue d = ParseJson(Run(ideal + " --format json").out);
  EXPECT_EQ(q["levelDb"].Number(), -20);
  // Makes sure the default level is a different one, or the comparison of the two curves would
  // prove nothing.
  EXPECT_NE(d["levelDb"].Number(), -20);
  ASSERT_EQ(q["curve"].items.size(), d["curve"].items.size());
  for (size_t i = 0; i < q["curve"].items.size(); ++i)
    EXPECT_NEAR(q["curve"].items[i]["db"].Number(), d["curve"].items[i]["db"].Number(), 0.01) << i;
  // 7 is just above the upper limit of 6, and the message must repeat both the range and the
  // refused value.
  const LabRun loud = Run("--bench wiring.mode=network response --level 7");
  EXPECT_EQ(loud.status, 2);
  EXPECT_NE(loud.err.find("--level must lie in -63 .. 6 dB, not 7"), std::string::npos) << loud.err;
}

// The order matters: the calibration writes its files into the scratch directory, the
// MLS_PERMUTATIONS program is then run on that directory, and only after that do the MLS response
// and the spectrum run there.
TEST_F(LabFormats, MlsResponseSpectrumAndTheCalibrationThatFeedsThem) {
  const LabRun calibrate = Run("calibrate --format json");
  ASSERT_EQ(calibrate.status, 0) << calibrate.err;
  const JsonValue c = ParseJson(calibrate.out);
  EXPECT_EQ(c["command"].text, "calibrate");
  EXPECT_TRUE(c["done"].boolean);
  ASSERT_EQ(c["written"].items.size(), 4u);
  EXPECT_EQ(c["written"].items[1].text, "sin.cal");
  EXPECT_TRUE(c["card"].IsNull()) << "no sound card, no record";
  EXPECT_NE(calibrate.err.find("calibration done"), std::string::npos) << calibrate.err;
  ASSERT_EQ(
      std::system((std::string(MLS_PERMUTATIONS) + " '" + dir_.Path().string() + "'").c_str()), 0);

  LabRun text;
  const JsonValue mls = Both("--bench wiring.mode=network response --mls", text);
  EXPECT_EQ(mls["method"].text, "mls");
  ExpectCurve(mls["curve"], Rows(text.out), {{"hz", 2}, {"db", 3}, {"deg", 3}});
  double peakMs = 0;
  // %*d reads the point count without storing or counting it, so one conversion is the full
  // result.
  ASSERT_EQ(std::sscanf(text.err.c_str(), "%*d points, impulse peak at %lf ms", &peakMs), 1)
      << text.err;
  ExpectPrintedAs(mls["impulsePeakMs"].Number(), peakMs, 3, "impulse peak");

  const JsonValue spectrum = Both("spectrum --size 4096 --window hann", text);
  EXPECT_EQ(spectrum["window"].text, "hann");
  EXPECT_EQ(spectrum["size"].Number(), 4096);
  ExpectCurve(spectrum["bins"], Rows(text.out), {{"hz", 3}, {"dbv", 3}});
  double peakHz = 0;
  // The peak line starts with '*', so Rows leaves it out of the bins and it has to be looked up
  // separately.
  const size_t at = text.out.find("* peak ");
  ASSERT_NE(at, std::string::npos);
  ASSERT_EQ(std::sscanf(text.out.c_str() + at, "* peak %lf Hz", &peakHz), 1);
  ExpectPrintedAs(spectrum["peakHz"].Number(), peakHz, 2, "peak");
}

// The job file ties the steps together: it names the reference curve saved by the first run and
// the limits file, so all three must exist before qc starts.
TEST_F(LabFormats, QcUnitsAndSummary) {
  ASSERT_EQ(Run("impedance --resolution 1/12 --save REF.IMP").status, 0);
  // The unnamed streams are destroyed at the end of their statements, which flushes and closes the
  // files before the tool is run.
  std::ofstream(dir_.File("LIM.TXT")) << "RELATIVE\n10 5 -5\n20000 5 -5\n";
  std::ofstream(dir_.File("JOB.STP")) << "IMPREFCURVE = REF.IMP\nIMPREFLIMITS = LIM.TXT\n";
  const LabRun text = Run("--bench 'batch=4 spread=8' qc JOB.STP");
  ASSERT_EQ(text.status, 0) << text.err;
  // A second run continues the counter: the JSON run's units are 5 to 8.
  const LabRun json = Run("--bench 'batch=4 spread=8' qc JOB.STP --format json");
  ASSERT_EQ(json.status, 0) << json.err;
  const JsonValue v = ParseJson(json.out);
  const JsonValue& units = v["units"];
  std::istringstream lines(text.out);
  std::vector<std::string> unitLines;
  for (std::string line; std::getline(lines, line);) unitLines.push_back(line);
  // Four lines for the batch of 4 and one summary line.
  ASSERT_EQ(unitLines.size(), 5u) << text.out;
  ASSERT_EQ(units.items.size(), 4u) << json.out;
  for (size_t i = 0; i < 4; ++i) {
    unsigned counter;
    // %4s stores at most four characters and the terminator, which fits into the 8 bytes.
    char verdict[8];
    double fs, qts, worst;
    ASSERT_EQ(std::sscanf(unitLines[i].c_str(), "%u %4s Fs %lf Hz Qts %lf worst %lf", &counter,
                          verdict, &fs, &qts, &worst),
              5)
        << unitLines[i];
    // The same batch, unit by unit: the bench hands the units out in the same order.
    const JsonValue& u = units.items[i];
    // The text run used up counters 1 to 4, so its unit 1 is compared with the JSON run's unit 5.
    EXPECT_EQ(u["counter"].Number(), counter + 4);
    EXPECT_EQ(u["pass"].boolean, std::string(verdict) == "PASS");
    ExpectPrintedAs(u["fs"].Number(), fs, 2, "fs");
    ExpectPrintedAs(u["qts"].Number(), qts, 3, "qts");
    ExpectPrintedAs(u["worstMarginPercent"].Number(), worst, 2, "worst");
  }
  int n, passed, failed;
  ASSERT_EQ(
      std::sscanf(unitLines[4].c_str(), "units %d, passed %d, failed %d", &n, &passed, &failed), 3);
  EXPECT_EQ(v["summary"]["units"].Number(), n);
  EXPECT_EQ(v["summary"]["passed"].Number(), passed);
  EXPECT_EQ(v["summary"]["failed"].Number(), failed);
  EXPECT_TRUE(v["stopped"].IsNull());
}

TEST_F(LabFormats, ParamsAndLcAreOneObjectEach) {
  for (const char* arguments :
       {"params --format json",
        "--bench 'kind=inductor L=0.001 R=0.5' lc --inductance --format json"}) {
    const LabRun run = Run(arguments);
    ASSERT_EQ(run.status, 0) << arguments << run.err;
    // ParseJson refuses anything but white space after the first value, so a summary line or a
    // second object on the output would fail here.
    EXPECT_NO_THROW(ParseJson(run.out)) << arguments << "\n" << run.out;
  }
}

}  // namespace
