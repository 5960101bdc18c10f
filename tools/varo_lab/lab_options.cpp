/*
 * Turns the command line words into a LabOptions, or into a one-line message for the user.
 * ParseLabOptions first looks through the words for a request for help or the device list, then
 * walks them from left to right, so the measurement word has to come before its own options.
 * Values pass through small converters that either store a checked value or refuse it, and
 * combinations are checked after the last word. Fields are filled along the way, so a refused line
 * leaves the options partly set. The error string has to be empty on entry, because some steps
 * read it to learn whether a value was refused.
 */
#include "lab_options.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "impedance/impedance_modes.h"

// Printed to standard error after a refused command line and at the top of the help. The parser
// does not read this text, so a new option has to be added in both places. The extern declaration
// in the header is what makes this const pointer visible to main.cpp.
const char* const kLabUsage =
    "usage: varo-lab [--bench FILE|WORDS] impedance "
    "[--wiring internal|constant-current|constant-voltage]\n"
    "       [--reference OHMS] [--start HZ] [--stop HZ] [--resolution 1/3|1/6|1/12|1/24|1/48]\n"
    "       [--speed fast|mid|slow] [--format text|zma] [--save FILE.IMP]\n"
    "       varo-lab [--bench FILE|WORDS] response [--start HZ] [--stop HZ] [--resolution 1/N]\n"
    "       [--speed fast|mid|slow] [--format text|frd]\n"
    "       varo-lab [--bench FILE|WORDS] spectrum [--size 1024..16384]\n"
    "       [--window rectangular|hann|blackman-harris|flat-top] [--fft float|fixed]\n"
    "       [--averages N] [--tone HZ]\n"
    "       varo-lab [--bench FILE|WORDS] calibrate\n"
    "       varo-lab [--bench FILE|WORDS] response --mls [--gate-start MS] [--gate-end MS]\n"
    "       [--level DB] [--format text|frd]\n"
    "       varo-lab [--bench FILE|WORDS] params [--re OHMS] [--added-mass GRAMS|--box LITRES\n"
    "                --diameter MM] [--free FILE [--loaded FILE]] [--format text|json]\n"
    "       varo-lab [--bench FILE|WORDS] lc --inductance|--capacitance [--format text|json]\n"
    "       varo-lab [--bench FILE|WORDS] qc FILE.STP [--units N] [--speed fast|mid|slow]\n"
    "       varo-lab --list-audio | --help\n";

// Starts with an empty line because main prints it directly after kLabUsage. The defaults quoted
// here repeat the initial values in LabOptions and have to change together with them.
const char* const kLabHelp =
    "\n"
    "impedance: sweeps the impedance of what is on the emulated bench and prints one line per\n"
    "point (frequency, magnitude in ohms, phase in degrees); a summary goes to standard error.\n"
    "It measures through the calibration files of the current directory, when it holds them.\n"
    "response: the frequency response module's stepped sine, input A against the generator on\n"
    "input B (a bench with mode=network or mode=acoustic puts something between them); one line\n"
    "per point: frequency, dB, degrees.\n"
    "spectrum: the FFT analysis of input A with the generator playing a sine; one line per bin\n"
    "(frequency, dBV) after '*' lines with the peak, its THD and the noise.\n"
    "calibrate: runs the program's calibration sequence on the bench's board (the bench loops\n"
    "the generator back to both inputs for it) and writes lev.cal, sin.cal, mls1.cal and\n"
    "rta.cal into the current directory, as the program does into its own.\n"
    "response --mls: plays the order-14 MLS, and prints the gated frequency response of input A\n"
    "(frequency, dB, degrees) through mls1.cal and P1_14.MLS/P2_14.MLS of the current directory;\n"
    "where the impulse peaks and the gate go to standard error.\n"
    "params: the loudspeaker-parameter evaluation of the parameter window: the free-air sweep\n"
    "and its Q factors, then with --added-mass or --box the second sweep (the bench puts the\n"
    "mass on the cone or the speaker in the box, as the operator would) and the mechanical\n"
    "parameters; the least-squares fit's results follow the report. --free and --loaded take\n"
    "the curves from files instead (.imp, .zma or three-column text); no board is needed then.\n"
    "Without --re the DC resistance is the fit's.\n"
    "lc: the LC meter's reading of the bench's coil or capacitor, with its ranging.\n"
    "qc: runs the quality-control job FILE.STP on the units the bench hands out (a bench with\n"
    "batch=N spread=PERCENT makes a batch), one line per unit and the summary; the log\n"
    "QCLOG.CSV and the counter go into the job file's folder. --units: how many (default: the\n"
    "batch, or 1).\n"
    "\n"
    "  --bench FILE|WORDS  a bench file, or its settings as key=value words such as\n"
    "                      \"kind=resistor R=10 board.ideal=yes\" (default: a woofer, internal);\n"
    "                      \"analog=audio device=NAME\" measures on a sound card instead\n"
    "  --wiring MODE       rewires the bench for the sweep (default: the bench's wiring)\n"
    "  --reference OHMS    the reference resistor of the constant-current/-voltage wirings\n"
    "  --start HZ, --stop HZ    the frequency range (default 10 to 20000)\n"
    "  --resolution 1/N    points per octave (default 1/12)\n"
    "  --speed fast|mid|slow    settling time per point (default slow)\n"
    "  --format text|zma|frd   aligned columns, or the plain three columns of a .zma file\n"
    "                      (impedance) or of a .frd file (response)\n"
    "  --size N, --window W, --fft float|fixed, --averages N, --tone HZ   the spectrum's\n"
    "                      block, window, arithmetic, power averages and generator sine (0:\n"
    "                      silent); default 16384, blackman-harris, float, 1, 1000\n"
    "  --list-audio        the audio devices a bench with analog=audio can name\n"
    "  --gate-start MS, --gate-end MS  the MLS gate (default 0 to 300 ms)\n"
    "  --level DB          the MLS generator level (default -6)\n"
    "  --format text|json  params and lc: the report as text or as json\n"
    "  --re OHMS           the speaker's DC resistance (1 to 100)\n"
    "  --added-mass GRAMS, --box LITRES   the second measurement (0.1 to 1000)\n"
    "  --diameter MM       the effective cone diameter (15 to 1000), needed by both\n"
    "  --free FILE, --loaded FILE   curves measured elsewhere\n"
    "  --inductance, --capacitance  what the LC meter reads\n"
    "  --save FILE.IMP     also writes the curve as an impedance data file (a golden unit's\n"
    "                      curve becomes the reference of a quality-control job)\n"
    "  --help              this text\n";

namespace {

// Accepts a number only when it takes up the text to its end, so "10" passes and "10Hz" does not.
// The result may be overwritten even on failure, so callers use it only after a true return.
bool ParseNumber(const std::string& text, float& value) {
  if (text.empty()) return false;
  // strtod sets errno on a range error but does not clear it on success, so an old error would
  // otherwise refuse a good number.
  errno = 0;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  // The end pointer catches text without digits and text with something after the number. isfinite
  // is needed as well because strtod reads "inf" and "nan" as numbers.
  if (errno != 0 || end == text.c_str() || *end != '\0' || !std::isfinite(v)) return false;
  value = static_cast<float>(v);
  // A second test after narrowing: 1e39 is a finite double but becomes infinite as a float.
  return std::isfinite(value);
}

// Matches the exact spelling, upper and lower case being different. Without a match the value
// keeps what it held, so a field passed in directly retains its default.
template <typename T>
bool Lookup(const std::string& text, std::initializer_list<std::pair<const char*, T>> table,
            T& value) {
  for (const auto& [name, v] : table) {
    if (text == name) {
      value = v;
      return true;
    }
  }
  return false;
}

// A value within low..high, or the error for the option.
bool Ranged(const std::string& option, const std::string& value, float low, float high,
            std::optional<float>& field, std::string& error) {
  // Left without a value because the tests below read it only once ParseNumber has filled it.
  float v;
  // Both limits are accepted values: for --re, 1 and 100 pass while 0.9 and 101 are refused.
  if (!ParseNumber(value, v) || v < low || v > high) {
    char range[64];
    std::snprintf(range, sizeof range, " must lie between %g and %g, not ", low, high);
    error = option + range + value;
    return false;
  }
  // The field is set only for a good value, so an optional without a value still means the option
  // was not given.
  field = v;
  return true;
}

// True when the option is one of params'; error set when its value is wrong.
bool ParamsOption(const std::string& a, const std::string& value, LabOptions& o,
                  std::string& error) {
  // The ranges the parameter window's prompts accept.
  if (a == "--re") return Ranged(a, value, 1.0f, 100.0f, o.reOhms, error) || true;
  // The "|| true" discards the result of Ranged, because a true return here means that the name
  // was recognised. The caller finds a bad value by the text in error: "--added-mass 0" returns
  // true with a message set.
  if (a == "--added-mass") return Ranged(a, value, 0.1f, 1000.0f, o.addedMassGrams, error) || true;
  if (a == "--box") return Ranged(a, value, 0.1f, 1000.0f, o.boxLitres, error) || true;
  if (a == "--diameter") return Ranged(a, value, 15.0f, 1000.0f, o.diameterMm, error) || true;
  // The path is stored unopened; RunParams reads the file later. An empty path counts as no file,
  // since the later tests ask whether the string is empty.
  if (a == "--free") {
    o.freeFile = value;
    return true;
  }
  if (a == "--loaded") {
    o.loadedFile = value;
    return true;
  }
  // False with no message means the name is not known here, and the caller writes the
  // unknown-option text.
  return false;
}

// Finds the first conflict among the params options. RunParams relies on it: it dereferences the
// diameter whenever a mass or a box is given, and reads a second file whenever the first curve
// came from one. For example, --free with --box 20 and --diameter 130 passes the early tests but
// stops at the last, because there is no --loaded file.
bool CheckParams(const LabOptions& o, std::string& error) {
  if (o.addedMassGrams && o.boxLitres)
    error = "--added-mass and --box exclude each other";
  else if ((o.addedMassGrams || o.boxLitres) && !o.diameterMm)
    error = "--added-mass and --box need --diameter";
  else if (o.diameterMm && !o.addedMassGrams && !o.boxLitres)
    error = "--diameter belongs to --added-mass or --box";
  else if (!o.loadedFile.empty() && o.freeFile.empty())
    error = "--loaded needs --free";
  else if (!o.loadedFile.empty() && !o.addedMassGrams && !o.boxLitres)
    error = "--loaded needs --added-mass or --box";
  else if (!o.freeFile.empty() && o.loadedFile.empty() && (o.addedMassGrams || o.boxLitres))
    error = "with --free, the second curve comes from --loaded";
  // The verdict is the message itself, so text already in error on entry would make good options
  // fail.
  return error.empty();
}

}  // namespace

bool ParseLabOptions(const std::vector<std::string>& args, LabOptions& options,
                     std::string& error) {
  // Shared by the main loop and valueOf: taking a value moves it forward, so the loop does not
  // meet that value again as a word of its own.
  size_t i = 0;
  auto valueOf = [&](const std::string& option, std::string& value) {
    // Only the end of the line counts as a missing value. In "--start --stop 100" the word --stop
    // is taken as the value of --start and then refused as a number.
    if (i + 1 >= args.size()) {
      error = option + " needs a value";
      return false;
    }
    value = args[++i];
    return true;
  };
  // Runs before any checking, so help works even on a line with errors. If both words are present,
  // the earlier one wins. A word standing where a value belongs counts too: "--bench --help" shows
  // the help.
  for (const std::string& a : args) {
    if (a == "--help") {
      options.help = true;
      return true;
    }
    if (a == "--list-audio") {
      options.listAudio = true;
      return true;
    }
  }
  for (; i < args.size(); ++i) {
    // Stays bound to the option's own word while valueOf moves the index on, so the messages and
    // comparisons below still see the option name.
    const std::string& a = args[i];
    std::string value;
    // The one option with a value that is accepted both before and after the measurement word, and
    // also with calibrate. If repeated, the last one counts.
    if (a == "--bench") {
      if (!valueOf(a, options.bench)) return false;
    } else if (a.rfind("--", 0) == 0) {
      // The meaning of an option depends on the measurement, --format for instance, so none can be
      // judged until that is known.
      if (options.command.empty()) {
        error = "unknown option " + a + " before the measurement";
        return false;
      }
      if (options.command == "calibrate") {
        error = "unknown option " + a + " (calibrate takes none)";
        return false;
      }
      // Handled before valueOf because it takes no value; further down it would swallow the next
      // word.
      if (a == "--mls") {
        options.mls = true;
        continue;
      }
      // Also without a value, so it too comes before valueOf. If both are given, the later one
      // decides the mode.
      if (options.command == "lc" && (a == "--inductance" || a == "--capacitance")) {
        options.lcMode = a == "--inductance" ? 0 : 1;
        continue;
      }
      // From here on an option needs a value, even one whose name is not known yet, so an unknown
      // last word is reported as lacking its value.
      if (!valueOf(a, value)) return false;
      // Has to come before the general --format branch, which knows zma and frd but not json.
      if ((options.command == "params" || options.command == "lc") && a == "--format") {
        if (!Lookup<bool>(value, {{"text", false}, {"json", true}}, options.json)) {
          error = "--format must be text or json, not " + value;
          return false;
        }
        continue;
      }
      if (options.command == "params" && ParamsOption(a, value, options, error)) {
        // ParamsOption has recognised the name; text in error is the only sign that its value was
        // out of range.
        if (!error.empty()) return false;
        continue;
      }
      // Neither measurement goes past this point, so --start, --stop and --speed are refused for
      // both and those fields keep their defaults.
      if (options.command == "params" || options.command == "lc") {
        error = "unknown option " + a + " for " + options.command;
        return false;
      }
      // A list of what qc accepts, so a new general option stays refused for qc until it is named
      // here.
      if (options.command == "qc" && a != "--units" && a != "--speed" && a != "--wiring" &&
          a != "--reference") {
        error = "unknown option " + a + " (qc takes --units, --speed, --wiring, --reference)";
        return false;
      }
      if (a == "--units") {
        long n = 0;
        char* end = nullptr;
        n = std::strtol(value.c_str(), &end, 10);
        // A number too large for a long comes back as the largest long and fails the upper limit,
        // so errno need not be read. "5x" fails because text is left after the digits, and the
        // limit of 100000 fits an int.
        if (options.command != "qc" || value.empty() || *end != '\0' || n < 1 || n > 100000) {
          error = "--units must be a number of units (1 to 100000) after qc, not " + value;
          return false;
        }
        options.units = static_cast<int>(n);
      } else if (a == "--wiring") {
        // A plain local, because the field is an optional and Lookup needs a uint8_t to write to.
        // The field stays unset unless a name matches, which main takes as leave to follow the
        // bench.
        uint8_t mode;
        if (!Lookup<uint8_t>(value,
                             {{"internal", kImpedanceInternal},
                              {"constant-current", kImpedanceConstantCurrent},
                              {"constant-voltage", kImpedanceConstantVoltage}},
                             mode)) {
          error = "--wiring must be internal, constant-current or constant-voltage, not " + value;
          return false;
        }
        options.mode = mode;
      } else if (a == "--reference") {
        float ohms;
        // The comparison with zero also catches values lost in narrowing: 1e-50 is above zero as a
        // double but becomes 0 as a float.
        if (!ParseNumber(value, ohms) || !(ohms > 0.0f)) {
          error = "--reference must be a resistance above 0 ohms, not " + value;
          return false;
        }
        options.referenceOhms = ohms;
      } else if (a == "--start" || a == "--stop") {
        float hz;
        // Each frequency is checked alone here; their order is checked after the last word, since
        // either may come first.
        if (!ParseNumber(value, hz) || !(hz > 0.0f) || hz > 1.0e6f) {
          error = a + " must be a frequency in Hz above 0, not " + value;
          return false;
        }
        (a == "--start" ? options.startHz : options.stopHz) = hz;
      } else if (a == "--resolution") {
        // Stores the place in the list, not the fraction: "1/12" becomes 2, which main passes to
        // ResolutionStepRatio.
        if (!Lookup<uint8_t>(value, {{"1/3", 0}, {"1/6", 1}, {"1/12", 2}, {"1/24", 3}, {"1/48", 4}},
                             options.resolution)) {
          error = "--resolution must be 1/3, 1/6, 1/12, 1/24 or 1/48, not " + value;
          return false;
        }
      } else if (a == "--speed") {
        if (!Lookup<uint8_t>(value, {{"fast", 0}, {"mid", 1}, {"slow", 2}}, options.speed)) {
          error = "--speed must be fast, mid or slow, not " + value;
          return false;
        }
      } else if (a == "--gate-start" || a == "--gate-end" || a == "--level") {
        float v;
        // Three options share the number check but not the limits: 0 to 320 for the two gate
        // times, -63 to 6 for the level, ends included.
        if (!ParseNumber(value, v) || (a != "--level" && (v < 0.0f || v > 320.0f)) ||
            (a == "--level" && (v < -63.0f || v > 6.0f))) {
          error = a +
                  (a == "--level" ? " must lie in -63 .. 6 dB, not "
                                  : " must lie in 0 .. 320 ms, not ") +
                  value;
          return false;
        }
        (a == "--gate-start" ? options.gateStartMs
         : a == "--gate-end" ? options.gateEndMs
                             : options.levelDb) = v;
      } else if (a == "--save") {
        if (options.command != "impedance") {
          error = "--save belongs to impedance";
          return false;
        }
        options.saveFile = value;
      } else if (a == "--format") {
        // For a measurement other than response, frd falls through to the lookup and is refused
        // there.
        if (value == "frd" && options.command == "response") {
          options.frd = true;
        } else if (!Lookup<bool>(value, {{"text", false}, {"zma", true}}, options.zma)) {
          error = "--format must be text or zma, not " + value;
          return false;
        }
      } else if (a == "--size") {
        float n;
        // Whole numbers of this size are exact in a float, so comparing with == is sound: "4096.0"
        // passes and "4097" does not.
        if (!ParseNumber(value, n) ||
            !(n == 1024 || n == 2048 || n == 4096 || n == 8192 || n == 16384)) {
          error = "--size must be 1024, 2048, 4096, 8192 or 16384, not " + value;
          return false;
        }
        options.fftSize = static_cast<int>(n);
      } else if (a == "--window") {
        if (!Lookup<uint8_t>(
                value, {{"rectangular", 0}, {"hann", 1}, {"blackman-harris", 2}, {"flat-top", 3}},
                options.window)) {
          error = "--window must be rectangular, hann, blackman-harris or flat-top, not " + value;
          return false;
        }
      } else if (a == "--fft") {
        if (!Lookup<bool>(value, {{"float", false}, {"fixed", true}}, options.fixedFft)) {
          error = "--fft must be float or fixed, not " + value;
          return false;
        }
      } else if (a == "--averages") {
        float n;
        // Comparing with floor refuses fractions such as 2.5. The limit of 64 also lets Spectrum
        // narrow the count to a uint8_t without loss.
        if (!ParseNumber(value, n) || n < 1 || n > 64 || n != std::floor(n)) {
          error = "--averages must be a whole number from 1 to 64, not " + value;
          return false;
        }
        options.averages = static_cast<int>(n);
      } else if (a == "--tone") {
        float hz;
        // Zero is allowed and means a silent generator. The upper limit is half the sample rate of
        // 51200 that main sets.
        if (!ParseNumber(value, hz) || hz < 0.0f || hz > 25600.0f) {
          error = "--tone must be a frequency from 0 to 25600 Hz, not " + value;
          return false;
        }
        options.toneHz = hz;
      } else {
        error = "unknown option " + a;
        return false;
      }
    } else if (options.command.empty()) {
      // The first plain word has to be a measurement. Later plain words do not come here, because
      // the command is then set.
      if (a != "impedance" && a != "calibrate" && a != "response" && a != "spectrum" &&
          a != "params" && a != "lc" && a != "qc") {
        error = "unknown measurement " + a +
                " (impedance, response, spectrum, calibrate, params, lc or qc)";
        return false;
      }
      options.command = a;
    } else if (options.command == "qc" && options.jobFile.empty()) {
      // The second plain word of a qc line is the job file; it may stand before or after the
      // options. A third one is refused below.
      options.jobFile = a;
    } else {
      error = "unexpected argument " + a;
      return false;
    }
  }
  if (options.command.empty()) {
    error = "no measurement given";
    return false;
  }
  // Checked here because either end of the gate may be given first or left at its default. Start
  // 10 with end 10.4 fails, since 10.5 lies above 10.4; end 10.5 passes.
  if (options.gateStartMs + 0.5f > options.gateEndMs) {
    error = "--gate-start must lie at least 0.5 ms before --gate-end";
    return false;
  }
  // RunLc dereferences the mode without a test of its own, so it must be set by now.
  if (options.command == "lc" && !options.lcMode) {
    error = "lc needs --inductance or --capacitance";
    return false;
  }
  if (options.command == "params") return CheckParams(options, error);
  if (options.command == "qc" && options.jobFile.empty()) {
    error = "qc needs a job file: varo-lab qc FILE.STP";
    return false;
  }
  // Compares with the defaults too: "--start 30000" alone is refused because the stop is still
  // 20000. Equal frequencies pass.
  if (options.startHz > options.stopHz) {
    error = "--start lies above --stop";
    return false;
  }
  return true;
}
