#include "lab_options.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "impedance/impedance_modes.h"

const char* const kLabUsage =
    "usage: varo-lab [--bench FILE|WORDS] impedance "
    "[--wiring internal|constant-current|constant-voltage]\n"
    "       [--reference OHMS] [--start HZ] [--stop HZ] [--resolution 1/3|1/6|1/12|1/24|1/48]\n"
    "       [--speed fast|mid|slow] [--format text|zma]\n"
    "       varo-lab [--bench FILE|WORDS] calibrate\n"
    "       varo-lab [--bench FILE|WORDS] params [--re OHMS] [--added-mass GRAMS|--box LITRES\n"
    "                --diameter MM] [--free FILE [--loaded FILE]] [--format text|json]\n"
    "       varo-lab [--bench FILE|WORDS] lc --inductance|--capacitance [--format text|json]\n"
    "       varo-lab --help\n";

const char* const kLabHelp =
    "\n"
    "impedance: sweeps the impedance of what is on the emulated bench and prints one line per\n"
    "point (frequency, magnitude in ohms, phase in degrees); a summary goes to standard error.\n"
    "It measures through the calibration files of the current directory, when it holds them.\n"
    "calibrate: runs the program's calibration sequence on the bench's board (the bench loops\n"
    "the generator back to both inputs for it) and writes lev.cal, sin.cal, mls1.cal and\n"
    "rta.cal into the current directory, as the program does into its own.\n"
    "params: the loudspeaker-parameter evaluation of the parameter window: the free-air sweep\n"
    "and its Q factors, then with --added-mass or --box the second sweep (the bench puts the\n"
    "mass on the cone or the speaker in the box, as the operator would) and the mechanical\n"
    "parameters; the least-squares fit's results follow the report. --free and --loaded take\n"
    "the curves from files instead (.imp, .zma or three-column text); no board is needed then.\n"
    "Without --re the DC resistance is the fit's.\n"
    "lc: the LC meter's reading of the bench's coil or capacitor, with its ranging.\n"
    "\n"
    "  --bench FILE|WORDS  a bench file, or its settings as key=value words such as\n"
    "                      \"kind=resistor R=10 board.ideal=yes\" (default: a woofer, internal)\n"
    "  --wiring MODE       rewires the bench for the sweep (default: the bench's wiring)\n"
    "  --reference OHMS    the reference resistor of the constant-current/-voltage wirings\n"
    "  --start HZ, --stop HZ    the frequency range (default 10 to 20000)\n"
    "  --resolution 1/N    points per octave (default 1/12)\n"
    "  --speed fast|mid|slow    settling time per point (default slow)\n"
    "  --format text|zma   aligned columns, or the plain three columns of a .zma file\n"
    "                      (params and lc: text or json)\n"
    "  --re OHMS           the speaker's DC resistance (1 to 100)\n"
    "  --added-mass GRAMS, --box LITRES   the second measurement (0.1 to 1000)\n"
    "  --diameter MM       the effective cone diameter (15 to 1000), needed by both\n"
    "  --free FILE, --loaded FILE   curves measured elsewhere\n"
    "  --inductance, --capacitance  what the LC meter reads\n"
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

// A value within low..high, or the error for the option.
bool Ranged(const std::string& option, const std::string& value, float low, float high,
            std::optional<float>& field, std::string& error) {
  float v;
  if (!ParseNumber(value, v) || v < low || v > high) {
    char range[64];
    std::snprintf(range, sizeof range, " must lie between %g and %g, not ", low, high);
    error = option + range + value;
    return false;
  }
  field = v;
  return true;
}

// True when the option is one of params'; error set when its value is wrong.
bool ParamsOption(const std::string& a, const std::string& value, LabOptions& o,
                  std::string& error) {
  // The ranges the parameter window's prompts accept.
  if (a == "--re") return Ranged(a, value, 1.0f, 100.0f, o.reOhms, error) || true;
  if (a == "--added-mass") return Ranged(a, value, 0.1f, 1000.0f, o.addedMassGrams, error) || true;
  if (a == "--box") return Ranged(a, value, 0.1f, 1000.0f, o.boxLitres, error) || true;
  if (a == "--diameter") return Ranged(a, value, 15.0f, 1000.0f, o.diameterMm, error) || true;
  if (a == "--free") {
    o.freeFile = value;
    return true;
  }
  if (a == "--loaded") {
    o.loadedFile = value;
    return true;
  }
  return false;
}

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
  return error.empty();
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
      if (options.command == "lc" && (a == "--inductance" || a == "--capacitance")) {
        options.lcMode = a == "--inductance" ? 0 : 1;
        continue;
      }
      if (!valueOf(a, value)) return false;
      if ((options.command == "params" || options.command == "lc") && a == "--format") {
        if (!Lookup<bool>(value, {{"text", false}, {"json", true}}, options.json)) {
          error = "--format must be text or json, not " + value;
          return false;
        }
        continue;
      }
      if (options.command == "params" && ParamsOption(a, value, options, error)) {
        if (!error.empty()) return false;
        continue;
      }
      if (options.command != "impedance") {
        error = "unknown option " + a + " for " + options.command;
        return false;
      }
      if (a == "--wiring") {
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
      if (a != "impedance" && a != "calibrate" && a != "params" && a != "lc") {
        error = "unknown measurement " + a + " (impedance, calibrate, params or lc)";
        return false;
      }
      options.command = a;
    } else {
      error = "unexpected argument " + a;
      return false;
    }
  }
  if (options.command.empty()) {
    error = "no measurement given";
    return false;
  }
  if (options.command == "lc" && !options.lcMode) {
    error = "lc needs --inductance or --capacitance";
    return false;
  }
  if (options.command == "params") return CheckParams(options, error);
  if (options.startHz > options.stopHz) {
    error = "--start lies above --stop";
    return false;
  }
  return true;
}
