/*
 * Gives the response from the generator to input A for filter networks and for a loudspeaker heard
 * by a microphone, in two forms: a rational function of the scaled Laplace variable, and a complex
 * value worked out at one frequency. The two forms are written out separately from the same parts,
 * so a change to a circuit or a factor has to be made in both. For the loudspeaker, the rational
 * part holds at 1 m, and the taps add distance, delay and microphone sensitivity. The microphone's
 * measured curve enters only the value at one frequency.
 */
#include "bench/signal_paths.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <sstream>

namespace bench {

using Complex = std::complex<double>;

namespace {

constexpr double kPi = std::numbers::pi;

Rational Product(const Rational& a, const Rational& b) {
  return {a.num * b.num, a.den * b.den};
}

// s itself, in the scaled variable.
Rational Differentiator() {
  // Improper on its own (degree 1 over 0), so it has to be multiplied by something that falls with
  // frequency before it is split into partial fractions.
  return {{{0.0, kRationalScale}}, {{1.0}}};
}

// Loudspeaker and microphone share one height, so the floor's mirror source lies 2 x height below:
// at 1 m apart and 1 m up the path is sqrt(1 + 4) = 2.236 m.
double ImageDistance(const AcousticConfig& a) {
  return std::sqrt(a.distance * a.distance + 4.0 * a.height * a.height);
}

}  // namespace

Rational NetworkRational(const NetworkConfig& n) {
  using R = Rational;
  switch (n.kind) {
    case NetworkKind::Lowpass1:
      return n.gain * Divider(R::Capacitor(n.C), R::Resistor(n.R));
    case NetworkKind::Highpass1:
      return n.gain * Divider(R::Resistor(n.R), R::Capacitor(n.C));
    case NetworkKind::Lowpass2:
      return n.gain * Divider(Parallel(R::Capacitor(n.C), R::Resistor(n.R)), R::Inductor(n.L));
    case NetworkKind::Highpass2:
      return n.gain * Divider(Parallel(R::Inductor(n.L), R::Resistor(n.R)), R::Capacitor(n.C));
    case NetworkKind::Bandpass2:
      return n.gain * Divider(Parallel(R::Inductor(n.L), R::Capacitor(n.C)), R::Resistor(n.R));
    case NetworkKind::Crossover:
      if (n.tap == CrossoverTap::Woofer)
        return n.gain *
               Divider(Parallel(R::Capacitor(n.C1), R::Resistor(n.woofer)), R::Inductor(n.L1));
      return n.gain *
             Divider(Parallel(R::Inductor(n.L2), R::Resistor(n.tweeter)), R::Capacitor(n.C2));
    // No gain is applied here, because the curve behind this linear part works on the generator's
    // own volts.
    case NetworkKind::Polynomial:
    case NetworkKind::Clipper:
      break;
  }
  return R::Constant(1.0);
}

// hz must not be 0, where a capacitor's impedance 1 / (sC) is not finite.
Complex NetworkResponse(const NetworkConfig& n, double hz) {
  const Complex s(0, 2 * kPi * hz);
  auto par = [](Complex a, Complex b) { return a * b / (a + b); };
  Complex series, shunt;
  switch (n.kind) {
    case NetworkKind::Lowpass1:
      series = n.R, shunt = 1.0 / (s * n.C);
      break;
    case NetworkKind::Highpass1:
      series = 1.0 / (s * n.C), shunt = n.R;
      break;
    // With the default parts at 1 kHz, s^2 LC is -1 and cancels the 1 in 1 + sL/R + s^2 LC, which
    // leaves R / (sL) = 8 / 11.31j, a magnitude of 0.707.
    case NetworkKind::Lowpass2:
      series = s * n.L, shunt = par(1.0 / (s * n.C), n.R);
      break;
    case NetworkKind::Highpass2:
      series = 1.0 / (s * n.C), shunt = par(s * n.L, n.R);
      break;
    case NetworkKind::Bandpass2:
      series = n.R, shunt = par(s * n.L, 1.0 / (s * n.C));
      break;
    case NetworkKind::Crossover:
      if (n.tap == CrossoverTap::Woofer)
        series = s * n.L1, shunt = par(1.0 / (s * n.C1), n.woofer);
      else
        series = 1.0 / (s * n.C2), shunt = par(s * n.L2, n.tweeter);
      break;
    case NetworkKind::Polynomial:
    case NetworkKind::Clipper:
      return 1.0;
  }
  return n.gain * shunt / (series + shunt);
}

Complex MicResponse::At(double f) const {
  if (hz.empty()) return 1.0;
  double level, phase;
  if (f <= hz.front()) {
    level = db.front(), phase = degrees.front();
  } else if (f >= hz.back()) {
    level = db.back(), phase = degrees.back();
  } else {
    // The end cases above keep i between 1 and size - 1, so both neighbours exist. Between rows at
    // 100 and 10000 Hz, 1000 Hz gives t = 0.5.
    size_t i = size_t(std::upper_bound(hz.begin(), hz.end(), f) - hz.begin());
    double t = std::log(f / hz[i - 1]) / std::log(hz[i] / hz[i - 1]);
    level = db[i - 1] + t * (db[i] - db[i - 1]);
    phase = degrees[i - 1] + t * (degrees[i] - degrees[i - 1]);
  }
  return std::polar(std::pow(10.0, level / 20.0), phase * kPi / 180.0);
}

MicResponse ReadMicResponse(const std::string& text, const std::string& source,
                            std::string& problem) {
  MicResponse r;
  r.source = source;
  problem.clear();
  std::istringstream in(text);
  std::string line;
  bool header = false;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    std::istringstream words(line);
    double v[3];
    int got = 0;
    std::string word;
    while (got < 3 && words >> word) {
      char* end = nullptr;
      double x = std::strtod(word.c_str(), &end);
      // A word must be a number to its last character: "12dB" ends the row's numbers.
      if (end == word.c_str() || *end != '\0') break;
      v[got++] = x;
    }
    if (got < 3) {
      // Titles and units before the numbers are what the program skips too; after them a row
      // that cannot be read ends the table.
      if (header && got > 0) break;
      // Blank lines and lines that open with a word are passed over even inside the table; only a
      // row with one or two leading numbers ends it.
      continue;
    }
    if (!header) {
      header = true;
      continue;
    }
    // The rising order is what the search and the logarithms in At rely on. On failure the rows
    // read so far are still returned, so the caller has to look at problem.
    if (v[0] <= 0 || (!r.hz.empty() && v[0] <= r.hz.back())) {
      problem = source + ":" + std::to_string(number) + ": frequencies must rise from above 0";
      return r;
    }
    r.hz.push_back(v[0]);
    r.db.push_back(v[1]);
    r.degrees.push_back(v[2]);
  }
  if (r.hz.empty()) problem = source + ": holds no rows of frequency, dB and degrees";
  return r;
}

Rational AcousticRational(const DeviceConfig& speaker, double amplifierGain) {
  // The current through the voice coil moves the cone: u = Bl i / Zm, and Bl i / Zm is
  // i Zmot / Bl with Zmot = Bl^2 / Zm the motional branch. So U / e = Sd Zmot / (Bl Z).
  const SpeakerElements e = DeriveSpeaker(speaker);
  const Rational motional = Parallel(
      Parallel(Rational::Resistor(e.Res), Rational::Inductor(e.Lces)), Rational::Capacitor(e.Cmes));
  const Rational coil = Series(Rational::Resistor(speaker.Re), Rational::Inductor(speaker.Le));
  const double k = amplifierGain * speaker.Sd * kAirDensity / (2 * kPi * std::sqrt(e.BlSquared));
  // The divider falls at least as fast as 1/s, so the product with s stays proper.
  return k * Product(Divider(motional, coil), Differentiator());
}

std::vector<hardware::ChannelTap> AcousticTaps(const AcousticConfig& a) {
  std::vector<hardware::ChannelTap> taps;
  const double volts = a.sensitivity * 1e-3;
  taps.push_back({a.distance / kSoundSpeed, volts / a.distance});
  // At height 0 the image would coincide with the source and double the direct sound.
  if (a.height > 0) {
    const double image = ImageDistance(a);
    taps.push_back({image / kSoundSpeed, volts / image});
  }
  return taps;
}

namespace {
Complex Acoustic(const DeviceConfig& speaker, double gain, const AcousticConfig& a, double hz,
                 bool withFloor) {
  const double w = 2 * kPi * hz;
  const Complex s(0, w);
  const SpeakerElements e = DeriveSpeaker(speaker);
  const Complex zm = 1.0 / (1.0 / e.Res + 1.0 / (s * e.Lces) + s * e.Cmes);
  const Complex z = speaker.Re + s * speaker.Le + zm;
  const Complex u = gain / z * zm / std::sqrt(e.BlSquared) * speaker.Sd;
  const Complex p1 = kAirDensity * s * u / (2 * kPi);
  Complex sum = std::polar(1.0 / a.distance, -w * a.distance / kSoundSpeed);
  if (withFloor && a.height > 0) {
    const double image = ImageDistance(a);
    sum += std::polar(1.0 / image, -w * image / kSoundSpeed);
  }
  return p1 * sum * (a.sensitivity * 1e-3) * a.response.At(hz);
}
}  // namespace

Complex AcousticResponse(const DeviceConfig& speaker, double gain, const AcousticConfig& a,
                         double hz) {
  return Acoustic(speaker, gain, a, hz, true);
}

Complex AcousticDirectResponse(const DeviceConfig& speaker, double gain, const AcousticConfig& a,
                               double hz) {
  return Acoustic(speaker, gain, a, hz, false);
}

}  // namespace bench
