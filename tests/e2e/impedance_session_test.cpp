// Whole-program sessions of the impedance screen, headless with a script: measuring the default
// woofer in each wiring, the settings and mode dialogs, overlays, the files (save, load, text
// export, .zma both ways), print, leaving and coming back, and the command-line launch. Each
// session runs in a workspace of its own with the calibration files of one calibration run; set
// VARO_E2E_KEEP to keep the workspaces and their screenshots.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "session_workspace.h"

namespace {

namespace fs = std::filesystem;

struct Outcome {
  int exitCode = -1;
  std::string output;
};

Outcome RunIn(const fs::path& dir, const std::string& script, const std::string& options) {
  std::ofstream(dir / "session.txt") << script;
  const std::string command = "cd '" + dir.string() + "' && env PATH='" + (dir / "bin").string() +
                              "' /usr/bin/timeout 120 ./VARO.EXE --headless --script session.txt " +
                              options + " 2>&1";
  Outcome run;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe)) run.output += buffer;
  const int status = ::pclose(pipe);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// Every session runs on an ideal board, calibrated as such.
constexpr const char* kIdeal = "--bench 'board.ideal=yes'";

// The screen as the menu opens it, and back to the menu and out.
constexpr const char* kToImpedance =
    "wait 100\nkey Enter\nwait 100\nkey S\nkey Down\nkey Enter\nwait 200\n";
constexpr const char* kExit = "key D\nkey X\n";
// A sweep of the woofer in virtual time, with its range changes; the script waits it out, since
// a key given during the sweep would be read by it.
constexpr const char* kSweep = "key G\nwait 400000\n";

// The default woofer of the bench, and its impedance: Re + j w Le + the motional resonance.
std::complex<double> Woofer(double hz) {
  const double re = 6.2, le = 0.00045, fs = 38.0, qms = 4.1, qes = 0.42;
  const double w = 2.0 * std::numbers::pi * hz;
  const std::complex<double> motional =
      re * qms / qes / std::complex<double>(1.0, qms * (hz / fs - fs / hz));
  return re + std::complex<double>(0.0, w * le) + motional;
}

struct Row {
  double hz, ohms, degrees;
};
// The rows of a text export.
std::vector<Row> ExportRows(const std::string& text) {
  std::vector<Row> rows;
  std::istringstream in(text);
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    Row r{};
    if (std::sscanf(line.c_str(), "%lf\t%lf\t%lf", &r.hz, &r.ohms, &r.degrees) == 3)
      rows.push_back(r);
  }
  return rows;
}

// The screen x of a frequency on the 10-20000 Hz axis.
int ScreenX(double hz) {
  return 50 + static_cast<int>(std::lround(std::log(hz / 10.0) * 540.0 / std::log(2000.0)));
}

class ImpedanceSession : public e2e::SessionWorkspace {
 protected:
  ImpedanceSession() : SessionWorkspace("varo-imp") {}

  // One calibration run for all sessions: the impedance entry needs sin.cal.
  static void SetUpTestSuite() {
    calibrated_ = fs::temp_directory_path() / ("varo-imp-cal-" + std::to_string(::getpid()));
    fs::remove_all(calibrated_);
    fs::create_directories(calibrated_ / "bin");
    fs::copy_file(VARO_BINARY, calibrated_ / "VARO.EXE");
    RunIn(calibrated_,
          "wait 100\nkey Enter\nwait 100\nkey D\nkey C\nwait 100\nkey Enter\nwait 100\n"
          "key Enter\nwait 1000000\nkey Enter\nwait 100\nkey D\nkey X\n",
          kIdeal);
  }
  static void TearDownTestSuite() { fs::remove_all(calibrated_); }

  void SetUp() override {
    SessionWorkspace::SetUp();
    fs::create_directories(dir_ / "DATA" / "JOB1");
    fs::create_directories(dir_ / "bin");
    for (const char* f : {"lev.cal", "sin.cal", "mls1.cal", "rta.cal", "varo.stp"}) {
      ASSERT_TRUE(fs::exists(calibrated_ / f)) << f << " from the calibration run";
      fs::copy_file(calibrated_ / f, dir_ / f);
    }
  }
  Outcome Start(const std::string& script, const std::string& options = kIdeal) {
    return RunIn(dir_, script, options);
  }
  bool Exists(const fs::path& name) { return fs::exists(dir_ / name); }
  void ExpectSame(const char* a, const char* b, const char* why) {
    ASSERT_TRUE(Exists(a)) << a;
    ASSERT_TRUE(Exists(b)) << b;
    EXPECT_TRUE(Bytes(a) == Bytes(b)) << a << " and " << b << ": " << why;
  }
  void ExpectDifferent(const char* a, const char* b) {
    ASSERT_TRUE(Exists(a)) << a;
    ASSERT_TRUE(Exists(b)) << b;
    EXPECT_TRUE(Bytes(a) != Bytes(b)) << a << " looks like " << b;
  }
  // The woofer's resonance in the export: at its largest row, within 1 % of the model there; the
  // rest of the curve within 5 % (fed by a current, the barely damped woofer still rings when the
  // Slow setting captures at the lowest frequencies).
  void ExpectResonance(const fs::path& exportFile, const char* wiring) {
    const std::vector<Row> rows = ExportRows(Bytes(exportFile));
    ASSERT_EQ(rows.size(), 133u) << wiring;
    Row peak = rows[0];
    for (const Row& r : rows)
      if (r.ohms > peak.ohms) peak = r;
    EXPECT_NEAR(peak.hz, 38.0, 38.0 * 0.03) << wiring;
    EXPECT_NEAR(peak.ohms / std::abs(Woofer(peak.hz)), 1.0, 0.01) << wiring << " at " << peak.hz;
    for (const Row& r : rows)
      ASSERT_NEAR(r.ohms / std::abs(Woofer(r.hz)), 1.0, 0.05) << wiring << " at " << r.hz << " Hz";
  }
  void SetPrinter(int type, int formFeed) {
    std::string setup = Bytes("varo.stp");
    ASSERT_EQ(setup.size(), 539u);
    setup[512] = static_cast<char>(formFeed);
    setup[513] = static_cast<char>(type);
    std::ofstream(dir_ / "varo.stp", std::ios::binary) << setup;
  }

  static fs::path calibrated_;
};

fs::path ImpedanceSession::calibrated_;

// The text export of the current curve under a name.
std::string ExportAs(const std::string& name) {
  return "key Shift+F2\nwait 100\ntype " + name + "\nkey Enter\nwait 100\n";
}

TEST_F(ImpedanceSession, InternalGoDrawsTheWooferAndTheMarkerReadsItsResonance) {
  // The marker on the resonance point (37.59 Hz, the grid point nearest Fs): its read-out, looked
  // at in marker.png, says 37.56 Hz, 66.34 ohm, 5.0 degrees against the model's 66.43 ohm there.
  const std::string marker = "click " + std::to_string(ScreenX(37.59)) + " 200\nwait 50\n";
  const Outcome run = Start(std::string(kToImpedance) + "screenshot entry.png\n" +
                            "key G\nwait 20000\nscreenshot sweeping.png\nwait 400000\n"
                            "screenshot go.png\n" +
                            marker + "screenshot marker.png\n" + "key Right\nwait 50\n" +
                            "screenshot marker-right.png\n" + ExportAs("WOOF") +
                            // Leaving and coming back shows the same screen.
                            "key Esc\nwait 100\nscreenshot menu.png\n"
                            "key S\nkey Down\nkey Enter\nwait 200\nscreenshot again.png\n"
                            "key Esc\nwait 100\n" +
                            kExit);
  ASSERT_EQ(run.exitCode, 0) << run.output;
  ExpectDifferent("sweeping.png", "entry.png");
  ExpectDifferent("go.png", "sweeping.png");
  ExpectDifferent("marker.png", "go.png");
  ExpectDifferent("marker-right.png", "marker.png");
  ExpectSame("again.png", "go.png", "the screen came back otherwise");
  ExpectResonance("DATA/JOB1/WOOF.txt", "internal");
  EXPECT_EQ(Bytes("DumImp.Frs").size(), 6444u);
  EXPECT_EQ(Bytes("dumgraf.Imp").size(), 25764u);
}

TEST_F(ImpedanceSession, TheTwoChannelModesMeasureTheWooferOnTheirWiring) {
  const struct {
    const char* bench;
    const char* mode;  // the click on its radio item in the mode dialog
    const char* reference;
  } cases[] = {
      {"board.ideal=yes wiring.mode=constant-current", "click 211 231\n", "1000"},
      // The bench fits a 1 ohm sense resistor; the dialog must say so.
      {"board.ideal=yes wiring.mode=constant-voltage", "click 211 261\n", "1"},
  };
  for (const auto& c : cases) {
    const Outcome run =
        Start(std::string(kToImpedance) + "key M\nwait 100\n" + c.mode + "click 290 290\ntype " +
                  c.reference + "\nwait 50\nscreenshot mode.png\nclick 390 216\nwait 100\n" +
                  kSweep + "screenshot go.png\n" + ExportAs("TWO") + "key Esc\n" + kExit,
              std::string("--bench '") + c.bench + "'");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    ExpectResonance("DATA/JOB1/TWO.txt", c.bench);
    fs::copy_file(dir_ / "go.png", dir_ / (std::string("go-") + c.reference + ".png"),
                  fs::copy_options::overwrite_existing);
    fs::copy_file(dir_ / "mode.png", dir_ / (std::string("mode-") + c.reference + ".png"),
                  fs::copy_options::overwrite_existing);
  }
}

// The status line carries what main learnt of the bench: its wiring, or that the chosen mode
// (Internal, the setting these workspaces keep) cannot match it. The same empty screen on two
// wirings differs only there.
TEST_F(ImpedanceSession, TheStatusLineNamesTheBenchsWiring) {
  for (const char* wiring : {"internal", "constant-voltage"}) {
    const Outcome run =
        Start(std::string(kToImpedance) + "screenshot entry.png\nkey Esc\nwait 100\n" + kExit,
              std::string("--bench 'board.ideal=yes wiring.mode=") + wiring + "'");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    fs::copy_file(dir_ / "entry.png", dir_ / (std::string("entry-") + wiring + ".png"),
                  fs::copy_options::overwrite_existing);
  }
  ExpectDifferent("entry-internal.png", "entry-constant-voltage.png");
}

// F2 saves into the job folder, asking before it replaces a file; F3 lists the job's curves
// sorted and loads one; a .zma written from the save dialog reads back; a 900-point .zma from
// elsewhere is imported onto the sweep grid; Shift+F2 exports the exact text.
TEST_F(ImpedanceSession, FilesAreSavedLoadedExportedAndImported) {
  {
    // 900 points from 10 Hz to 20 kHz, evenly in log frequency, of the woofer's model.
    std::ofstream big(dir_ / "DATA" / "JOB1" / "BIG.ZMA", std::ios::binary);
    big << "* from another program\r\n";
    for (int i = 0; i < 900; ++i) {
      const double hz = 10.0 * std::pow(2000.0, i / 899.0);
      const std::complex<double> z = Woofer(hz);
      big << hz << " " << std::abs(z) << " " << std::arg(z) * 180.0 / std::numbers::pi << "\r\n";
    }
  }
  const std::string saveAs =
      "key F2\nwait 100\nscreenshot save.png\ntype WOOF\nkey Enter\nwait 100\n";
  // The check box "as .zma text" is three Tabs from the name.
  const std::string saveZma =
      "key F2\nwait 100\ntype WOOF\nkey Tab\nkey Tab\nkey Tab\nkey Space\nwait 50\n"
      "screenshot save-zma.png\nclick 410 209\nwait 100\n";
  const Outcome run = Start(
      std::string(kToImpedance) + kSweep + saveAs + ExportAs("FIRST") +
      // The same name again: "Replace it ?" answered No keeps the file, Yes replaces it.
      "key F2\nwait 100\ntype WOOF\nkey Enter\nwait 100\nscreenshot replace.png\nkey Enter\nwait "
      "100\n"
      "screenshot kept.png\nkey F2\nwait 100\ntype WOOF\nkey Enter\nwait 100\nkey Shift+Tab\n"
      "key Enter\nwait 100\n" +
      saveZma +
      // A name DOS cannot hold is refused with a beep; Esc leaves the dialog.
      "key F2\nwait 100\ntype A.B\nkey Enter\nwait 100\nscreenshot refused.png\nkey Esc\nwait 100\n"
      // The list: BIG.ZMA, FIRST.TXT (text exports read back too), WOOF.IMP, WOOF.ZMA.
      "key F3\nwait 100\nscreenshot load.png\nkey Down\nkey Down\nkey Enter\nwait 200\n"
      "screenshot loaded-imp.png\n" +
      ExportAs("FROMIMP") +
      "key F3\nwait 100\nkey Down\nkey Down\nkey Down\nkey Enter\nwait 200\n" +
      ExportAs("FROMZMA") + "key F3\nwait 100\nkey Enter\nwait 200\nscreenshot big.png\n" +
      ExportAs("FROMBIG") + "key Esc\nwait 100\n" + kExit);
  ASSERT_EQ(run.exitCode, 0) << run.output;
  ExpectDifferent("replace.png", "save.png");
  ExpectDifferent("kept.png", "replace.png");
  const std::string first = Bytes("DATA/JOB1/FIRST.txt");
  ASSERT_FALSE(first.empty());
  // The text export, byte for byte as the curve's points give it.
  {
    std::istringstream lines(first);
    std::string header;
    std::getline(lines, header);
    EXPECT_EQ(header, "    Freq\t     Ohm\t   Phase\r");
    std::string row;
    std::getline(lines, row);
    char expected[64];
    std::snprintf(expected, sizeof expected, "%8.2f\t", 10.0);
    EXPECT_EQ(row.substr(0, 9), expected);
  }
  EXPECT_EQ(Bytes("DATA/JOB1/WOOF.IMP").size(), 342u + 6432u);
  EXPECT_EQ(Bytes("DATA/JOB1/FROMIMP.txt"), first) << "the .IMP loaded back is the curve saved";
  // .zma keeps 7 significant figures of the magnitude and 4 decimals of the phase: the export's
  // 2 decimals agree row by row.
  const std::vector<Row> a = ExportRows(first), b = ExportRows(Bytes("DATA/JOB1/FROMZMA.txt"));
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_NEAR(a[i].hz, b[i].hz, 0.011);
    EXPECT_NEAR(a[i].ohms, b[i].ohms, 0.011);
    EXPECT_NEAR(a[i].degrees, b[i].degrees, 0.011);
  }
  const std::vector<Row> big = ExportRows(Bytes("DATA/JOB1/FROMBIG.txt"));
  EXPECT_EQ(big.size(), 529u) << "900 points onto the 1/48-octave grid";
  for (const Row& r : big) ASSERT_NEAR(r.ohms / std::abs(Woofer(r.hz)), 1.0, 0.01) << r.hz;
  EXPECT_FALSE(Exists("DATA/JOB1/A.B"));
  EXPECT_TRUE(Exists("DATA/JOB1/WOOF.ZMA"));
}

// "IMP JOB1 CURVE.IMP" opens the impedance screen on the file.
TEST_F(ImpedanceSession, TheLaunchOpensTheNamedFile) {
  ASSERT_EQ(Start(std::string(kToImpedance) + kSweep + ExportAs("MEASURED") +
                  "key F2\nwait 100\ntype CURVE\nkey Enter\nwait 100\nkey Esc\nwait 100\n" + kExit)
                .exitCode,
            0);
  fs::remove(dir_ / "DumImp.Frs");  // so only the file can bring the curve
  // A launch goes straight to the screen, without the about box.
  const Outcome run = Start(
      "wait 200\nscreenshot launched.png\n" + ExportAs("LAUNCHED") + "key Esc\nwait 100\n" + kExit,
      std::string(kIdeal) + " IMP JOB1 CURVE.IMP");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(Bytes("DATA/JOB1/LAUNCHED.txt"), Bytes("DATA/JOB1/MEASURED.txt"));
}

// Alt+P prints the graph: a PNG with "BITMAP FILE", a PDF page with HP.
TEST_F(ImpedanceSession, AltPPrintsToPngAndPdf) {
  const struct {
    int type;
    const char* file;
  } printers[] = {{3, "DATA/JOB1/SCR00001.PNG"}, {2, "DATA/JOB1/PRN00001.PDF"}};
  for (const auto& p : printers) {
    SetPrinter(p.type, 1);
    const Outcome run = Start(std::string(kToImpedance) + kSweep +
                              "key Alt+P\nwait 200\nkey Esc\nwait 100\n" + kExit);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    ASSERT_TRUE(Exists(p.file)) << p.file;
    const std::string bytes = Bytes(p.file);
    EXPECT_EQ(bytes.substr(1, 3), p.type == 3 ? "PNG" : "PDF") << p.file;
  }
}

// With "&Over" on earlier curves stay: slot 0 keeps the curve shown when they were switched on
// (here a 1/6-octave curve, 67 points) until the tenth measurement after that replaces it, the
// oldest; the others are 1/3-octave curves (34 points). Off, a measurement clears them. The
// slots are read back from dumgraf.Imp.
TEST_F(ImpedanceSession, OverlaysKeepEarlierCurvesAndTheTenthReplacesTheOldest) {
  const std::string sixth = "key S\nwait 100\nclick 116 296\nclick 485 201\nwait 100\n";
  const std::string third = "key S\nwait 100\nclick 116 276\nclick 485 201\nwait 100\n";
  for (const int measurements : {9, 10}) {
    std::string goes;
    for (int i = 0; i < measurements; ++i) goes += "key G\nwait 100000\n";
    const Outcome run = Start(std::string(kToImpedance) + sixth + kSweep + third +
                              "screenshot one.png\nkey O\nwait 100\n" + goes +
                              "screenshot overlays.png\nkey Esc\nwait 100\n" + kExit);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::string slots = Bytes("dumgraf.Imp");
    ASSERT_EQ(slots.size(), 25764u);
    auto lastIndex = [&](int slot) {
      const size_t at = 2147u * static_cast<size_t>(slot) + 2144u;
      return static_cast<int16_t>(static_cast<uint8_t>(slots[at]) |
                                  (static_cast<uint8_t>(slots[at + 1]) << 8));
    };
    EXPECT_EQ(lastIndex(0), measurements == 9 ? 66 : 33) << measurements << " measurements";
    for (int slot = 1; slot < 10; ++slot) EXPECT_EQ(lastIndex(slot), 33) << "slot " << slot;
    ExpectDifferent("overlays.png", "one.png");
    fs::copy_file(dir_ / "overlays.png",
                  dir_ / ("overlays-" + std::to_string(measurements) + ".png"),
                  fs::copy_options::overwrite_existing);
  }
  // "&Over" off again (it is still on from the last session): one curve only.
  const Outcome run = Start(std::string(kToImpedance) + "key O\nwait 100\n" + kSweep +
                            "screenshot off.png\nkey Esc\nwait 100\n" + kExit);
  ASSERT_EQ(run.exitCode, 0) << run.output;
  ExpectDifferent("off.png", "overlays.png");
}

// "Auto " in the settings dialog fits the magnitude axis to each measurement: whole ohms just
// outside the woofer's 6.2 to 66.5 ohm, or on a logarithmic axis whole decades above the bottom.
// The axis is read back from the settings in the saved file (offset 68: top, bottom).
TEST_F(ImpedanceSession, AutoScaleFitsTheAxisToTheMeasurement) {
  const struct {
    const char* clicks;  // on "Auto " and " Log" in the settings dialog
    float top, bottom;
  } cases[] = {{"click 117 176\n", 67.0f, 6.0f}, {"click 117 176\nclick 116 214\n", 600.0f, 6.0f}};
  for (const auto& c : cases) {
    fs::remove(dir_ / "DATA" / "JOB1" / "AUTO.IMP");
    const Outcome run =
        Start(std::string(kToImpedance) + "key S\nwait 100\n" + c.clicks +
              "wait 50\nscreenshot auto-sett.png\nclick 485 201\nwait 100\n" + kSweep +
              "screenshot auto.png\n" +
              "key F2\nwait 100\ntype AUTO\nkey Enter\nwait 100\nkey Esc\n" + kExit);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::string file = Bytes("DATA/JOB1/AUTO.IMP");
    ASSERT_EQ(file.size(), 342u + 6432u);
    float top = 0.0f, bottom = 0.0f;
    std::memcpy(&top, file.data() + 68, 4);
    std::memcpy(&bottom, file.data() + 72, 4);
    EXPECT_NEAR(top, c.top, c.top * 1e-5) << c.clicks;
    EXPECT_EQ(bottom, c.bottom) << c.clicks;
    fs::copy_file(dir_ / "auto.png", dir_ / ("auto-" + std::to_string(int(c.top)) + ".png"),
                  fs::copy_options::overwrite_existing);
  }
}

}  // namespace
