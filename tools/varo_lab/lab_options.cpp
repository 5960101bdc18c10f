#include "lab_options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "impedance/impedance_modes.h"

const char* const kLabUsage =
    "usage: varo-lab [--bench FILE|WORDS] impedance "
    "[--wiring internal|constant-current|constant-voltage]\n"
    "       [--reference OHMS] [--start HZ] [--stop HZ] [--resolution 1/3|1/6|1/12|1/24|1/48]\n"
    "       [--speed fast|mid|slow] [--format text|zma] [--save FILE.IMP]\n"
    "       varo-lab [--bench FILE|WORDS] calibrate\n"
    "       varo-lab [--bench FILE|WORDS] qc FILE.STP [--units N] [--speed fast|mid|slow]\n"
    "       varo-lab --help\n";

const char* const kLabHelp =
    "\n"
    "impedance: sweeps the impedance of what is on the emulated bench and prints one line per\n"
    "point (frequency, magnitude in ohms, phase in degrees); a summary goes to standard error.\n"
    "It measures through the calibration files of the current directory, when it holds them.\n"
    "calibrate: runs the program's calibration sequence on the bench's board (the bench loops\n"
    "the generator back to both inputs for it) and writes lev.cal, sin.cal, mls1.cal and\n"
    "rta.cal into the current directory, as the program does into its own.\n"
    "qc: runs the quality-control job FILE.STP on the units the bench hands out (a bench with\n"
    "batch=N spread=PERCENT makes a batch), one line per unit and the summary; the log\n"
    "QCLOG.CSV and the counter go into the job file's folder. --units: how many (default: the\n"
    "batch, or 1).\n"
    "\n"
    "  --bench FILE|WORDS  a bench file, or its settings as key=value words such as\n"
    "                      \"kind=resistor R=10 board.ideal=yes\" (default: a woofer, internal)\n"
    "  --wiring MODE       rewires the bench for the sweep (default: the bench's wiring)\n"
    "  --reference OHMS    the reference resistor of the constant-current/-voltage wirings\n"
    "  --start HZ, --stop HZ    the frequency range (default 10 to 20000)\n"
    "  --resolution 1/N    points per octave (default 1/12)\n"
    "  --speed fast|mid|slow    settling time per point (default slow)\n"
    "  --format text|zma   aligned columns, or the plain three columns of a .zma file\n"
    "  --save FILE.IMP     also writes the curve as an impedance data file (a golden unit's\n"
    "                      curve becomes the reference of a quality-control job)\n"
    "  --help              this text\n";

namespace {

bool ParseNumber(const std::string& text, float& value) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (errno != 0 || end == text.c_str() || *end != '\0' || !std::isfinite(v)) return false;
  value = static_cast<float>(v);
  return std::isfinite(value);
}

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

}  // namespace

bool ParseLabOptions(const std::vector<std::string>& args, LabOptions& options,
                     std::string& error) {
  size_t i = 0;
  auto valueOf = [&](const std::string& option, std::string& value) {
    if (i + 1 >= args.size()) {
      error = option + " needs a value";
      return false;
    }
    value = args[++i];
    return true;
  };
  for (const std::string& a : args) {
    if (a == "--help") {
      options.help = true;
      return true;
    }
  }
  for (; i < args.size(); ++i) {
    const std::string& a = args[i];
    std::string value;
    if (a == "--bench") {
      if (!valueOf(a, options.bench)) return false;
    } else if (a.rfind("--", 0) == 0) {
      if (options.command.empty()) {
        error = "unknown option " + a + " before the measurement";
        return false;
      }
      if (options.command == "calibrate") {
        error = "unknown option " + a + " (calibrate takes none)";
        return false;
      }
      if (!valueOf(a, value)) return false;
      if (options.command == "qc" && a != "--units" && a != "--speed" && a != "--wiring" &&
          a != "--reference") {
        error = "unknown option " + a + " (qc takes --units, --speed, --wiring, --reference)";
        return false;
      }
      if (a == "--units") {
        long n = 0;
        char* end = nullptr;
        n = std::strtol(value.c_str(), &end, 10);
        if (options.command != "qc" || value.empty() || *end != '\0' || n < 1 || n > 100000) {
          error = "--units must be a number of units (1 to 100000) after qc, not " + value;
          return false;
        }
        options.units = static_cast<int>(n);
      } else if (a == "--wiring") {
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
        if (!ParseNumber(value, ohms) || !(ohms > 0.0f)) {
          error = "--reference must be a resistance above 0 ohms, not " + value;
          return false;
        }
        options.referenceOhms = ohms;
      } else if (a == "--start" || a == "--stop") {
        float hz;
        if (!ParseNumber(value, hz) || !(hz > 0.0f) || hz > 1.0e6f) {
          error = a + " must be a frequency in Hz above 0, not " + value;
          return false;
        }
        (a == "--start" ? options.startHz : options.stopHz) = hz;
      } else if (a == "--resolution") {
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
      } else if (a == "--save") {
        if (options.command != "impedance") {
          error = "--save belongs to impedance";
          return false;
        }
        options.saveFile = value;
      } else if (a == "--format") {
        if (!Lookup<bool>(value, {{"text", false}, {"zma", true}}, options.zma)) {
          error = "--format must be text or zma, not " + value;
          return false;
        }
      } else {
        error = "unknown option " + a;
        return false;
      }
    } else if (options.command.empty()) {
      if (a != "impedance" && a != "calibrate" && a != "qc") {
        error = "unknown measurement " + a + " (impedance, calibrate or qc)";
        return false;
      }
      options.command = a;
    } else if (options.command == "qc" && options.jobFile.empty()) {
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
  if (options.command == "qc" && options.jobFile.empty()) {
    error = "qc needs a job file: varo-lab qc FILE.STP";
    return false;
  }
  if (options.startHz > options.stopHz) {
    error = "--start lies above --stop";
    return false;
  }
  return true;
}
