#include "measurements/rt60/rt60_analysis.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kLn10 = std::numbers::ln10;

// The nominal centres, base-10 series: thirds from 25 Hz to 20 kHz, the octaves every third one
// from 31.5 Hz.
constexpr double kNominalThirds[] = {
    25,  31.5, 40,   50,   63,   80,   100,  125,  160,  200,  250,  315,   400,   500,   630,
    800, 1000, 1250, 1600, 2000, 2500, 3150, 4000, 5000, 6300, 8000, 10000, 12500, 16000, 20000};
constexpr int kThirdOf1k = 16;  // index of 1000 Hz above

// How many bands per octave, and the thirds' index range each analysis takes.
struct BandSet {
  int perOctave;
  int first, last, step;  // indexes into kNominalThirds
};
constexpr BandSet kBandSets[] = {{1, 4, 25, 3}, {3, 3, 26, 1}};
const BandSet& SetOf(Rt60Bands bands) {
  return kBandSets[static_cast<int>(bands)];
}
constexpr double kOctaveRatio = 1.9952623149688795;  // 10^(3/10)

double Db(double energy) {
  return 10.0 * std::log10(std::max(energy, 1e-300));
}

// One section of the band-pass, transposed direct form II.
struct Biquad {
  double b0, b2, a1, a2;  // b1 = 0: a band-pass section s / (s^2 + ...) through the bilinear map
  double z1 = 0.0, z2 = 0.0;
  double Step(double x) {
    const double y = b0 * x + z1;
    z1 = -a1 * y + z2;
    z2 = b2 * x - a2 * y;
    return y;
  }
  std::complex<double> At(double omega) const {
    const std::complex<double> z1i = std::polar(1.0, -omega), z2i = z1i * z1i;
    return (b0 + b2 * z2i) / (1.0 + a1 * z1i + a2 * z2i);
  }
};

// A fourth-order Butterworth low-pass turned band-pass (eight poles) and mapped by the bilinear
// transform with its edges prewarped; gain 1 at the centre. Fourth order rather than the usual
// third: a loudspeaker's tilt puts much more energy below a high band than in it, and a third
// order's skirt lets that energy's longer decay into the band's late decay.
std::vector<Biquad> BandPass(double fs, double lowHz, double highHz) {
  const double k = 2.0 * fs;
  const double w1 = k * std::tan(kPi * lowHz / fs), w2 = k * std::tan(kPi * highHz / fs);
  const double w0 = std::sqrt(w1 * w2), bw = w2 - w1;
  std::vector<std::complex<double>> poles;
  for (double degrees : {112.5, 157.5}) {
    const std::complex<double> p = std::polar(1.0, degrees * kPi / 180.0) * (bw / 2.0);
    const std::complex<double> root = std::sqrt(p * p - w0 * w0);
    poles.push_back(p + root);
    poles.push_back(p - root);
  }
  std::vector<Biquad> sections;
  for (const std::complex<double>& q : poles) {
    const double a1 = -2.0 * q.real(), a0 = std::norm(q);
    const double d0 = k * k + a1 * k + a0;
    sections.push_back(
        {k / d0, -k / d0, (2.0 * a0 - 2.0 * k * k) / d0, (k * k - a1 * k + a0) / d0});
  }
  const double centre = 2.0 * std::atan(w0 / k);
  std::complex<double> gain = 1.0;
  for (const Biquad& s : sections) gain *= s.At(centre);
  sections[0].b0 /= std::abs(gain);
  sections[0].b2 /= std::abs(gain);
  return sections;
}

// The squared response averaged over blocks of `interval` samples, in dB.
std::vector<double> Smoothed(const std::vector<double>& energy, size_t interval) {
  std::vector<double> db;
  for (size_t i = 0; i + interval <= energy.size(); i += interval) {
    double sum = 0.0;
    for (size_t j = i; j < i + interval; ++j) sum += energy[j];
    db.push_back(Db(sum / double(interval)));
  }
  return db;
}

double MeanDb(const std::vector<double>& energy, size_t from) {
  from = std::min(from, energy.size() - 1);
  double sum = 0.0;
  for (size_t i = from; i < energy.size(); ++i) sum += energy[i];
  return Db(sum / double(energy.size() - from));
}

struct Line {
  double intercept = 0.0, slope = 0.0, r = 0.0;
  bool ok = false;
};
// Least squares through (x0 + i dx, y[i]) for i in [from, to).
template <typename Y>
Line Fit(const Y& y, size_t from, size_t to, double x0, double dx) {
  Line line;
  if (to < from + 2) return line;
  const double n = double(to - from);
  double sx = 0, sy = 0;
  for (size_t i = from; i < to; ++i) sx += x0 + double(i) * dx, sy += y[i];
  const double mx = sx / n, my = sy / n;
  double sxx = 0, syy = 0, sxy = 0;
  for (size_t i = from; i < to; ++i) {
    const double u = x0 + double(i) * dx - mx, v = y[i] - my;
    sxx += u * u, syy += v * v, sxy += u * v;
  }
  if (sxx <= 0) return line;
  line.slope = sxy / sxx;
  line.intercept = my - line.slope * mx;
  line.r = syy > 0 ? sxy / std::sqrt(sxx * syy) : -1.0;
  line.ok = true;
  return line;
}

// The first block at or after `from` whose level is at or below `db`, or the count.
size_t FirstAtOrBelow(const std::vector<double>& env, size_t from, double db) {
  for (size_t i = from; i < env.size(); ++i)
    if (env[i] <= db) return i;
  return env.size();
}

// The line through the averaged decay from `topAbove` dB above the noise (or its peak) down to
// 5 dB above it; x in samples at the blocks' centres.
Line LateDecay(const std::vector<double>& env, size_t interval, double noiseDb, double topAbove) {
  const size_t peak = size_t(std::max_element(env.begin(), env.end()) - env.begin());
  const size_t from = FirstAtOrBelow(env, peak, noiseDb + topAbove);
  const size_t to = FirstAtOrBelow(env, from, noiseDb + 5.0);
  return Fit(env, from, to, 0.5 * double(interval), double(interval));
}

}  // namespace

NoiseFloor LundebyFloor(const std::vector<double>& energy, double fs) {
  NoiseFloor floor;
  const size_t n = energy.size();
  floor.cross = n;
  size_t interval = std::max<size_t>(1, size_t(std::lround(0.01 * fs)));
  if (n < 20 * interval) return floor;
  std::vector<double> env = Smoothed(energy, interval);
  floor.peakDb = *std::max_element(env.begin(), env.end());
  floor.noiseDb = MeanDb(energy, n - n / 10);
  Line line = LateDecay(env, interval, floor.noiseDb, 1e9);
  if (!line.ok || line.slope >= 0) return floor;
  double cross = (floor.noiseDb - line.intercept) / line.slope;
  for (int pass = 0; pass < 5; ++pass) {
    // Five intervals per 10 dB of decay; the background from 10 dB of decay past the
    // crosspoint, or the last tenth at least.
    interval = std::clamp<size_t>(size_t(2.0 / -line.slope), 1, n / 20);
    env = Smoothed(energy, interval);
    const double from = std::clamp(cross + 10.0 / -line.slope, 0.0, double(n - n / 10));
    floor.noiseDb = MeanDb(energy, size_t(from));
    const Line late = LateDecay(env, interval, floor.noiseDb, 25.0);
    if (!late.ok || late.slope >= 0) break;
    line = late;
    const double next = (floor.noiseDb - line.intercept) / line.slope;
    const bool settled = std::fabs(next - cross) < double(interval);
    cross = next;
    if (settled) break;
  }
  floor.decays = true;
  floor.lateSlopeDb = line.slope;
  floor.cross = size_t(std::clamp(cross, 1.0, double(n)));
  return floor;
}

namespace {

// The Schroeder integral of a band's energy from the onset: S[i] for i below the crosspoint,
// with the late line's energy beyond the crosspoint added, and that line's part for later i.
struct Schroeder {
  std::vector<double> s;  // s[i], i < cross
  double tailEnergy = 0.0, lateSlopeDb = 0.0;
  double At(size_t i) const {
    if (i < s.size()) return s[i];
    return tailEnergy * std::pow(10.0, lateSlopeDb * double(i - s.size()) / 10.0);
  }
};

Schroeder Integrate(const std::vector<double>& energy, const NoiseFloor& floor) {
  Schroeder curve;
  const size_t cross = std::min(floor.cross, energy.size());
  if (floor.decays) {
    // The late line's level at the crosspoint is the background's; its energy from there on is
    // level x 10 / (|slope| ln 10) samples.
    curve.lateSlopeDb = floor.lateSlopeDb;
    curve.tailEnergy = std::pow(10.0, floor.noiseDb / 10.0) * 10.0 / (-floor.lateSlopeDb * kLn10);
  }
  curve.s.resize(cross);
  double sum = curve.tailEnergy;
  for (size_t i = cross; i-- > 0;) {
    sum += energy[i];
    curve.s[i] = sum;
  }
  return curve;
}

// The line through the decay curve from topDb to bottomDb (re its start), as a time for 60 dB.
DecayFit FitDecay(const std::vector<double>& curveDb, double fs, double topDb, double bottomDb,
                  bool allowed) {
  DecayFit fit;
  if (!allowed) return fit;
  size_t from = 0;
  while (from < curveDb.size() && curveDb[from] > topDb) ++from;
  size_t to = from;
  while (to < curveDb.size() && curveDb[to] > bottomDb) ++to;
  if (to >= curveDb.size()) return fit;  // the curve does not reach the bottom of the fit
  const Line line = Fit(curveDb, from, to + 1, 0.0, 1.0 / fs);
  if (!line.ok || line.slope >= 0) return fit;
  fit.valid = true;
  fit.seconds = -60.0 / line.slope;
  fit.r = line.r;
  fit.interceptDb = line.intercept;
  fit.slopeDbPerSec = line.slope;
  return fit;
}

void EnergyRatios(const Schroeder& curve, const std::vector<double>& energy,
                  const NoiseFloor& floor, double fs, Rt60Band& band) {
  const double total = curve.At(0);
  auto early = [&](double ms) { return total - curve.At(size_t(std::lround(ms * 1e-3 * fs))); };
  band.c50Db = 10.0 * std::log10(early(50) / (total - early(50)));
  band.c80Db = 10.0 * std::log10(early(80) / (total - early(80)));
  band.d50Percent = 100.0 * early(50) / total;
  // The first moment: the measured part to the crosspoint, the late line's beyond it.
  double moment = 0.0;
  const size_t cross = curve.s.size();
  for (size_t i = 0; i < cross; ++i) moment += double(i) * energy[i];
  if (floor.decays) {
    const double k = -floor.lateSlopeDb * kLn10 / 10.0;
    moment += curve.tailEnergy * (double(cross) + 1.0 / k);
  }
  band.tsSec = moment / total / fs;
}

Rt60Band AnalyseBand(const std::vector<double>& filtered, size_t onset, double fs) {
  Rt60Band band;
  std::vector<double> energy(filtered.begin() + long(onset), filtered.end());
  for (double& e : energy) e *= e;
  const NoiseFloor floor = LundebyFloor(energy, fs);
  band.rangeDb = floor.peakDb - floor.noiseDb;
  band.crossSec = double(floor.cross) / fs;
  const Schroeder curve = Integrate(energy, floor);
  const double total = curve.At(0);
  if (!(total > 0)) return band;
  // In dB as far as the deepest fit reaches (35 dB down, or the crosspoint): the logarithms
  // of the rest would go unused.
  size_t used = 0;
  const double deepest = total * std::pow(10.0, -3.5);
  while (used < curve.s.size() && curve.s[used] > deepest) ++used;
  std::vector<double> curveDb(std::min(used + 1, curve.s.size()));
  for (size_t i = 0; i < curveDb.size(); ++i) curveDb[i] = Db(curve.s[i] / total);
  band.edt = FitDecay(curveDb, fs, 0.0, -10.0, band.rangeDb >= kEdtRangeDb);
  band.t20 = FitDecay(curveDb, fs, -5.0, -25.0, !band.TooShortForT20());
  band.t30 = FitDecay(curveDb, fs, -5.0, -35.0, !band.TooShortForT30());
  EnergyRatios(curve, energy, floor, fs, band);
  const size_t step = std::max<size_t>(1, size_t(std::lround(band.decayStepSec * fs)));
  band.decayStepSec = double(step) / fs;
  for (size_t i = 0; i < energy.size(); i += step)
    band.decayDb.push_back(float(Db(curve.At(i) / total)));
  return band;
}

size_t Onset(const std::vector<double>& impulse) {
  double peak = 0.0;
  for (double v : impulse) peak = std::max(peak, v * v);
  size_t i = 0;
  while (i < impulse.size() && impulse[i] * impulse[i] < peak * 0.01) ++i;
  return std::min(i, impulse.size());
}

}  // namespace

std::vector<double> Rt60Centres(Rt60Bands bands, double fs) {
  const BandSet& set = SetOf(bands);
  std::vector<double> centres;
  for (int i = set.first; i <= set.last; i += set.step) {
    const double upper =
        Rt60ExactCentre(bands, kNominalThirds[i]) * std::pow(kOctaveRatio, 0.5 / set.perOctave);
    if (upper < 0.45 * fs) centres.push_back(kNominalThirds[i]);
  }
  return centres;
}

double Rt60ExactCentre(Rt60Bands, double nominalHz) {
  // Every nominal centre is a third: 1000 x 10^(k / 10) for its index k from 1 kHz.
  int best = 0;
  for (int i = 0; i < int(std::size(kNominalThirds)); ++i)
    if (std::fabs(kNominalThirds[i] - nominalHz) < std::fabs(kNominalThirds[best] - nominalHz))
      best = i;
  return 1000.0 * std::pow(10.0, (best - kThirdOf1k) / 10.0);
}

double Rt60BandDelay(double fs, Rt60Bands bands, double centre) {
  const double half = std::pow(kOctaveRatio, 0.5 / SetOf(bands).perOctave);
  const std::vector<Biquad> sections = BandPass(fs, centre / half, centre * half);
  // -d(phase)/d(omega) at the centre, from the phase a small step either side.
  const double w = 2 * kPi * centre / fs, dw = w * 1e-4;
  std::complex<double> below = 1.0, above = 1.0;
  for (const Biquad& s : sections) below *= s.At(w - dw), above *= s.At(w + dw);
  return -std::arg(above / below) / (2 * dw) / fs;
}

std::vector<double> Rt60BandFilter(const std::vector<double>& impulse, double fs, Rt60Bands bands,
                                   double centre) {
  const double half = std::pow(kOctaveRatio, 0.5 / SetOf(bands).perOctave);
  std::vector<Biquad> sections = BandPass(fs, centre / half, centre * half);
  std::vector<double> out(impulse.size());
  for (size_t i = 0; i < impulse.size(); ++i) {
    double v = impulse[i];
    for (Biquad& s : sections) v = s.Step(v);
    out[i] = v;
  }
  return out;
}

Rt60Result AnalyseRt60(const std::vector<double>& impulse, double fs, Rt60Bands bands) {
  Rt60Result result;
  result.sampleRate = fs;
  result.bands = bands;
  if (impulse.empty() || !(fs > 0)) return result;
  const size_t onset = Onset(impulse);
  result.onsetSec = double(onset) / fs;
  for (double nominal : Rt60Centres(bands, fs)) {
    const double centre = Rt60ExactCentre(bands, nominal);
    // The band's sound arrives later by its band-pass's delay; its times count from then.
    const size_t delay = size_t(std::lround(Rt60BandDelay(fs, bands, centre) * fs));
    Rt60Band band = AnalyseBand(Rt60BandFilter(impulse, fs, bands, centre),
                                std::min(onset + delay, impulse.size() - 1), fs);
    band.centreHz = nominal;
    result.band.push_back(band);
  }
  return result;
}
