/*
 * Turns the arguments of varo-lab into a LabOptions or one message for the user, and holds the
 * usage and help texts. ParseLabOptions walks the arguments in order: bare words go to
 * TakeCommand, options pass OutsideTheCommand and then CommandOption, which offers them to group
 * parsers until one knows the name. The measurement has to come before its options, because the
 * same option name can mean different things after different measurements. Rules that join several
 * options wait for CheckCommandLine, after the last argument. Several steps report success as
 * "error is still empty", so the caller must pass in an empty error string.
 */
#include "lab_options.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "impedance/impedance_modes.h"

// Nothing ties this text to the parsers below: a new option, choice or range has to be edited
// here, in kLabHelp and in the parser that takes it.
const char* const kLabUsage =
    "usage: varo-lab [--bench FILE|WORDS] impedance "
    "[--wiring internal|constant-current|constant-voltage]\n"
    "       [--reference OHMS] [--start HZ] [--stop HZ] [--resolution 1/3|1/6|1/12|1/24|1/48]\n"
    "       [--speed fast|mid|slow] [--settle on|off] [--format text|zma|json] [--save FILE.IMP]\n"
    "       varo-lab [--bench FILE|WORDS] response [--start HZ] [--stop HZ] [--resolution 1/N]\n"
    "       [--speed fast|mid|slow] [--level DB] [--format text|frd|json]\n"
    "       varo-lab [--bench FILE|WORDS] spectrum [--size 1024..16384]\n"
    "       [--window rectangular|hann|blackman-harris|flat-top] [--fft float|fixed]\n"
    "       [--averages N] [--tone HZ] [--format text|json]\n"
    "       varo-lab [--bench FILE|WORDS] distortion [--method stepped|sweep] [--start HZ]\n"
    "       [--stop HZ] [--resolution 1/N] [--level DB] [--spl DB [--sensitivity DB]]\n"
    "       [--sweep-seconds S] [--harmonics N] [--averages N] [--imd] [--format text|json]\n"
    "       varo-lab [--bench FILE|WORDS] calibrate [--format text|json]\n"
    "       varo-lab [--bench FILE|WORDS] response --mls [--gate-start MS] [--gate-end MS]\n"
    "       [--level DB] [--format text|frd|json]\n"
    "       varo-lab [--bench FILE|WORDS] params [--re OHMS] [--added-mass GRAMS [--added-mass "
    "G2]\n"
    "                |--box LITRES --diameter MM] [--free FILE [--loaded FILE [--loaded F2]]]\n"
    "                [--settle on|off] [--format text|json]\n"
    "       varo-lab [--bench FILE|WORDS] lc --inductance|--capacitance [--format text|json]\n"
    "       varo-lab [--bench FILE|WORDS] qc FILE.STP [--units N] [--speed fast|mid|slow]\n"
    "       [--station NAME] [--serial counted|typed] [--format text|json]\n"
    "       varo-lab qc-stats FILE.STP [--format text|json]\n"
    "       varo-lab [--bench FILE|WORDS] qc-learn FILE.STP [--units N] [--k K]\n"
    "       varo-lab [--bench FILE|WORDS] rta [--fraction 1|3|6|12|24] [--averages N]\n"
    "       [--sensitivity MV_PA] [--store FILE|--reference FILE] [--format text|json]\n"
    "       varo-lab [--bench FILE|WORDS] slm [--weighting A|C|Z] [--time fast|slow|impulse]\n"
    "       [--seconds S] [--sensitivity MV_PA] [--format text|json]\n"
    "       varo-lab [--bench FILE|WORDS] rt60 [--ir FILE.wav] [--bands octave|third]\n"
    "       [--method mls|sweep] [--rate 6400|12800|25600|51200] [--level DB] [--wav FILE.wav]\n"
    "       [--format text|json]\n"
    "       varo-lab [--bench FILE|WORDS] polar [--plane horizontal|vertical] [--from DEG]\n"
    "       [--to DEG] [--step DEG] [--method mls|sine] [--format text|json|frd] [--out DIR]\n"
    "       varo-lab --list-audio | --help\n";

// Starts with an empty line so that it can follow kLabUsage. The defaults it quotes, such as 10 to
// 20000 Hz and 1/12 octave, are the initialisers of LabOptions and must change together with them.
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
    "distortion: H2..H9, THD and THD+N of input A per frequency, by the stepped sine or the\n"
    "exponential sweep (--method sweep), at the generator level; the text is the screen's export.\n"
    "--harmonics N: the highest harmonic THD sums (2 to 9, default 9); --averages N: captures\n"
    "of each stepped point averaged in step with the generator; --imd: the SMPTE and CCIF\n"
    "intermodulation figures too ('*' lines of the text, \"imd\" of the JSON). --spl DB: each\n"
    "stepped point driven to DB SPL at the microphone on input A (its --sensitivity in dB SPL\n"
    "that gives 1 V, 100 unless given; mic.cal of the current directory applied when there),\n"
    "the fundamental in dB SPL. --sweep-seconds S: the log sweep's length, 0.32 to 10.24 s\n"
    "(1.28 s when START is below 200 Hz, else 0.32 s); a sweep longer than 0.32 s plays at a\n"
    "lower rate and reads the points whose harmonics it holds, one at 51.2 kHz the rest.\n"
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
    "batch, or 1). Every unit also goes to the results database (QCRESULTS.SQLITE there, or\n"
    "the PostgreSQL server of the job's QCDATABASE) under the station's name (--station, or\n"
    "QCSTATION, or the host's name); --serial typed reads each unit's serial number as a line\n"
    "from standard input (typed, or from a barcode scanner), counted numbers them by counter.\n"
    "qc-stats: per value of the job's units in its results database n, mean, standard\n"
    "deviation, min, max and Cpk against the job's limits, and the yield.\n"
    "qc-learn: measures N golden units (--units, default the batch) as the job sweeps and\n"
    "writes the job's reference curve (their mean), its tolerance table (mean +- K standard\n"
    "deviations at each frequency, --k, default 3) and its Fs and Qts windows.\n"
    "rt60: the reverberation time per octave (or third-octave) band of the bench's room\n"
    "(wiring.mode=room) by the MLS (--method mls, the default) or by a log sweep of 2^14\n"
    "samples (--method sweep) at --rate (12800 Hz: 1.28 s of decay, 1.2 s by the sweep), or of\n"
    "the impulse response in the WAV file --ir; one line per band: EDT, T20, T30, T30's "
    "correlation, C50,\n"
    "C80, D50, Ts and the decay range, with a warning where it is too short. --wav writes the\n"
    "impulse response as a float WAV file.\n"
    "polar: turns the loudspeaker of an acoustic bench through the angles and measures each\n"
    "(gated MLS, or the stepped sine); prints the set as a table, or JSON, or with --format frd\n"
    "writes one \"varo-lab hor 30.frd\" per angle and \"varo-lab hor.txt\" into --out.\n"
    "\n"
    "  --bench FILE|WORDS  a bench file, or its settings as key=value words such as\n"
    "                      \"kind=resistor R=10 board.ideal=yes\" (default: a woofer, internal);\n"
    "                      \"analog=audio device=NAME\" measures on a sound card instead\n"
    "  --wiring MODE       rewires the bench for the sweep (default: the bench's wiring)\n"
    "  --reference OHMS    the reference resistor of the constant-current/-voltage wirings\n"
    "  --start HZ, --stop HZ    the frequency range (default 10 to 20000)\n"
    "  --resolution 1/N    points per octave (default 1/12)\n"
    "  --speed fast|mid|slow    settling time per point (default slow)\n"
    "  --settle on|off     a point waits until two readings agree (default on)\n"
    "  --format text|zma|frd|json   aligned columns, the plain three columns of a .zma file\n"
    "                      (impedance) or of a .frd file (response), or one JSON object with\n"
    "                      the results and the summary (every measurement)\n"
    "  --size N, --window W, --fft float|fixed, --averages N, --tone HZ   the spectrum's\n"
    "                      block, window, arithmetic, power averages and generator sine (0:\n"
    "                      silent); default 16384, blackman-harris, float, 1, 1000\n"
    "  --list-audio        the audio devices a bench with analog=audio can name\n"
    "  --gate-start MS, --gate-end MS  the MLS gate (default 0 to 300 ms)\n"
    "  --level DB          the generator level of the response (default: the MLS -6, the\n"
    "                      stepped sine the board's level)\n"
    "  --re OHMS           the speaker's DC resistance (1 to 100)\n"
    "  --added-mass GRAMS, --box LITRES   the second measurement (0.1 to 1000)\n"
    "  --diameter MM       the effective cone diameter (15 to 1000), needed by both\n"
    "  --free FILE, --loaded FILE   curves measured elsewhere\n"
    "  --inductance, --capacitance  what the LC meter reads\n"
    "  --save FILE.IMP     also writes the curve as an impedance data file (a golden unit's\n"
    "                      curve becomes the reference of a quality-control job)\n"
    "  --fraction N        rta: bands per octave (default 3)\n"
    "  --sensitivity MV_PA rta, slm: the microphone's mV/Pa; levels in dB SPL (default: dBV)\n"
    "  --store FILE, --reference FILE   rta: keep the spectrum as a reference with its\n"
    "                      tolerances, or score the run against one (PASS/FAIL)\n"
    "  --weighting A|C|Z, --time fast|slow|impulse, --seconds S   slm: the meter's weightings\n"
    "                      and how long it listens (default A, fast, 10)\n"
    "  --plane, --from, --to, --step, --method   polar's plane (horizontal), angles (0 to 180\n"
    "                      by 10 degrees) and method (mls)\n"
    "  --out DIR           where polar's .frd files go (default: the current directory)\n"
    "  --help              this text\n"
    "\n"
    "On a terminal a progress line on standard error shows the points done, the frequency and\n"
    "the time left of work that takes longer than a second. Exit status: 0 done, 1 the\n"
    "measurement failed or stopped (the message says why), 2 a bad command line, bench or file.\n";

namespace {

// Accepts the text only if all of it is one finite number, so "10k" and "10 " fail where a plain
// strtod would give 10. Use value only after a true result.
bool ParseNumber(const std::string& text, float& value) {
  if (text.empty()) return false;
  // strtod sets errno on a range error but does not clear it on success, so an old error would
  // otherwise refuse a good number.
  errno = 0;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  // The end pointer still at the start means no digits were read; a character left after the
  // number means trailing text. isfinite refuses the words "inf" and "nan", which strtod accepts.
  if (errno != 0 || end == text.c_str() || *end != '\0' || !std::isfinite(v)) return false;
  value = static_cast<float>(v);
  // A second check after narrowing: 1e39 is finite as a double but beyond the range of a float.
  return std::isfinite(value);
}

// Maps a word to its setting by exact, case-sensitive comparison, so "Hann" does not match "hann".
// When nothing matches, value keeps what it had; callers may therefore pass a field of LabOptions
// directly without losing its default.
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
  // Both bounds are included: with 1 to 100, the values 1 and 100 pass and 0.99 is refused. The
  // order matters, since v is set only when ParseNumber succeeds.
  if (!ParseNumber(value, v) || v < low || v > high) {
    // The fixed text takes 29 characters and %g at most about 12 for each bound, so 64 bytes hold
    // the message. The user's value has no length limit and is therefore appended as a string on
    // the next line.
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
  // The "|| true" makes the answer mean "this option is mine" whatever Ranged found; the caller
  // learns of a bad value from error. The first --added-mass fills addedMassGrams and the next one
  // secondMassGrams: with 10 and then 20, the fields hold 10 and 20 grams.
  if (a == "--added-mass")
    return Ranged(a, value, 0.1f, 1000.0f, o.addedMassGrams ? o.secondMassGrams : o.addedMassGrams,
                  error) ||
           true;
  if (a == "--box") return Ranged(a, value, 0.1f, 1000.0f, o.boxLitres, error) || true;
  if (a == "--diameter") return Ranged(a, value, 15.0f, 1000.0f, o.diameterMm, error) || true;
  if (a == "--free") {
    o.freeFile = value;
    return true;
  }
  // Works like --added-mass: the first file goes to loadedFile and, once that is filled, the next
  // to secondLoadedFile. The order on the command line thus pairs each curve with its mass.
  if (a == "--loaded") {
    (o.loadedFile.empty() ? o.loadedFile : o.secondLoadedFile) = value;
    return true;
  }
  return false;
}

// Checks which params options may stand together, which is possible only after all arguments are
// read, as they come in any order. The tests form one chain, so the user sees the first broken
// rule only. With --free, the comparison of has_value() with the file name refuses a second mass
// without a second curve and a second curve without a second mass; without --free, a second mass
// needs no file.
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
  else if (!o.freeFile.empty() && o.secondMassGrams.has_value() != !o.secondLoadedFile.empty())
    error = "with --free, each --added-mass has its --loaded curve";
  else if (o.freeFile.empty() && !o.secondLoadedFile.empty())
    error = "--loaded needs --free";
  return error.empty();
}

// Lets a parser set the message and give its answer in a single return statement. Bad is distinct
// from NotMine: it stops the search, so no later group can overwrite the message.
Took Refuse(std::string& error, std::string message) {
  error = std::move(message);
  return Took::Bad;
}

// The formats of each measurement: text always, one file format of its own, json always.
Took FormatOption(const std::string& value, LabOptions& o, std::string& error) {
  // response and polar share the frd format, impedance alone has zma, and for the rest own stays
  // null, which leaves text and json.
  const bool frdOwn = o.command == "response" || o.command == "polar";
  const char* own = o.command == "impedance" ? "zma" : frdOwn ? "frd" : nullptr;
  // All three flags are assigned on each call, so at most one is true and a later --format
  // replaces an earlier one. "text" is the case where all are false.
  o.zma = own && value == "zma" && o.command == "impedance";
  o.frd = own && value == "frd" && frdOwn;
  o.json = value == "json";
  if (value == "text" || o.zma || o.frd || o.json) return Took::Yes;
  // Builds the list of choices from own: "text, zma or json" after impedance, "text or json" after
  // spectrum. The null test has to come before own is added to a string.
  return Refuse(error, std::string("--format must be text") + (own ? ", " : " or ") +
                           (own ? own + std::string(" or ") : "") + "json, not " + value);
}

// Handles the settings of a sweep. Each branch either refuses the value or stores it and falls out
// to the common Yes at the end; a name that matches no branch gives NotMine.
Took SweepOption(const std::string& a, const std::string& value, LabOptions& o,
                 std::string& error) {
  if (a == "--wiring") {
    // Left uninitialised, which is fine because it is read only after Lookup has succeeded. The
    // local is needed since o.mode is an optional, where "unset" means that the bench's own wiring
    // stays.
    uint8_t mode;
    if (!Lookup<uint8_t>(value,
                         {{"internal", kImpedanceInternal},
                          {"constant-current", kImpedanceConstantCurrent},
                          {"constant-voltage", kImpedanceConstantVoltage}},
                         mode))
      return Refuse(
          error, "--wiring must be internal, constant-current or constant-voltage, not " + value);
    o.mode = mode;
  } else if (a == "--reference") {
    float ohms;
    if (!ParseNumber(value, ohms) || !(ohms > 0.0f))
      return Refuse(error, "--reference must be a resistance above 0 ohms, not " + value);
    o.referenceOhms = ohms;
  } else if (a == "--start" || a == "--stop") {
    float hz;
    // Takes frequencies above 0 up to and including 1 MHz. Whether start lies below stop is not
    // tested here, because the other one may still follow on the command line.
    if (!ParseNumber(value, hz) || !(hz > 0.0f) || hz > 1.0e6f)
      return Refuse(error, a + " must be a frequency in Hz above 0, not " + value);
    (a == "--start" ? o.startHz : o.stopHz) = hz;
  } else if (a == "--resolution") {
    // Stores the position in the list, not the fraction: 1/12 becomes 2, which is also the default
    // in LabOptions. Code that reads resolution relies on this numbering.
    if (!Lookup<uint8_t>(value, {{"1/3", 0}, {"1/6", 1}, {"1/12", 2}, {"1/24", 3}, {"1/48", 4}},
                         o.resolution))
      return Refuse(error, "--resolution must be 1/3, 1/6, 1/12, 1/24 or 1/48, not " + value);
  } else if (a == "--speed") {
    // Here too an index is stored, with slow as 2, the default.
    if (!Lookup<uint8_t>(value, {{"fast", 0}, {"mid", 1}, {"slow", 2}}, o.speed))
      return Refuse(error, "--speed must be fast, mid or slow, not " + value);
  } else if (a == "--settle") {
    bool on;
    // The measurement is tested before the value, and both failures share one message, so
    // "--settle on" after response is refused as well.
    if ((o.command != "impedance" && o.command != "params") ||
        !Lookup<bool>(value, {{"on", true}, {"off", false}}, on))
      return Refuse(error, "--settle must be on or off, after impedance or params, not " + value);
    o.settle = on;
  } else {
    return Took::NotMine;
  }
  return Took::Yes;
}

// Handles the generator level, the MLS gate and the spectrum's tone. The ranges include their end
// values.
Took GeneratorOption(const std::string& a, const std::string& value, LabOptions& o,
                     std::string& error) {
  float v;
  if (a == "--level") {
    // The result goes into an optional: without --level the field stays unset and the measurement
    // applies its own default level, which differs between the MLS and the stepped sine.
    if (!ParseNumber(value, v) || v < -63.0f || v > 6.0f)
      return Refuse(error, "--level must lie in -63 .. 6 dB, not " + value);
    o.levelDb = v;
  } else if (a == "--gate-start" || a == "--gate-end") {
    // Each end of the gate is checked alone against 0 to 320 ms; their distance is checked in
    // CheckCommandLine, when both are known.
    if (!ParseNumber(value, v) || v < 0.0f || v > 320.0f)
      return Refuse(error, a + " must lie in 0 .. 320 ms, not " + value);
    (a == "--gate-start" ? o.gateStartMs : o.gateEndMs) = v;
  } else if (a == "--tone") {
    // 0 is allowed on purpose: it means that the generator stays silent.
    if (!ParseNumber(value, v) || v < 0.0f || v > 25600.0f)
      return Refuse(error, "--tone must be a frequency from 0 to 25600 Hz, not " + value);
    o.toneHz = v;
  } else {
    return Took::NotMine;
  }
  return Took::Yes;
}

Took SpectrumOption(const std::string& a, const std::string& value, LabOptions& o,
                    std::string& error) {
  float n;
  if (a == "--size") {
    // The exact comparison of floats works because these whole numbers have exact float values.
    // 1024.5 matches none of them, and the cast to int below loses nothing.
    if (!ParseNumber(value, n) || !(n == 1024 || n == 2048 || n == 4096 || n == 8192 || n == 16384))
      return Refuse(error, "--size must be 1024, 2048, 4096, 8192 or 16384, not " + value);
    o.fftSize = static_cast<int>(n);
  } else if (a == "--window") {
    // The numbers follow the order given at the window field of LabOptions; 2, blackman-harris, is
    // the default.
    if (!Lookup<uint8_t>(value,
                         {{"rectangular", 0}, {"hann", 1}, {"blackman-harris", 2}, {"flat-top", 3}},
                         o.window))
      return Refuse(
          error, "--window must be rectangular, hann, blackman-harris or flat-top, not " + value);
  } else if (a == "--fft") {
    if (!Lookup<bool>(value, {{"float", false}, {"fixed", true}}, o.fixedFft))
      return Refuse(error, "--fft must be float or fixed, not " + value);
  } else if (a == "--averages") {
    // The comparison with floor refuses fractions such as 2.5. As the number is read by strtod,
    // "1e1" passes as 10.
    if (!ParseNumber(value, n) || n < 1 || n > 64 || n != std::floor(n))
      return Refuse(error, "--averages must be a whole number from 1 to 64, not " + value);
    o.averages = static_cast<int>(n);
  } else {
    return Took::NotMine;
  }
  return Took::Yes;
}

// Handles options tied to particular measurements: --save to impedance, the others to the
// quality-control commands. Each branch tests the measurement itself, so a misplaced option gets a
// message that says where it belongs.
Took FileOption(const std::string& a, const std::string& value, LabOptions& o, std::string& error) {
  if (a == "--save") {
    if (o.command != "impedance") return Refuse(error, "--save belongs to impedance");
    o.saveFile = value;
  } else if (a == "--units") {
    char* end = nullptr;
    const long n = std::strtol(value.c_str(), &end, 10);
    // strtol stops at the first character that is not a digit, so "12.5" and "1e3" leave text
    // behind and fail. A number too large for long comes back as the largest long and fails the
    // upper limit, so errno need not be read. The limit also keeps the cast to int exact.
    if ((o.command != "qc" && o.command != "qc-learn") || value.empty() || *end != '\0' || n < 1 ||
        n > 100000)
      return Refuse(error,
                    "--units must be a number of units (1 to 100000) after qc, not " + value);
    o.units = static_cast<int>(n);
  } else if (a == "--k") {
    char* end = nullptr;
    const double k = std::strtod(value.c_str(), &end);
    // Written as a negated range so that NaN, which strtod reads from "nan", is refused: every
    // comparison with NaN is false, and "k <= 0 || k > 10" would let it pass.
    if (o.command != "qc-learn" || value.empty() || *end != '\0' || !(k > 0 && k <= 10))
      return Refuse(error, "--k after qc-learn is a number above 0 up to 10, not " + value);
    o.learnK = k;
  } else if (a == "--station") {
    if (o.command != "qc" || value.empty()) return Refuse(error, "--station names a qc station");
    o.station = value;
  } else if (a == "--serial") {
    if (o.command != "qc" || (value != "typed" && value != "counted"))
      return Refuse(error, "--serial after qc is typed or counted, not " + value);
    o.typedSerials = value == "typed";
  } else {
    return Took::NotMine;
  }
  return Took::Yes;
}

Took PolarOption(const std::string& a, const std::string& value, LabOptions& o,
                 std::string& error) {
  float v;
  // Must come before the names are compared: --method also exists for distortion, with other
  // choices, and this group is asked first. Without the test, "distortion --method sweep" would be
  // refused here.
  if (o.command != "polar") return Took::NotMine;
  if (a == "--plane") {
    if (!Lookup<bool>(value, {{"horizontal", false}, {"vertical", true}}, o.vertical))
      return Refuse(error, "--plane must be horizontal or vertical, not " + value);
  } else if (a == "--method") {
    if (!Lookup<bool>(value, {{"mls", false}, {"sine", true}}, o.sine))
      return Refuse(error, "--method must be mls or sine, not " + value);
  } else if (a == "--from" || a == "--to" || a == "--step") {
    // Angles may be negative, -360 to 360 inclusive, while a step must be above 0, so that adding
    // it moves forward from the first angle. "--from" and "--to" are compared with each other in
    // CheckCommandLine.
    if (!ParseNumber(value, v) || v < -360.0f || v > 360.0f || (a == "--step" && !(v > 0.0f)))
      return Refuse(error, a + " must be degrees in -360 .. 360 (a step above 0), not " + value);
    (a == "--from" ? o.fromDeg : a == "--to" ? o.toDeg : o.stepDeg) = v;
  } else if (a == "--out") {
    o.outDir = value;
  } else {
    return Took::NotMine;
  }
  return Took::Yes;
}

// --spl, --sensitivity and --sweep-seconds of distortion.
Took DistortionNumber(const std::string& a, const std::string& value, LabOptions& o,
                      std::string& error) {
  float v;
  if (a == "--spl") {
    if (!ParseNumber(value, v) || v < 40.0f || v > 140.0f)
      return Refuse(error, "--spl must lie in 40 .. 140 dB SPL, not " + value);
    o.targetSplDb = v;
  } else if (a == "--sweep-seconds") {
    // A typed 0.32 passes, because ParseNumber rounds it to the same float as the bound 0.32f. 0
    // cannot be typed; it is the field's initial value and stands for the default length.
    if (!ParseNumber(value, v) || v < 0.32f || v > 10.24f)
      return Refuse(error, "--sweep-seconds must lie in 0.32 .. 10.24 s, not " + value);
    o.sweepSeconds = v;
  } else if (a == "--sensitivity") {
    if (!ParseNumber(value, v) || v < 40.0f || v > 160.0f)
      return Refuse(error, "--sensitivity must lie in 40 .. 160 dB SPL/V, not " + value);
    o.sensitivityDb = v;
  } else {
    return Took::NotMine;
  }
  return Took::Yes;
}

Took DistortionOption(const std::string& a, const std::string& value, LabOptions& o,
                      std::string& error) {
  // Keeps --method and --sensitivity from being taken for another measurement that uses the same
  // names.
  if (o.command != "distortion") return Took::NotMine;
  if (a == "--spl" || a == "--sensitivity" || a == "--sweep-seconds")
    return DistortionNumber(a, value, o, error);
  // After this line the name is either --method or --harmonics, so the code below the --method
  // branch needs no further test.
  if (a != "--method" && a != "--harmonics") return Took::NotMine;
  if (a == "--method") {
    if (value != "stepped" && value != "sweep")
      return Refuse(error, "--method must be stepped or sweep, not " + value);
    o.logSweep = value == "sweep";
    return Took::Yes;
  }
  char* end = nullptr;
  const long n = std::strtol(value.c_str(), &end, 10);
  // Only whole numbers pass: for "3.5" strtol stops at the point and *end is not the terminator.
  // The limits match the harmonics H2 to H9.
  if (value.empty() || *end != '\0' || n < 2 || n > 9)
    return Refuse(error, "--harmonics must be a whole number from 2 to 9, not " + value);
  o.harmonics = int(n);
  return Took::Yes;
}

// The options a measurement limits itself to, with the message for any other.
bool OutsideTheCommand(const std::string& a, const LabOptions& o, std::string& error) {
  // Every measurement takes --format, and FormatOption checks its value, so it is let through
  // before the lists below.
  if (a == "--format") return false;
  // Each branch fires only when the named measurement is given an option outside its list. A
  // measurement without a branch here, such as polar or response, gets false and leaves the
  // decision to CommandOption. A new option for a listed measurement has to be added to both the
  // condition and the message.
  if (o.command == "calibrate") {
    error = "unknown option " + a + " (calibrate takes only --format)";
  } else if (o.command == "qc" && a != "--units" && a != "--speed" && a != "--wiring" &&
             a != "--reference" && a != "--station" && a != "--serial") {
    error = "unknown option " + a +
            " (qc takes --units, --speed, --wiring, --reference, --station, --serial, --format)";
  } else if (o.command == "qc-stats") {
    error = "unknown option " + a + " (qc-stats takes only --format)";
  } else if (o.command == "qc-learn" && a != "--units" && a != "--k" && a != "--speed" &&
             a != "--wiring" && a != "--reference") {
    error =
        "unknown option " + a + " (qc-learn takes --units, --k, --speed, --wiring, --reference)";
  } else if (o.command == "rt60" && a != "--ir" && a != "--wav" && a != "--bands" &&
             a != "--method" && a != "--rate" && a != "--level") {
    error = "unknown option " + a +
            " (rt60 takes --ir, --wav, --bands, --method, --rate, --level, --format)";
  }
  // True means "refused". The answer is read from error, so a message left over from before would
  // refuse a good option.
  return !error.empty();
}

// One option with its value, after the measurement.
bool CommandOption(const std::string& a, const std::string& value, LabOptions& o,
                   std::string& error) {
  if (a == "--format") return FormatOption(value, o, error) == Took::Yes;
  // The room measurements go entirely to their own parser, so the groups below never see their
  // options, even where the names are the same.
  if (RoomCommand(o.command)) return RoomOption(o.command, a, value, o.room, error);
  // True from ParamsOption means only that the name was known; error tells whether the value was
  // good.
  if (o.command == "params" && ParamsOption(a, value, o, error)) return error.empty();
  // What params has not taken by now is unknown to it, except --settle, which SweepOption handles
  // below. For lc no valued option other than --format is left.
  if ((o.command == "params" && a != "--settle") || o.command == "lc") {
    error = "unknown option " + a + " for " + o.command;
    return false;
  }
  // The groups are asked in this order and the first answer other than NotMine is final. Where two
  // groups know the same name, they depend on testing o.command to leave it to the right one.
  for (Took (*group)(const std::string&, const std::string&, LabOptions&, std::string&) :
       {Rt60Option, SweepOption, GeneratorOption, SpectrumOption, FileOption, PolarOption,
        DistortionOption}) {
    const Took took = group(a, value, o, error);
    if (took != Took::NotMine) return took == Took::Yes;
  }
  error = "unknown option " + a;
  return false;
}

// Takes a bare word: the first one names the measurement, and a second is accepted only as the job
// file of a quality-control command.
bool TakeCommand(const std::string& a, LabOptions& o, std::string& error) {
  if (o.command.empty()) {
    // The command is set only on an exact match, so it is still empty after the loop when the word
    // is unknown. A new measurement must be added to this list and to the message.
    for (const char* known :
         {"impedance", "calibrate", "response", "spectrum", "params", "lc", "qc", "qc-stats",
          "qc-learn", "rta", "slm", "rt60", "polar", "distortion"})
      if (a == known) o.command = a;
    if (o.command.empty())
      error =
          "unknown measurement " + a +
          " (impedance, response, spectrum, calibrate, params, lc, qc, qc-stats, qc-learn, rta, "
          "slm, rt60, polar or distortion)";
  } else if (o.command.rfind("qc", 0) == 0 && o.jobFile.empty()) {
    // The prefix test above matches qc, qc-stats and qc-learn alike. In "qc JOB.STP" the second
    // word lands here; a third finds jobFile filled and is refused.
    o.jobFile = a;
  } else {
    error = "unexpected argument " + a;
  }
  return error.empty();
}

bool CheckCommandLine(const LabOptions& o, std::string& error) {
  if (o.command.empty())
    error = "no measurement given";
  else if (o.gateStartMs + 0.5f > o.gateEndMs)
    error = "--gate-start must lie at least 0.5 ms before --gate-end";
  else if (o.command == "lc" && !o.lcMode)
    error = "lc needs --inductance or --capacitance";
  else if (o.command == "params")
    return CheckParams(o, error);
  else if (o.command.rfind("qc", 0) == 0 && o.jobFile.empty())
    error = o.command + " needs a job file: varo-lab " + o.command + " FILE.STP";
  else if (o.startHz > o.stopHz)
    error = "--start lies above --stop";
  else if (o.command == "polar" && o.fromDeg > o.toDeg)
    error = "--from lies above --to";
  return error.empty();
}

}  // namespace

bool ParseLabOptions(const std::vector<std::string>& args, LabOptions& options,
                     std::string& error) {
  // A pass of its own, so that help is given even when an earlier argument is wrong. It returns
  // without filling or checking the rest, so the caller has to look at help and listAudio before
  // it uses command. If both are present, the first one wins.
  for (const std::string& a : args) {
    if (a == "--help" || a == "--list-audio") {
      (a == "--help" ? options.help : options.listAudio) = true;
      return true;
    }
  }
  // Counts by index because an option with a value advances i a second time, over the value.
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool option = a.rfind("--", 0) == 0;
    if (!option) {
      if (!TakeCommand(a, options, error)) return false;
      continue;
    }
    // --bench describes the machine and may stand before or after the measurement; other options
    // need to know the command first.
    if (a != "--bench" && options.command.empty()) {
      error = "unknown option " + a + " before the measurement";
      return false;
    }
    // Has to precede the flags below, or "qc --mls" would set a flag that qc does not take.
    if (a != "--bench" && OutsideTheCommand(a, options, error)) return false;
    // Flags without a value are handled before the next argument is fetched; otherwise they would
    // swallow it, or fail as the last argument.
    if (a == "--mls" || (a == "--imd" && options.command == "distortion")) {
      (a == "--mls" ? options.mls : options.imd) = true;
      continue;
    }
    if (options.command == "lc" && (a == "--inductance" || a == "--capacitance")) {
      // 0 counts as set here, since the field is an optional; CheckCommandLine refuses lc while it
      // is unset.
      options.lcMode = a == "--inductance" ? 0 : 1;
      continue;
    }
    if (i + 1 >= args.size()) {
      error = a + " needs a value";
      return false;
    }
    // Takes the next argument whatever it looks like, so "--level -6" works. In "--start --stop"
    // the second word becomes the value and is refused as a number.
    const std::string& value = args[++i];
    if (a == "--bench")
      options.bench = value;
    else if (!CommandOption(a, value, options, error))
      return false;
  }
  return CheckCommandLine(options, error);
}
