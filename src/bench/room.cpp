#include "bench/room.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <sstream>

namespace bench {

using Complex = std::complex<double>;

namespace {

// The bank's bands: twelfths of an octave at 1000 x 2^(k/12), from about 20 Hz up. Narrow
// bands keep each band's frequencies where an analysing filter's gain hardly changes.
constexpr int kBandsPerOctave = 12;
constexpr int kFirstBand = -68;
constexpr int kLastBand = 56;
// 60 dB of amplitude, as a natural logarithm: exp(-6.91) = 10^(-60 / 20).
constexpr double kSixtyDb = 6.907755278982137;
constexpr double kLongestTailSec = 8.0;

// splitmix64, then Box-Muller: normal numbers that do not depend on the library's distributions.
class Gaussian {
 public:
  // The seed is mixed first: neighbouring seeds must not give the same numbers a step apart.
  explicit Gaussian(uint64_t seed) : state_(seed) { state_ = Bits(); }
  double Next() {
    if (spare_) {
      spare_ = false;
      return second_;
    }
    const double u1 = (double(Bits() >> 11) + 1.0) / double(1ull << 53);  // (0, 1]
    const double u2 = double(Bits() >> 11) / double(1ull << 53);
    const double r = std::sqrt(-2.0 * std::log(u1));
    second_ = r * std::sin(2 * std::numbers::pi * u2);
    spare_ = true;
    return r * std::cos(2 * std::numbers::pi * u2);
  }

 private:
  uint64_t Bits() {
    state_ += 0x9E3779B97F4A7C15ull;
    uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  uint64_t state_;
  bool spare_ = false;
  double second_ = 0.0;
};

double BandCentre(int k) {
  return 1000.0 * std::exp2(double(k) / kBandsPerOctave);
}

// The weight of band k at hz: 1 inside the band, a cos^2 crossfade with each neighbour over
// the 30 % of a band around their common edge, so that neighbours sum to one; the outer bands
// take everything beyond their centres. Narrow crossfades keep most frequencies in one band,
// where the band's constant envelope holds.
constexpr double kCrossfade = 0.15;
double BandWeight(int k, double hz) {
  const double x = hz > 0 ? kBandsPerOctave * std::log2(hz / 1000.0) : -1e9;
  if ((k == kFirstBand && x <= k) || (k == kLastBand && x >= k)) return 1.0;
  const double d = std::fabs(x - k);
  if (d <= 0.5 - kCrossfade) return 1.0;
  if (d >= 0.5 + kCrossfade) return 0.0;
  const double c = std::cos(std::numbers::pi / 4 * (d - 0.5 + kCrossfade) / kCrossfade);
  return c * c;
}

size_t PowerOfTwoAtLeast(size_t n) {
  size_t p = 1;
  while (p < n) p <<= 1;
  return p;
}

}  // namespace

std::string ParseRoomT60(const std::string& text, RoomConfig& room) {
  // Commas part the pairs as blanks do, so that the list fits in one key=value word.
  std::string blanks = text;
  std::replace(blanks.begin(), blanks.end(), ',', ' ');
  std::istringstream words(blanks);
  std::vector<double> hz, t60;
  std::string word;
  while (words >> word) {
    const size_t colon = word.find(':');
    char* end = nullptr;
    const double band = colon == std::string::npos ? 0.0 : std::strtod(word.c_str(), &end);
    if (colon == std::string::npos || end != word.c_str() + colon)
      return "'" + word + "' is not BAND:SECONDS";
    const std::string secondsText = word.substr(colon + 1);
    const double seconds = std::strtod(secondsText.c_str(), &end);
    if (secondsText.empty() || *end != '\0' || !(seconds >= 0.05 && seconds <= 10.0))
      return "'" + word + "': a reverberation time is from 0.05 to 10 s";
    if (!(band >= 10.0 && band <= 20000.0) || (!hz.empty() && band <= hz.back()))
      return "'" + word + "': bands rise from 10 Hz to 20000 Hz";
    hz.push_back(band);
    t60.push_back(seconds);
  }
  if (hz.empty()) return "t60 needs at least one BAND:SECONDS";
  room.bandHz = std::move(hz);
  room.t60 = std::move(t60);
  return "";
}

double RoomT60At(const RoomConfig& room, double hz) {
  const std::vector<double>& f = room.bandHz;
  if (hz <= f.front()) return room.t60.front();
  if (hz >= f.back()) return room.t60.back();
  const size_t i = size_t(std::upper_bound(f.begin(), f.end(), hz) - f.begin());
  // Each band's own value over most of its band, a smooth step between neighbours over the
  // middle third of the way between their centres (about the third octave around the common
  // edge of octave bands): an octave band then reads its own T60 rather than a blend with its
  // neighbours'.
  const double t = std::log(hz / f[i - 1]) / std::log(f[i] / f[i - 1]);
  const double u = std::clamp((t - 1.0 / 3.0) * 3.0, 0.0, 1.0);
  return room.t60[i - 1] + u * u * (3.0 - 2.0 * u) * (room.t60[i] - room.t60[i - 1]);
}

std::vector<double> RoomResponse(const RoomConfig& room, uint32_t rate) {
  const double fs = double(rate);
  double slowest = 0.0;
  for (double t : room.t60) slowest = std::max(slowest, t);
  const size_t delay = size_t(std::lround(kRoomTailDelaySec * fs));
  const size_t length = size_t(std::ceil(std::min(2.0 * slowest, kLongestTailSec) * fs));
  const size_t n = PowerOfTwoAtLeast(length);
  // Unit-variance noise of n samples, its spectrum.
  Gaussian gaussian(room.seed);
  std::vector<double> noise(n);
  for (double& v : noise) v = gaussian.Next();
  hardware::AnalogDft dft;
  const hardware::VectorUnits units = hardware::ProcessorVectorUnits();
  std::vector<Complex> spectrum;
  dft.RealTransform(noise.data(), n, spectrum, units);
  // The diffuse field's energy over the direct sound's, (r / rc)^2 = r^2 T60 / (0.057^2 V),
  // is a^2 fs T60 / (2 x 6.91) for noise of amplitude a decaying as exp(-6.91 t / T60): the
  // same a for every T60.
  const double a =
      room.distance * std::sqrt(2.0 * kSixtyDb / (0.057 * 0.057 * room.volume * fs)) / double(n);
  std::vector<double> tail(length, 0.0);
  std::vector<Complex> band(n);
  for (int k = kFirstBand; k <= kLastBand && BandCentre(k - 1) < fs / 2; ++k) {
    // The band's analytic signal (positive frequencies doubled, negative ones dropped), then
    // its phase alone: noise of constant envelope, so that the band's energy decays as the
    // envelope does and not as the noise's own fluctuations happen to.
    double weights = 0.0;
    for (size_t b = 0; b < n; ++b) {
      const double w = 2 * b <= n ? BandWeight(k, double(b) * fs / double(n)) : 0.0;
      const double side = b == 0 || 2 * b == n ? 1.0 : 2.0;
      band[b] = spectrum[b] * (w * side);
      weights += w * w * side;
    }
    if (weights == 0.0) continue;
    dft.Transform(band, true, units);
    // Unit-variance noise has weights / n of its energy in the band; cos of a uniform phase
    // carries 1/2.
    const double gain = a * double(n) * std::sqrt(2.0 * weights / double(n));
    const double decay = kSixtyDb / (fs * RoomT60At(room, BandCentre(k)));
    for (size_t t = 0; t + delay < length; ++t) {
      const double magnitude = std::abs(band[t]);
      if (magnitude > 0)
        tail[t + delay] += gain * band[t].real() / magnitude * std::exp(-decay * double(t));
    }
  }
  tail[0] = 1.0;
  return tail;
}

const std::vector<double>& RoomModel::Response(uint32_t rate) {
  auto found = responses_.find(rate);
  if (found == responses_.end())
    found = responses_.emplace(rate, RoomResponse(config_, rate)).first;
  return found->second;
}

void RoomModel::BlockBins(uint32_t rate, size_t n, Complex* bins) {
  const std::vector<double>& h = Response(rate);
  std::vector<double> wrapped(n, 0.0);
  for (size_t t = 0; t < h.size(); ++t) wrapped[t % n] += h[t];
  std::vector<Complex> spectrum;
  dft_.RealTransform(wrapped.data(), n, spectrum, hardware::ProcessorVectorUnits());
  std::copy(spectrum.begin(), spectrum.begin() + long(n / 2 + 1), bins);
}

}  // namespace bench
