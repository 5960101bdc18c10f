// varo-lab params and lc as a user runs them: the bench's loudspeaker, coil and capacitor read
// through the whole stack, the curves of other programs evaluated from files, and the command
// lines it refuses.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "lab_run.h"
#include "scratch_dir.h"

namespace {

// "name": number pairs of one JSON object of the output ("report" or "fit"), or of the whole
// line for lc.
std::map<std::string, double> JsonNumbers(const std::string& out, const std::string& object) {
  std::string body = out;
  if (!object.empty()) {
    const size_t at = out.find("\"" + object + "\": {");
    if (at == std::string::npos) return {};
    body = out.substr(at, out.find('}', at) - at);
  }
  std::map<std::string, double> values;
  // Every "name": number pair, read by hand: std::regex trips GCC's sanitizer build.
  for (size_t at = body.find('"'); at != std::string::npos; at = body.find('"', at + 1)) {
    const size_t close = body.find('"', at + 1);
    if (close == std::string::npos) break;
    const std::string name = body.substr(at + 1, close - at - 1);
    if (body.compare(close + 1, 2, ": ") != 0) {
      at = close;
      continue;
    }
    char* end = nullptr;
    const double v = std::strtod(body.c_str() + close + 3, &end);
    if (end != body.c_str() + close + 3) values[name] = v;
    at = close;
  }
  return values;
}

// The default bench's woofer: Re 6.2 ohm, Le 0.45 mH, Fs 38 Hz, Qms 4.1, Qes 0.42, Sd 133 cm^2
// (a cone of 130 mm), so Vas = rho c^2 Sd^2 Cms.
constexpr double kRe = 6.2, kFs = 38.0, kQms = 4.1, kQes = 0.42;

class LabParams : public ::testing::Test {
 protected:
  test_support::ScratchDir dir_;
  LabRun Run(const std::string& arguments) { return RunLab(arguments, dir_.Path().string()); }
  // The board as it comes has gain errors of its own; the program's calibration takes them out.
  void Calibrate() { ASSERT_EQ(Run("calibrate").status, 0); }
};

TEST_F(LabParams, FreeAirThenAddedMassAndKnownBoxOnTheBench) {
  Calibrate();
  // The report's figures come from the bandwidth and the grid fit; the least-squares fit has
  // the whole curve and lands much closer.
  const LabRun mass = Run("params --re 6.2 --added-mass 10 --diameter 130 --format json");
  ASSERT_EQ(mass.status, 0) << mass.err;
  const auto report = JsonNumbers(mass.out, "report");
  const auto fit = JsonNumbers(mass.out, "fit");
  EXPECT_NEAR(report.at("Fs"), kFs, 0.02 * kFs);
  EXPECT_NEAR(report.at("Qms"), kQms, 0.05 * kQms);
  EXPECT_NEAR(report.at("Qes"), kQes, 0.05 * kQes);
  EXPECT_NEAR(report.at("Re"), 6.2, 1e-6);
  EXPECT_NEAR(fit.at("Re"), kRe, 0.01 * kRe);
  EXPECT_NEAR(fit.at("Fs"), kFs, 0.005 * kFs);
  EXPECT_NEAR(fit.at("Qms"), kQms, 0.01 * kQms);
  EXPECT_NEAR(fit.at("Qes"), kQes, 0.01 * kQes);
  EXPECT_NEAR(fit.at("Le"), 0.45, 0.02);
  // 10 g on the cone: Fs' = Fs sqrt(Mms / (Mms + 10)).
  const double mms = report.at("Mms");
  EXPECT_NEAR(report.at("FsMa"), report.at("Fs") * std::sqrt(mms / (mms + 10.0)), 0.5);
  EXPECT_LT(report.at("FsMa"), 0.9 * report.at("Fs"));
  EXPECT_NEAR(fit.at("Vas"), report.at("Vas"), 0.05 * report.at("Vas"));
  EXPECT_NEAR(fit.at("Bl"), report.at("Bl"), 0.05 * report.at("Bl"));

  const LabRun box = Run("params --re 6.2 --box 20 --diameter 130 --format json");
  ASSERT_EQ(box.status, 0) << box.err;
  const auto boxed = JsonNumbers(box.out, "report");
  // Both routes to Vas see the same suspension.
  EXPECT_NEAR(boxed.at("Vas"), report.at("Vas"), 0.05 * report.at("Vas"));
  EXPECT_GT(boxed.at("FsBox"), 1.1 * boxed.at("Fs"));
  EXPECT_EQ(boxed.count("FsMa"), 0u);
}

TEST_F(LabParams, TextReportAndTheFitsRe) {
  Calibrate();
  const LabRun run = Run("params");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("free-air curve: 265 points; Re fit"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("REPORT"), std::string::npos);
  EXPECT_NE(run.out.find("LEAST-SQUARES FIT"), std::string::npos);
  // Without a second measurement there are no mechanical figures.
  EXPECT_EQ(run.out.find("Mms"), std::string::npos) << run.out;
  const size_t at = run.out.find("\n  Re ");
  ASSERT_NE(at, std::string::npos) << run.out;
  const double re = std::strtod(run.out.c_str() + at + 6, nullptr);
  EXPECT_NE(run.out.find(" ohm", at), std::string::npos);
  EXPECT_NEAR(re, kRe, 0.01 * kRe);
}

TEST_F(LabParams, CurvesMeasuredElsewhere) {
  // Two .zma files as another program would hand them over: free air, and 10 g on the cone.
  LabRun free = Run("impedance --resolution 1/24 --format zma");
  ASSERT_EQ(free.status, 0) << free.err;
  LabRun loaded = Run("--bench mass=0.010 impedance --resolution 1/24 --format zma");
  ASSERT_EQ(loaded.status, 0) << loaded.err;
  std::ofstream(dir_.File("free.zma")) << free.out;
  std::ofstream(dir_.File("loaded.txt")) << "Freq Ohm Phase\n" << loaded.out;
  const LabRun files =
      Run("params --free free.zma --loaded loaded.txt --re 6.2 --added-mass 10 --diameter 130 "
          "--format json");
  ASSERT_EQ(files.status, 0) << files.err << files.out;
  const LabRun bench = Run("params --re 6.2 --added-mass 10 --diameter 130 --format json");
  ASSERT_EQ(bench.status, 0) << bench.err;
  const auto a = JsonNumbers(files.out, "report"), b = JsonNumbers(bench.out, "report");
  // The sweep's points lie where the generator played them, off the exact grid, so the files
  // are resampled onto the 1/48-octave grid: the bandwidth estimate then reads other points.
  for (const char* name : {"Fs", "Qts", "FsMa", "Mms", "Vas", "Bl"})
    EXPECT_NEAR(a.at(name), b.at(name), 0.05 * std::abs(b.at(name))) << name;

  // A curve without a resonance: the evaluation fails with the window's reason.
  std::ofstream(dir_.File("flat.zma")) << "100 8 0\n200 8 0\n400 8 0\n800 8 0\n";
  const LabRun flat = Run("params --free flat.zma --re 6 --format json");
  EXPECT_EQ(flat.status, 1);
  EXPECT_NE(flat.out.find("\"failure\": \"resonance frequency not found\""), std::string::npos)
      << flat.out;
  const LabRun missing = Run("params --free nothere.zma --re 6");
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.err.find("cannot open nothere.zma"), std::string::npos) << missing.err;
}

TEST_F(LabParams, CommandLinesRefused) {
  const struct {
    const char* args;
    const char* message;
  } cases[] = {
      {"params --added-mass 10", "--added-mass and --box need --diameter"},
      {"params --box 10 --added-mass 5 --diameter 100", "exclude each other"},
      {"params --diameter 100", "--diameter belongs to --added-mass or --box"},
      {"params --re 0.5", "--re must lie between 1 and 100, not 0.5"},
      {"params --added-mass 2000 --diameter 100", "--added-mass must lie between 0.1 and 1000"},
      {"params --box 5 --diameter 10", "--diameter must lie between 15 and 1000"},
      {"params --loaded a.zma --added-mass 5 --diameter 100", "--loaded needs --free"},
      {"params --free a.zma --loaded b.zma", "--loaded needs --added-mass or --box"},
      {"params --free a.zma --box 5 --diameter 100", "the second curve comes from --loaded"},
      {"params --format zma", "--format must be text or json, not zma"},
      {"params --wiring internal", "unknown option --wiring for params"},
      {"lc", "lc needs --inductance or --capacitance"},
      {"--bench wiring.mode=constant-current lc --inductance", "measure in the internal wiring"},
  };
  for (const auto& c : cases) {
    const LabRun run = Run(c.args);
    EXPECT_EQ(run.status, 2) << c.args;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.args << ": " << run.err;
  }
}

// Drivers with the coils and suspensions of real ones, measured through the whole stack on the
// board as it comes (calibrated) with the settling check, their DC resistance given: the fit
// holds the goals set for real curves. Bl, Mms and Cms from one mass, then from two.
TEST_F(LabParams, RealCoilModelsOnTheBenchMeetTheFitsGoals) {
  Calibrate();
  const char* drivers[] = {
      "coil=semi Le=0.0001 K=0.021 n=0.6 creep=0.05",
      "coil=eddy Le=0 Kr=0.0035 Xr=0.75 Ki=0.017 Xi=0.68",
      "coil=two-branch Le=0.0001 coil.L2=0.0006 coil.R2=12 L3=0.0003 R3=3 creep=0.03",
      "coil=lossy Le=0.0002 coil.L2=0.0008 coil.R2=6 creep=0.08",
  };
  // Re 5.7, Fs 30, Qms 5, Qes 0.4, Vas 30 l on 133 cm^2: Cms 1.2146 mm/N, Mms 23.17 g, Bl 7.889.
  const double cms = 0.030 / (1.18 * 344.0 * 344.0 * 0.0133 * 0.0133) * 1000.0;
  const double mms = 1.0 / std::pow(2 * M_PI * 30.0, 2) / cms * 1e6;
  const double bl = std::sqrt(2 * M_PI * 30.0 * mms / 1000.0 * 5.7 / 0.4);
  for (const char* driver : drivers) {
    for (const char* masses : {"--added-mass 15", "--added-mass 15 --added-mass 30"}) {
      const std::string args = std::string("--bench 'kind=speaker Re=5.7 Fs=30 Qms=5 Qes=0.4 ") +
                               driver + "' params --re 5.7 " + masses +
                               " --diameter 130 --format json";
      const LabRun run = Run(args);
      ASSERT_EQ(run.status, 0) << args << run.err;
      const auto fit = JsonNumbers(run.out, "fit");
      const auto confidence = JsonNumbers(run.out, "confidence95");
      EXPECT_LT(fit.at("rmsError"), 2.0) << args;
      EXPECT_NEAR(fit.at("Re"), 5.7, 0.02 * 5.7) << args;
      EXPECT_NEAR(fit.at("Fs"), 30.0, 0.01 * 30.0) << args;
      EXPECT_NEAR(fit.at("Qes"), 0.4, 0.03 * 0.4) << args;
      EXPECT_NEAR(fit.at("Mms"), mms, 0.03 * mms) << args;
      EXPECT_NEAR(fit.at("Cms"), cms, 0.03 * cms) << args;
      EXPECT_NEAR(fit.at("Bl"), bl, 0.03 * bl) << args;
      for (const char* name : {"Fs", "Qes", "Bl", "Mms", "Cms"}) {
        EXPECT_GT(confidence.at(name), 0.0) << name << " " << args;
        EXPECT_LT(confidence.at(name), 3.0) << name << " " << args;
      }
    }
  }
}

TEST_F(LabParams, LcMeterReadsCoilAndCapacitorAfterCalibration) {
  // On the board as it comes (with its gain errors), calibrated the way the program does.
  Calibrate();
  const struct {
    const char* args;
    double value;    // mH or uF
    double seriesR;  // ohm
  } parts[] = {
      {"--bench 'kind=inductor L=0.0047 R=0.8' lc --inductance --format json", 4.7, 0.8},
      {"--bench 'kind=capacitor C=0.00001 R=0.1' lc --capacitance --format json", 10.0, 0.1},
  };
  for (const auto& p : parts) {
    const LabRun run = Run(p.args);
    ASSERT_EQ(run.status, 0) << p.args << run.err;
    const auto v = JsonNumbers(run.out, "");
    EXPECT_NEAR(v.at("reactanceValue"), p.value, 0.005 * p.value) << run.out;
    EXPECT_NEAR(v.at("seriesOhms"), p.seriesR, 0.02) << run.out;
    // The window's figure takes the series resistance for reactance, so it is a little high
    // for the coil, and the ranging left the ratio in its window.
    EXPECT_NEAR(v.at("value"), p.value, 0.01 * p.value) << run.out;
    EXPECT_GE(v.at("ratio"), 0.1);
    EXPECT_LE(v.at("ratio"), 0.2);
  }
  // 10 pF takes the whole generator: out of range, and no series resistance (it would read
  // thousands of ohms below zero); a small coil reads in a unit that shows its digits.
  const LabRun tiny = Run("--bench 'kind=capacitor C=1e-11' lc --capacitance");
  EXPECT_EQ(tiny.status, 1) << tiny.out;
  EXPECT_NE(tiny.out.find("pF at 20000.00 Hz"), std::string::npos) << tiny.out;
  EXPECT_NE(tiny.out.find("OUTRANGE"), std::string::npos) << tiny.out;
  EXPECT_EQ(tiny.out.find("series resistance"), std::string::npos) << tiny.out;
  const LabRun tinyJson = Run("--bench 'kind=capacitor C=1e-11' lc --capacitance --format json");
  EXPECT_NE(tinyJson.out.find("\"seriesOhms\": null"), std::string::npos) << tinyJson.out;
  const LabRun coil = Run("--bench 'kind=inductor L=0.00002 R=0.1' lc --inductance --format json");
  ASSERT_EQ(coil.status, 0) << coil.out;
  EXPECT_NE(coil.out.find("\"unit\": \"uH\""), std::string::npos) << coil.out;
  EXPECT_NEAR(JsonNumbers(coil.out, "").at("value"), 20.0, 0.2) << coil.out;
  // A coil whose resistance is all the meter sees: out of range, not a figure.
  const LabRun resistive = Run("--bench 'kind=inductor L=1e-6 R=10' lc --inductance");
  EXPECT_EQ(resistive.status, 1) << resistive.out;
  EXPECT_NE(resistive.out.find("OUTRANGE"), std::string::npos) << resistive.out;
  // A capacitor read as a coil is far out of the ratio window at the ends of the range.
  const LabRun wrong = Run("--bench 'kind=capacitor C=0.000000001' lc --inductance");
  EXPECT_EQ(wrong.status, 1) << wrong.out;
  EXPECT_NE(wrong.out.find("OUTRANGE"), std::string::npos) << wrong.out;
}

}  // namespace
