/*
 * Turns settings text, a whole file or a line of words, into values in a BenchConfig, and hands
 * back the problems found as readable messages. The work rests on a table of keys, in which a
 * section and a name lead to a setter that checks the text and returns an empty string on success.
 * Both readers pass their keys to Reading::Set, which looks the name up, runs the setter and
 * remembers the device keys; Finish then judges the device as a whole, once its kind is settled.
 * Reading goes on after a problem, and good settings stay in the config even when others failed,
 * so the caller has to look at the returned list before using it.
 */
#include "bench/bench_config.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "bench/nonlinear_networks.h"

namespace bench {

namespace {

// std::tolower is undefined for negative values other than EOF, so each char passes through
// unsigned char first; otherwise a byte above 127 in a name could break it where char is signed.
std::string Lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The carriage return is in the list because bench files are opened in binary mode, so a line with
// a DOS ending still carries its '\r' here. Text of nothing but blanks has to return early: substr
// with npos as its start would throw.
std::string Trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return "";
  size_t b = s.find_last_not_of(" \t\r\n");
  return s.substr(a, b - a + 1);
}

// A piece of the input as a message quotes it: whole when short, else its start and its length,
// so that a value of megabytes does not flood the terminal.
constexpr size_t kQuotedLength = 60;
// The limit counts bytes of the text itself: 60 are shown whole, while 61 become the first 60 and
// three dots.
std::string Cut(const std::string& text) {
  return text.size() <= kQuotedLength ? text : text.substr(0, kQuotedLength) + "...";
}
// Adds the quotes and, for a shortened text, its full length, so a value of 5000 characters shows
// its first 60 and "(5000 characters)".
std::string Quoted(const std::string& text) {
  if (text.size() <= kQuotedLength) return "'" + text + "'";
  return "'" + Cut(text) + "' (" + std::to_string(text.size()) + " characters)";
}

// The three outcomes stay apart so that InRange can answer "x" with "is not a number" but 1e999
// with the range it should lie in.
enum class Parsed { Number, NotANumber, OutOfRange };
// A number beyond a double, or too small to be more than a denormal, is still a number: it is
// out of range.
Parsed ParseNumber(const std::string& text, double& out) {
  // Without this test an empty text would pass as 0: strtod would consume nothing, and its end
  // pointer would equal the end of the text.
  if (text.empty()) return Parsed::NotANumber;
  // strtod sets errno on failure but does not clear it on success, so an ERANGE left by an earlier
  // call would be taken for this one.
  errno = 0;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  // The whole text has to be consumed, so "8ohm" is refused although strtod reads the 8. NaN is
  // refused here because its comparisons are false, which would let it slip through tests of the
  // form x < 0 || x > 1.
  if (end != text.c_str() + text.size() || std::isnan(v)) return Parsed::NotANumber;
  out = v;
  // Both tests are needed: 1e999 sets ERANGE, whereas the word "inf" is valid input to strtod and
  // gives infinity without an error. `out` has been written by now even when the result is
  // OutOfRange, so callers must go by the result.
  return errno == ERANGE || std::isinf(v) ? Parsed::OutOfRange : Parsed::Number;
}
// For callers with one message for all failures: out of range counts as no number here, though
// `out` may still have been changed.
bool IsNumber(const std::string& text, double& out) {
  return ParseNumber(text, out) == Parsed::Number;
}

// Reads a whole number in the C notations and leaves `out` alone on failure. Base 0 also makes a
// leading zero octal: "010" gives 8, and "08" is refused because strtol stops before the 8. Values
// beyond long set errno and are refused.
bool ParseInteger(const std::string& text, long& out) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  long v = std::strtol(text.c_str(), &end, 0);  // 0x300 and 768 alike
  if (errno != 0 || end != text.c_str() + text.size()) return false;
  out = v;
  return true;
}

// The values a number key takes, ends included. A low end of 0 admits 0; above 0 it stands for
// "above zero" as well.
struct Range {
  // A low end below zero switches off both sign messages in InRange, leaving just the comparison
  // with the two ends.
  double low, high;
  const char* unit;  // "" for a plain ratio
};

// "1e6" rather than "1e+06".
std::string Short(double x) {
  // %g keeps six significant digits and turns to an exponent below 1e-4 or from 1e6 up, so the
  // exponent is not zero when there is one. That is why the search for its first digit below
  // always finds something: "+06" becomes "6", and "-09" becomes "9" with its minus sign put back.
  char text[32];
  std::snprintf(text, sizeof text, "%g", x);
  std::string s = text;
  const size_t e = s.find('e');
  if (e == std::string::npos) return s;
  std::string exponent = s.substr(e + 1);
  const bool negative = exponent[0] == '-';
  exponent = exponent.substr(exponent.find_first_not_of("+-0"));
  return s.substr(0, e + 1) + (negative ? "-" : "") + exponent;
}

// Checks a number against its range and writes `field` only on success; an empty result means it
// was taken. The sign is judged before the range because it makes the clearer message: with a
// range of 0.01 to 1e6 ohm, 0 "must be above zero", while 0.005 "is out of range: 0.01 to 1e6
// ohm". A number that strtod could not represent skips to the range message.
std::string InRange(const std::string& v, const Range& range, double& field) {
  double x = 0;
  const Parsed parsed = ParseNumber(v, x);
  if (parsed == Parsed::NotANumber) return Quoted(v) + " is not a number";
  if (parsed == Parsed::Number) {
    if (range.low > 0 && x <= 0) return Quoted(v) + " must be above zero";
    if (range.low == 0 && x < 0) return Quoted(v) + " must not be negative";
    if (x >= range.low && x <= range.high) {
      field = x;
      return "";
    }
  }
  return Quoted(v) + " is out of range: " + Short(range.low) + " to " + Short(range.high) +
         (*range.unit ? std::string(" ") + range.unit : "");
}

// A key whose value is a number in `range`, kept in `field` (a double or an optional one) of
// the config's `part`.
template <typename Part, typename Field>
BenchKey NumberKey(const char* section, const char* name, Range range, Part BenchConfig::*part,
                   Field Part::*field) {
  // The lambda outlives this call inside the table, so it captures by value; the range's unit is
  // copied as a pointer and must therefore point to a string that lives on, as the literals do.
  // Parsing goes to a local first, so a refused value leaves the field as it was, and an optional
  // field that was empty stays empty.
  return {section, name, [=](const std::string& v, BenchConfig& c) {
            double x = 0;
            std::string problem = InRange(v, range, x);
            if (problem.empty()) c.*part.*field = x;
            return problem;
          }};
}

// A coefficient of the loudspeaker's large-signal polynomials; it may be negative.
BenchKey LargeSignalKey(const char* name, Range range, double LargeSignalCoefficients::*field) {
  // Same pattern as NumberKey, but one member deeper, in the device's `nonlinear` part. The ranges
  // passed in start below zero, which is what lets negative values through InRange.
  return {"device", name, [=](const std::string& v, BenchConfig& c) {
            double x = 0;
            std::string problem = InRange(v, range, x);
            if (problem.empty()) c.device.nonlinear.*field = x;
            return problem;
          }};
}

// Vas and Mms replace each other: the one given last counts.
std::string ReplacingTheOther(const std::string& v, const Range& range, std::optional<double>& set,
                              std::optional<double>& replaced) {
  // The other value is dropped only after the new one has been accepted. Vas=0.05 followed by
  // Mms=0.02 leaves Mms alone set, but Vas=0.05 followed by Mms=abc keeps the Vas and reports the
  // problem.
  double x = 0;
  std::string problem = InRange(v, range, x);
  if (!problem.empty()) return problem;
  set = x;
  replaced.reset();
  return "";
}

// A number of the voice coil's model (voice_coil.h).
BenchKey CoilKey(const char* name, Range range, double VoiceCoil::*field) {
  // These numbers stand in a section of their own, [coil], although they are stored inside the
  // device; the model they belong to is chosen by the key "coil" of [device].
  return {"coil", name, [=](const std::string& v, BenchConfig& c) {
            double x = 0;
            std::string problem = InRange(v, range, x);
            if (problem.empty()) c.device.coil.*field = x;
            return problem;
          }};
}

// Sane ranges: wide enough for anything the board can measure, narrow enough that the bench's
// arithmetic, and the board's single-precision samples of it, stay finite.
constexpr Range kLoadOhms = {0.01, 1e6, "ohm"};
// The low ends above zero refuse 0 itself. Keys for which zero is a valid value, such as the
// device's R and Le, bring their own range with a low end of 0 instead of using these.
constexpr Range kHenry = {1e-9, 10, "H"};
constexpr Range kFarad = {1e-12, 1, "F"};
constexpr Range kGain = {0.001, 1000, ""};
constexpr Range kQuality = {0.01, 1000, ""};

// The first list is taken by value, so a caller's own table stays as it was when it is passed in
// and extended.
std::vector<BenchKey> Joined(std::vector<BenchKey> keys, const std::vector<BenchKey>& more) {
  keys.insert(keys.end(), more.begin(), more.end());
  return keys;
}

// The range is tested on the long before the value is narrowed; otherwise 0x10378 would wrap to
// 0x378 and be accepted. Decimal works too, 888 being the same address as 0x378.
std::string Port(const std::string& v, uint16_t& field) {
  long x;
  if (!ParseInteger(v, x) || x < 0 || x > 0xFFFF) return Quoted(v) + " is not a port address";
  field = uint16_t(x);
  return "";
}

// A value that is one of a few words, in any case; the problem lists them all.
template <typename T, size_t N>
std::string OneOf(const char* key, const std::string& v,
                  const std::pair<const char*, T> (&words)[N], T& field) {
  // Only the input is lowered, so the words in a table must be written in lower case or they can
  // never match. `field` is untouched when nothing matches.
  for (const auto& [word, value] : words)
    if (Lower(v) == word) {
      field = value;
      return "";
    }
  // The wording follows the size of the table: two words give "is not series or parallel", more
  // give "is not one of" and a list with commas.
  std::string list;
  for (size_t i = 0; i < N; ++i)
    list += (i == 0 ? "" : N == 2 ? " or " : ", ") + std::string(words[i].first);
  return std::string(key) + " " + Quoted(v) + " is not " + (N == 2 ? "" : "one of ") + list;
}

// A share of a batch's units, 0 to 1.
std::string Share(const char* key, const std::string& v, double& field) {
  // Both ends count, and the value is a fraction rather than a percentage: 0.05 is taken, 5 is
  // refused.
  double x;
  if (!IsNumber(v, x) || x < 0 || x > 1)
    return std::string(key) + " " + Quoted(v) + " is not 0 to 1";
  field = x;
  return "";
}

// A file named in a bench file is found beside it; words name files from where the tool runs.
std::string Resolve(const BenchConfig& c, const std::string& name) {
  // With a bench file in "rigs", the name "cone.zma" becomes "rigs/cone.zma". An empty directory
  // means that no bench file was loaded or that it lies in the working directory, and in both
  // cases the name is right as it stands.
  const std::filesystem::path path(name);
  if (path.is_absolute() || c.directory.empty()) return name;
  return (std::filesystem::path(c.directory) / path).string();
}

// What to say of a file a bench names, as `name`, that is no file to read (a directory opens as
// an empty one); "" when it is one.
std::string Unreadable(const std::string& path, const std::string& name) {
  // The error_code form of is_regular_file reports trouble as false instead of throwing. The
  // length is tested before the file system is asked, and the trial opening comes last because a
  // regular file may still refuse to be read.
  std::error_code error;
  if (path.size() <= PATH_MAX && std::filesystem::is_regular_file(path, error) &&
      std::ifstream(path, std::ios::binary))
    return "";
  return Cut(name) + ": cannot be read";
}

// "AMOUNT:FILE" of a second measurement: a curve with that mass on the cone or in that box.
std::string KeyedCurve(const std::string& v, BenchConfig& c, const char* form,
                       std::vector<MeasuredDriver::Keyed>& list) {
  // The first colon divides the value, so the file name may contain further colons. In
  // "10:cone10.zma" the amount is 10, kept in the unit that `form` names (grams or litres) without
  // conversion.
  const size_t colon = v.find(':');
  double amount = 0;
  if (colon == std::string::npos || !IsNumber(v.substr(0, colon), amount) || amount <= 0 ||
      colon + 1 == v.size())
    return Quoted(v) + " is not " + form;
  // Amounts are compared as numbers, so "10" and "10.0" are the same curve given twice. The test
  // comes before the file is read.
  for (const auto& k : list)
    if (k.amount == amount) return "a curve for " + Cut(v.substr(0, colon)) + " is given twice";
  const std::string path = Resolve(c, v.substr(colon + 1));
  std::string problem = Unreadable(path, path);
  if (!problem.empty()) return problem;
  auto curve = ReadZmaFile(path, problem);
  if (!curve) return problem;
  // The name is kept as the user wrote it, while the curve was read from the resolved path. The
  // entry is added only at the end, so a problem on the way leaves the list unchanged.
  list.push_back({amount, v.substr(colon + 1), curve});
  return "";
}

}  // namespace

// Builds the table on the first call and keeps it, so it does not depend on the order in which
// global objects are initialised. Setters may assume nothing about which keys came before them: a
// value that depends on another key has to be checked in CheckDevice, after the reading.
static const std::vector<BenchKey>& CoreKeys() {
  static const std::vector<BenchKey> own = {
      {"device", "kind",
       [](const std::string& v, BenchConfig& c) {
         static const std::pair<const char*, DeviceKind> kinds[] = {
             {"resistor", DeviceKind::Resistor},   {"inductor", DeviceKind::Inductor},
             {"capacitor", DeviceKind::Capacitor}, {"rlc", DeviceKind::Rlc},
             {"speaker", DeviceKind::Speaker},     {"measured", DeviceKind::Measured}};
         return OneOf("kind", v, kinds, c.device.kind);
       }},
      {"device", "topology",
       [](const std::string& v, BenchConfig& c) {
         static const std::pair<const char*, RlcTopology> topologies[] = {
             {"series", RlcTopology::Series}, {"parallel", RlcTopology::Parallel}};
         return OneOf("topology", v, topologies, c.device.topology);
       }},
      NumberKey("device", "R", {0, 1e6, "ohm"}, &BenchConfig::device, &DeviceConfig::R),
      NumberKey("device", "L", kHenry, &BenchConfig::device, &DeviceConfig::L),
      NumberKey("device", "C", kFarad, &BenchConfig::device, &DeviceConfig::C),
      NumberKey("device", "Re", {0.01, 1000, "ohm"}, &BenchConfig::device, &DeviceConfig::Re),
      NumberKey("device", "Le", {0, 1, "H"}, &BenchConfig::device, &DeviceConfig::Le),
      NumberKey("device", "Fs", {1, 20000, "Hz"}, &BenchConfig::device, &DeviceConfig::Fs),
      NumberKey("device", "Qms", kQuality, &BenchConfig::device, &DeviceConfig::Qms),
      NumberKey("device", "Qes", kQuality, &BenchConfig::device, &DeviceConfig::Qes),
      NumberKey("device", "Sd", {1e-5, 10, "m^2"}, &BenchConfig::device, &DeviceConfig::Sd),
      {"device", "Vas",
       [](const std::string& v, BenchConfig& c) {
         // The two setters pass the same pair of fields in opposite order, which is what makes
         // either key cancel the other.
         return ReplacingTheOther(v, {1e-6, 100, "m^3"}, c.device.Vas, c.device.Mms);
       }},
      {"device", "Mms",
       [](const std::string& v, BenchConfig& c) {
         return ReplacingTheOther(v, {1e-6, 100, "kg"}, c.device.Mms, c.device.Vas);
       }},
      {"device", "coil",
       [](const std::string& v, BenchConfig& c) {
         static const std::pair<const char*, CoilModel> models[] = {
             {"plain", CoilModel::Plain},
             {"lossy", CoilModel::Lossy},
             {"semi", CoilModel::Semi},
             {"eddy", CoilModel::Eddy},
             {"two-branch", CoilModel::TwoBranch}};
         return OneOf("coil", v, models, c.device.coil.model);
       }},
      CoilKey("L2", kHenry, &VoiceCoil::L2),
      CoilKey("R2", kLoadOhms, &VoiceCoil::R2),
      CoilKey("L3", kHenry, &VoiceCoil::L3),
      CoilKey("R3", kLoadOhms, &VoiceCoil::R3),
      CoilKey("K", {0, 100, "ohm s^n"}, &VoiceCoil::K),
      CoilKey("n", {0.05, 0.95, ""}, &VoiceCoil::n),
      CoilKey("Kr", {0, 100, "ohm s^Xr"}, &VoiceCoil::Kr),
      CoilKey("Xr", {0.05, 1.5, ""}, &VoiceCoil::Xr),
      CoilKey("Ki", {0, 100, "ohm s^Xi"}, &VoiceCoil::Ki),
      CoilKey("Xi", {0.05, 1.5, ""}, &VoiceCoil::Xi),
      NumberKey("device", "creep", {0, 0.5, "per decade"}, &BenchConfig::device,
                &DeviceConfig::creep),
      NumberKey("device", "mass", {0, 100, "kg"}, &BenchConfig::device, &DeviceConfig::addedMass),
      NumberKey("device", "box", {0, 100, "m^3"}, &BenchConfig::device, &DeviceConfig::boxVolume),
      {"device", "file",
       [](const std::string& v, BenchConfig& c) -> std::string {
         // File name and curve are stored together and only after the curve has been read, so a
         // bad file leaves an earlier measurement in place.
         const std::string path = Resolve(c, v);
         std::string problem = Unreadable(path, path);
         if (!problem.empty()) return problem;
         auto curve = ReadZmaFile(path, problem);
         if (!curve) return problem;
         c.device.measured.file = v;
         c.device.measured.freeAir = curve;
         return "";
       }},
      {"device", "mass_curve",
       [](const std::string& v, BenchConfig& c) {
         return KeyedCurve(v, c, "GRAMS:FILE", c.device.measured.masses);
       }},
      {"device", "box_curve",
       [](const std::string& v, BenchConfig& c) {
         return KeyedCurve(v, c, "LITRES:FILE", c.device.measured.boxes);
       }},
      {"wiring", "mode",
       [](const std::string& v, BenchConfig& c) {
         static const std::pair<const char*, WiringMode> modes[] = {
             {"internal", WiringMode::Internal},
             {"constant-current", WiringMode::ConstantCurrent},
             {"constant-voltage", WiringMode::ConstantVoltage},
             {"loopback", WiringMode::Loopback},
             {"network", WiringMode::Network},
             {"acoustic", WiringMode::Acoustic},
             {"field", WiringMode::Field},

             {"room", WiringMode::Room}};
         return OneOf("mode", v, modes, c.wiring.mode);
       }},
      NumberKey("wiring", "reference", {0.001, 1e6, "ohm"}, &BenchConfig::wiring,
                &WiringConfig::reference),
      NumberKey("wiring", "amplifier_gain", kGain, &BenchConfig::wiring,
                &WiringConfig::amplifierGain),
      {"network", "type",
       [](const std::string& v, BenchConfig& c) {
         static const std::pair<const char*, NetworkKind> kinds[] = {
             {"lowpass1", NetworkKind::Lowpass1},     {"highpass1", NetworkKind::Highpass1},
             {"lowpass2", NetworkKind::Lowpass2},     {"highpass2", NetworkKind::Highpass2},
             {"bandpass2", NetworkKind::Bandpass2},   {"crossover", NetworkKind::Crossover},
             {"polynomial", NetworkKind::Polynomial}, {"clipper", NetworkKind::Clipper}};
         return OneOf("type", v, kinds, c.network.kind);
       }},
      NumberKey("network", "resistance", kLoadOhms, &BenchConfig::network, &NetworkConfig::R),
      NumberKey("network", "inductance", kHenry, &BenchConfig::network, &NetworkConfig::L),
      NumberKey("network", "capacitance", kFarad, &BenchConfig::network, &NetworkConfig::C),
      NumberKey("network", "L1", kHenry, &BenchConfig::network, &NetworkConfig::L1),
      NumberKey("network", "C1", kFarad, &BenchConfig::network, &NetworkConfig::C1),
      NumberKey("network", "C2", kFarad, &BenchConfig::network, &NetworkConfig::C2),
      NumberKey("network", "L2", kHenry, &BenchConfig::network, &NetworkConfig::L2),
      NumberKey("network", "woofer", kLoadOhms, &BenchConfig::network, &NetworkConfig::woofer),
      NumberKey("network", "tweeter", kLoadOhms, &BenchConfig::network, &NetworkConfig::tweeter),
      {"network", "tap",
       [](const std::string& v, BenchConfig& c) {
         static const std::pair<const char*, CrossoverTap> taps[] = {
             {"woofer", CrossoverTap::Woofer}, {"tweeter", CrossoverTap::Tweeter}};
         return OneOf("tap", v, taps, c.network.tap);
       }},
      NumberKey("network", "gain", kGain, &BenchConfig::network, &NetworkConfig::gain),
      {"network", "coefficients",
       [](const std::string& v, BenchConfig& c) {
         return ParseCoefficients(v, c.network.coefficients);
       }},
      NumberKey("network", "rail", {1e-6, 1000, "V"}, &BenchConfig::network, &NetworkConfig::rail),
      NumberKey("network", "softness", {0, 1, ""}, &BenchConfig::network, &NetworkConfig::softness),
      NumberKey("acoustic", "distance", {0.01, 100, "m"}, &BenchConfig::acoustic,
                &AcousticConfig::distance),
      NumberKey("acoustic", "height", {0, 100, "m"}, &BenchConfig::acoustic,
                &AcousticConfig::height),
      NumberKey("acoustic", "sensitivity", {0.001, 10000, "mV/Pa"}, &BenchConfig::acoustic,
                &AcousticConfig::sensitivity),
      {"acoustic", "directivity",
       [](const std::string& v, BenchConfig& c) {
         static const std::pair<const char*, Directivity> ways[] = {
             {"omni", Directivity::Omni}, {"piston", Directivity::Piston}};
         return OneOf("directivity", v, ways, c.acoustic.directivity);
       }},
      NumberKey("acoustic", "radius", {0.001, 1, "m"}, &BenchConfig::acoustic,
                &AcousticConfig::radius),
      {"acoustic", "response",
       [](const std::string& v, BenchConfig& c) -> std::string {
         // The message names the file as written here, while the test and the reading use the
         // resolved path. ReadMicResponse reports through `problem`, which is empty at that point,
         // so the result is kept only if it is still empty afterwards.
         std::string problem = Unreadable(Resolve(c, v), v);
         if (!problem.empty()) return problem;
         std::ifstream file(Resolve(c, v), std::ios::binary);
         std::stringstream text;
         text << file.rdbuf();
         MicResponse r = ReadMicResponse(text.str(), v, problem);
         if (!problem.empty()) return problem;
         c.acoustic.responseFile = v;
         c.acoustic.response = std::move(r);
         return "";
       }},
      {"board", "base",
       [](const std::string& v, BenchConfig& c) -> std::string {
         // Base 0 in the config stands for "none", which has to be written as the word: the number
         // 0 is refused like any address other than 0x300 and 0x310. Their decimal forms 768 and
         // 784 are accepted.
         long x;
         if (Lower(v) == "none")
           c.machine.board.base = 0;
         else if (ParseInteger(v, x) && (x == 0x300 || x == 0x310))
           c.machine.board.base = uint16_t(x);
         else
           return "base " + Quoted(v) + " is not 0x300, 0x310 or none";
         return "";
       }},
      {"board", "ideal",
       [](const std::string& v, BenchConfig& c) {
         static const std::pair<const char*, bool> answers[] = {{"yes", true}, {"no", false}};
         return OneOf("ideal", v, answers, c.machine.board.ideal);
       }},
      {"board", "seed",
       [](const std::string& v, BenchConfig& c) -> std::string {
         // The limit is checked while the value is still a long, so 4294967296 is refused instead
         // of wrapping to seed 0.
         long x;
         if (!ParseInteger(v, x) || x < 0 || x > 0xFFFFFFFFl)
           return "seed " + Quoted(v) + " is not a whole number";
         c.machine.board.seed = uint32_t(x);
         return "";
       }},
      {"board", "identity",
       [](const std::string& v, BenchConfig& c) -> std::string {
         long x;
         if (!ParseInteger(v, x) || x < 0 || x > 255)
           return "identity " + Quoted(v) + " is not a byte";
         c.machine.board.identity = uint8_t(x);
         return "";
       }},
      {"board", "analog",
       [](const std::string& v, BenchConfig& c) {
         static const std::pair<const char*, bool> sides[] = {{"bench", false}, {"audio", true}};
         return OneOf("analog", v, sides, c.machine.audioAnalog);
       }},
      {"board", "device",
       [](const std::string& v, BenchConfig& c) -> std::string {
         // Only an empty name is refused here; whether such an audio device exists is not looked
         // up at this point.
         if (v.empty()) return "device needs the name of an audio device (see --list-audio)";
         c.machine.audioDevice = v;
         return "";
       }},
      {"batch", "batch",
       [](const std::string& v,
          BenchConfig& c) -> std::
                              string {
                                // Zero is allowed and means that there is no batch: CheckDevice
                                // asks for a loudspeaker only when the count is above zero.
                                long x;
                                if (!ParseInteger(v, x) || x < 0 || x > 100000)
                                  return "batch " + Quoted(v) + " is not a number of units";
                                c.batch.units = int(x);
                                return "";
                              }},
      {"batch", "spread",
       [](const std::string& v, BenchConfig& c) -> std::
                                                    string {
                                                      // The spread is a percentage, unlike the shares
                                                      // below, and the upper end is excluded: 49.9 is
                                                      // taken, 50 is not.
                                                      double x;
                                                      if (!IsNumber(v, x) || x < 0 || x >= 50)
                                                        return "spread " + Quoted(v) +
                                                               " is not 0 to 50 %";
                                                      c.batch.spread = x;
                                                      return "";
                                                    }},
      {"batch", "seed",
       [](const std::string& v, BenchConfig& c) -> std::string {
         long x;
         if (!ParseInteger(v, x) || x < 0 || x > 0xFFFFFFFFl)
           return "seed " + Quoted(v) + " is not a whole number";
         c.batch.seed = uint32_t(x);
         return "";
       }},
      {"batch", "rubbing",
       [](const std::string& v, BenchConfig& c) { return Share("rubbing", v, c.batch.rubbing); }},
      {"batch", "reversed",
       [](const std::string& v, BenchConfig& c) { return Share("reversed", v, c.batch.reversed); }},
      {"batch", "rub_rail",
       [](const std::string& v, BenchConfig& c) -> std::string {
         // Zero is excluded at the low end, while 10 V itself is allowed.
         double x;
         if (!IsNumber(v, x) || x <= 0 || x > 10)
           return "rub_rail " + Quoted(v) + " is not above 0 and up to 10 V";
         c.batch.rubRail = x;
         return "";
       }},
      {"switchbox", "model",
       [](const std::string& v,
          BenchConfig& c) -> std::
                              string {
                                // Model 0 in the config stands for no switch box and is reached
                                // only through the word "none", since the number 0 fails the test
                                // for 1 to 3.
                                long x;
                                if (Lower(v) == "none")
                                  c.switchBox.model = 0;
                                else if (ParseInteger(v, x) && x >= 1 && x <= 3)
                                  c.switchBox.model = int(x);
                                else
                                  return "model " + Quoted(v) + " is not 1, 2, 3 or none";
                                return "";
                              }},
      {"switchbox", "port",
       [](const std::string& v, BenchConfig& c) -> std::
                                                    string {
                                                      long x;
                                                      if (!ParseInteger(v, x) || (x != 1 && x != 2))
                                                        return "port " + Quoted(v) +
                                                               " is not 1 or 2";
                                                      c.switchBox.port = int(x);
                                                      return "";
                                                    }},
      {"pc", "lpt1",
       [](const std::string& v, BenchConfig& c) { return Port(v, c.machine.parallelPorts[0]); }},
      {"pc", "lpt2",
       [](const std::string& v, BenchConfig& c) { return Port(v, c.machine.parallelPorts[1]); }},
      {"pc", "lpt3",
       [](const std::string& v, BenchConfig& c) { return Port(v, c.machine.parallelPorts[2]); }},
      // The loudspeaker beyond small signal.
      LargeSignalKey("Bl1", {-1e9, 1e9, "T m/m"}, &LargeSignalCoefficients::Bl1),
      LargeSignalKey("Bl2", {-1e12, 1e12, "T m/m^2"}, &LargeSignalCoefficients::Bl2),
      LargeSignalKey("Kms1", {-1e12, 1e12, "N/m^2"}, &LargeSignalCoefficients::Kms1),
      LargeSignalKey("Kms2", {-1e15, 1e15, "N/m^3"}, &LargeSignalCoefficients::Kms2),
      LargeSignalKey("Le1", {-1e3, 1e3, "H/m"}, &LargeSignalCoefficients::Le1),
      LargeSignalKey("Le2", {-1e6, 1e6, "H/m^2"}, &LargeSignalCoefficients::Le2),
      {"device", "time_domain",
       [](const std::string& v, BenchConfig& c) {
         static const std::pair<const char*, bool> answers[] = {{"yes", true}, {"no", false}};
         return OneOf("time_domain", v, answers, c.device.nonlinear.timeDomain);
       }},
  };
  // Two statics are needed because Joined works on a copy of the first; the reference returned is
  // to the second, which holds both lists.
  static const std::vector<BenchKey> keys = Joined(own, FieldKeys());
  return keys;
}

// The room's keys (bench/room.h), kept out of the table above, which others grow too. The room
// takes the microphone's distance from [acoustic], so that "distance=" stays one key.
static std::vector<BenchKey> RoomKeys() {
  // Returns a fresh list each time, so BenchKeys is free to move its entries out.
  return {
      {"room", "t60", [](const std::string& v, BenchConfig& c) { return ParseRoomT60(v, c.room); }},
      NumberKey("room", "noise", {-50, 130, "dB SPL"}, &BenchConfig::room, &RoomConfig::noise),
      NumberKey("room", "volume", {1, 1e6, "m^3"}, &BenchConfig::room, &RoomConfig::volume),
      {"room", "seed",
       [](const std::string& v, BenchConfig& c) -> std::string {
         long x;
         if (!ParseInteger(v, x) || x < 0 || x > 0xFFFFFFFFl)
           return "seed " + Quoted(v) + " is not a whole number";
         c.room.seed = uint32_t(x);
         return "";
       }},
  };
}

const std::vector<BenchKey>& BenchKeys() {
  static const std::vector<BenchKey> keys = [] {
    // This copy is deliberate in effect: CoreKeys returns a reference to its own static table,
    // which must not grow when the room's keys are appended. The list from RoomKeys is a temporary
    // that the loop keeps alive until it ends, so moving from its elements is fine.
    std::vector<BenchKey> all = CoreKeys();
    for (BenchKey& k : RoomKeys()) all.push_back(std::move(k));
    return all;
  }();
  return keys;
}

namespace {

// The keys a name stands for: those of its section, or with `anySection` those of every section.
std::vector<const BenchKey*> FindKeys(const std::vector<BenchKey>& keys, const std::string& section,
                                      const std::string& name, bool anySection) {
  // The result points into `keys`, so that vector must stay alive and unchanged while the pointers
  // are in use.
  std::vector<const BenchKey*> found;
  for (const BenchKey& k : keys) {
    // With a section given, only that section's keys are considered; without one, keys marked
    // `qualified` are passed over, so a bare name never reaches them. The table's section names
    // are compared as they stand and must be in lower case.
    if (anySection ? k.qualified : Lower(section) != k.section) continue;
    // Both sides are lowered because the table's names mix cases, as in "Re" and "rub_rail". Two
    // keys of one section that differ only in case would therefore both be found, and neither
    // could be set.
    if (Lower(name) == Lower(k.name)) found.push_back(&k);
  }
  return found;
}

// A name that more than one key answers to sets none of them. Across sections the writer says
// which was meant by naming the section; twice in one section the table itself is at fault.
std::string Ambiguous(const std::string& name, const std::vector<const BenchKey*>& keys) {
  // Gathers the distinct sections in table order. If "seed" were found in board, batch and room,
  // the message would read "stands in [board], [batch] and [room]: write board.seed, batch.seed or
  // room.seed".
  std::vector<std::string> sections;
  for (const BenchKey* k : keys)
    if (std::find(sections.begin(), sections.end(), k->section) == sections.end())
      sections.push_back(k->section);
  if (sections.size() == 1)
    return "key '" + name + "' has more than one meaning in [" + sections[0] + "]";
  std::string in, write;
  for (size_t i = 0; i < sections.size(); ++i) {
    const char* glue = i == 0 ? "" : i + 1 == sections.size() ? " and " : ", ";
    const char* orGlue = i == 0 ? "" : i + 1 == sections.size() ? " or " : ", ";
    in += glue + ("[" + sections[i] + "]");
    write += orGlue + sections[i] + "." + name;
  }
  return "key '" + name + "' stands in " + in + ": write " + write;
}

// A section is known when a key stands in it.
bool KnownSection(const std::vector<BenchKey>& keys, const std::string& section) {
  // The comparison is exact, so the caller has to pass the section already lowered.
  return std::any_of(keys.begin(), keys.end(),
                     [&](const BenchKey& k) { return section == k.section; });
}

// Which device keys make sense for which kind; the others would be ignored, so they are errors.
bool KeyFitsKind(const std::string& name, DeviceKind kind) {
  // The loudspeaker's rule is a list of exclusions, the other kinds have lists of what they
  // accept. A new [device] key is thus accepted for a loudspeaker and refused for everything else
  // until it is named here; one that does not suit a loudspeaker has to be added to its
  // exclusions.
  std::string n = Lower(name);
  if (n == "kind") return true;
  switch (kind) {
    case DeviceKind::Resistor:
      return n == "r";
    case DeviceKind::Inductor:
      return n == "r" || n == "l";
    case DeviceKind::Capacitor:
      return n == "r" || n == "c";
    case DeviceKind::Rlc:
      return n == "r" || n == "l" || n == "c" || n == "topology";
    case DeviceKind::Speaker:
      return n != "r" && n != "l" && n != "c" && n != "topology" && n != "file" &&
             n != "mass_curve" && n != "box_curve";
    case DeviceKind::Measured:
      return n == "file" || n == "mass_curve" || n == "box_curve";
  }
  return false;
}

// A device key as the user wrote it, with its place in the input, so that a complaint made at the
// end can still point to where it stood.
struct Seen {
  std::string where;
  std::string name;
};

// Runs after the last key, because "kind" may come later than the keys that depend on it. The
// per-key test covers only the keys of this reading, while the tests below it look at the config
// as it now is, including what was set before the reading began.
void CheckDevice(const BenchConfig& config, const std::vector<Seen>& deviceKeys,
                 const std::string& whereAll, std::vector<std::string>& problems) {
  for (const Seen& s : deviceKeys)
    if (!KeyFitsKind(s.name, config.device.kind))
      problems.push_back(s.where + ": key '" + s.name + "' does not apply to this kind of device");
  const DeviceConfig& d = config.device;
  // R, L and C are optional, and what is tested here is whether they were given, not their value:
  // an R of 0 counts as present.
  if (d.kind == DeviceKind::Rlc && !d.R && !d.L && !d.C)
    problems.push_back(whereAll + ": an rlc device needs at least one of R, L, C");
  // Zero ohms across a parallel circuit would short out the other parts. The value is read only
  // after the test that R was given.
  if (d.kind == DeviceKind::Rlc && d.topology == RlcTopology::Parallel && d.R && *d.R == 0)
    problems.push_back(whereAll + ": a parallel rlc cannot have R = 0");
  if ((config.wiring.mode == WiringMode::Acoustic || config.wiring.mode == WiringMode::Room) &&
      d.kind != DeviceKind::Speaker)
    problems.push_back(whereAll + ": the acoustic path needs a loudspeaker: kind = speaker");
  if (d.kind == DeviceKind::Measured && !d.measured.freeAir)
    problems.push_back(whereAll + ": a measured device needs its free-air curve: file = NAME.zma");
  if (config.batch.units > 0 && d.kind != DeviceKind::Speaker)
    problems.push_back(whereAll + ": a batch is made of loudspeakers: kind = speaker");
}

// One reading of settings, a file's or a line of words: what it found wrong so far, and the
// device keys it set, for the check of the device as a whole at the end.
struct Reading {
  // Keys and config are held by reference, so a Reading must not outlive either, and each
  // successful Set changes the caller's config at once.
  const std::vector<BenchKey>& keys;
  BenchConfig& config;
  std::vector<std::string> problems;
  std::vector<Seen> deviceKeys;

  // Sets the key `name` stands for (in `section`, or with anySection in any), or says at
  // `where` why not; `unknown` is what to say when no key answers to it.
  void Set(const std::string& section, const std::string& name, bool anySection,
           const std::string& value, const std::string& where, const std::string& unknown) {
    std::vector<const BenchKey*> found = FindKeys(keys, section, name, anySection);
    if (found.empty()) {
      problems.push_back(where + ": " + unknown);
      return;
    }
    if (found.size() > 1) {
      problems.push_back(where + ": " + Ambiguous(name, found));
      return;
    }
    // By now exactly one key has answered, so an unknown or ambiguous name never changes the
    // config.
    std::string error = found.front()->set(value, config);
    if (!error.empty()) problems.push_back(where + ": " + name + ": " + error);
    // The key is noted even if its value was refused, so one pass reports both the bad value and a
    // key that does not fit the kind. The section is taken from the key found, because a bare word
    // such as "Re=6" arrives without one.
    if (std::string(found.front()->section) == "device") deviceKeys.push_back({where, name});
  }

  // To be called once, at the end: CheckDevice appends to `problems`, so a second call would
  // repeat its messages.
  std::vector<std::string> Finish(const std::string& whereAll) {
    CheckDevice(config, deviceKeys, whereAll, problems);
    return problems;
  }
};

}  // namespace

std::vector<std::string> ParseBenchFile(const std::string& text, const std::string& fileName,
                                        BenchConfig& config, const std::vector<BenchKey>& keys) {
  Reading reading{keys, config, {}, {}};
  std::vector<std::string>& problems = reading.problems;
  std::istringstream in(text);
  std::string line, section;
  int number = 0;
  while (std::getline(in, line)) {
    // Counted before blank and comment lines are skipped, so the number in a message is the line's
    // place in the file.
    ++number;
    std::string where = fileName + ":" + std::to_string(number);
    // A ';' or '#' starts a comment wherever it stands, even inside a value, so neither character
    // can be part of a file name given here.
    size_t comment = line.find_first_of(";#");
    std::string body = Trim(comment == std::string::npos ? line : line.substr(0, comment));
    if (body.empty()) continue;
    if (body.front() == '[') {
      // This also catches a lone '[', whose last character is its first, so the body has at least
      // two characters when the brackets are cut off and size() - 2 cannot wrap.
      if (body.back() != ']') {
        problems.push_back(where + ": section header " + Quoted(body) + " has no closing ']'");
        continue;
      }
      section = Lower(Trim(body.substr(1, body.size() - 2)));
      // An unknown section still becomes the current one, so the keys below it are reported as
      // unknown too instead of landing in the section before.
      if (!KnownSection(keys, section))
        problems.push_back(where + ": unknown section [" + Cut(section) + "]");
      continue;
    }
    size_t eq = body.find('=');
    if (eq == std::string::npos) {
      problems.push_back(where + ": expected 'key = value', found " + Quoted(body));
      continue;
    }
    // The first '=' divides the line, so a value may contain more of them. An empty value is
    // passed on for the setter to judge.
    std::string name = Trim(body.substr(0, eq)), value = Trim(body.substr(eq + 1));
    reading.Set(section, name, false, value, where,
                "unknown key " + Quoted(name) +
                    (section.empty() ? " outside any section" : " in [" + Cut(section) + "]"));
  }
  return reading.Finish(fileName);
}

// Reads settings given as words. Blanks divide the words, so a value cannot contain any, and
// messages count words where those of a file count lines.
std::vector<std::string> ParseBenchWords(const std::string& words, BenchConfig& config,
                                         const std::string& source,
                                         const std::vector<BenchKey>& keys) {
  Reading reading{keys, config, {}, {}};
  std::istringstream in(words);
  std::string word;
  int number = 0;
  while (in >> word) {
    ++number;
    std::string where = source + ", word " + std::to_string(number);
    size_t eq = word.find('=');
    if (eq == std::string::npos || eq == 0) {
      reading.problems.push_back(where + ": expected key=value, found " + Quoted(word));
      continue;
    }
    std::string name = word.substr(0, eq), value = word.substr(eq + 1);
    std::string section;
    // The dot is sought only in the part before '=', so the one in "R=8.2" or "file=cone.zma" does
    // no harm. "device.Re=6.2" gives section "device", name "Re" and value "6.2".
    size_t dot = name.find('.');
    if (dot != std::string::npos) {
      section = name.substr(0, dot);
      name = name.substr(dot + 1);
    }
    // A name without a section is looked up in all sections and is accepted only if a single key
    // answers to it.
    reading.Set(section, name, section.empty(), value, where,
                "unknown key " + Quoted(word.substr(0, eq)));
  }
  return reading.Finish(source);
}

// Nothing in the config changes when the file cannot be read.
std::vector<std::string> LoadBenchFile(const std::string& path, BenchConfig& config) {
  const std::string problem = Unreadable(path, path);
  if (!problem.empty()) return {problem};
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  // Must be set before parsing, since the setters resolve file names against this directory while
  // the text is being read.
  config.directory = std::filesystem::path(path).parent_path().string();
  return ParseBenchFile(text.str(), path, config);
}

std::vector<std::string> ApplyBenchOption(const std::string& fileOrWords, BenchConfig& config) {
  // A file that opens wins over the reading as words, so a file whose name contains '=' can still
  // be loaded. A directory may open as well; LoadBenchFile then refuses it.
  if (std::ifstream(fileOrWords, std::ios::binary)) return LoadBenchFile(fileOrWords, config);
  if (fileOrWords.find('=') != std::string::npos)
    return ParseBenchWords(fileOrWords, config, "--bench");
  return {Cut(fileOrWords) + ": cannot be read"};
}

// A reference that is not above zero counts as not given, and the default then follows the wiring:
// one value for constant voltage, the other for every other mode. The "reference" key cannot
// produce such a value, as its range starts at 0.001 ohm.
double ReferenceOhms(const WiringConfig& wiring) {
  if (wiring.reference > 0.0) return wiring.reference;
  return wiring.mode == WiringMode::ConstantVoltage ? kConstantVoltageReference
                                                    : kConstantCurrentReference;
}

}  // namespace bench
