/*
 * Turns the measured curves of a polar set into levels and mean-square pressures between the
 * measured points, and sums these over the sphere. CurveLevelAt reads one curve in dB;
 * PressureSquaredAt picks or blends curves by angle and hands on powers, so that the averages add
 * energy and not decibels. DirectivityIndexDb works from one set's measured angles, while
 * ComputeSpatialAverages asks for fixed directions in two sets through TwoPlanes. A lookup out of
 * reach comes back as false and its output is then not written.
 */
#include "measurements/polar/polar_analysis.h"

#include <algorithm>
#include <cmath>
#include <numbers>

const PolarCurve* PolarCurveAt(const PolarSet& set, double degrees) {
  // Angles are compared as stored, without wrapping, so a curve kept at 360 is not found for 0.
  // The first match wins.
  for (const PolarCurve& c : set.curves)
    if (std::fabs(c.degrees - degrees) < 0.01) return &c;
  return nullptr;
}

bool CurveLevelAt(const PolarSet& set, const PolarCurve& curve, double hz, double& db) {
  const std::vector<float>& f = curve.hz;
  // The margin of a millionth accepts a grid end that was rounded on its way between float and
  // double. The search below needs the frequencies in ascending order.
  if (f.empty() || hz < f.front() * (1 - 1e-6) || hz > f.back() * (1 + 1e-6)) return false;
  const size_t i = size_t(std::lower_bound(f.begin(), f.end(), float(hz)) - f.begin());
  if (i == 0 || f[i] == float(hz) || i == f.size()) {
    db = PolarLevelDb(set, curve.response[std::min(i, f.size() - 1)]);
    return true;
  }
  // The share of the way in log frequency: 200 Hz between points at 100 and 400 Hz gives log 2 /
  // log 4 = 0.5, so levels of -10 and -4 dB read as -7 dB.
  const double t = std::log(hz / f[i - 1]) / std::log(double(f[i]) / f[i - 1]);
  const double a = PolarLevelDb(set, curve.response[i - 1]);
  const double b = PolarLevelDb(set, curve.response[i]);
  db = a + t * (b - a);
  return true;
}

namespace {

// An angle as -180 < degrees <= 180.
double Wrapped(double degrees) {
  // The remainder keeps the sign of the angle and stays within a turn, so one correction is
  // enough: 350 becomes -10, and -180 becomes 180.
  double d = std::fmod(degrees, 360.0);
  if (d <= -180.0) d += 360.0;
  if (d > 180.0) d -= 360.0;
  return d;
}

double PowerOf(double db) {
  return std::pow(10.0, db / 10.0);
}

bool MeasuredPressureSquared(const PolarSet& set, double degrees, double hz, double& p2) {
  for (const PolarCurve& c : set.curves) {
    // The difference is wrapped, not the two angles, so a curve at 180 also answers for -180.
    if (std::fabs(Wrapped(c.degrees - degrees)) >= 0.01) continue;
    double db;
    // A curve at the right angle that does not cover hz ends this search; PressureSquaredAt then
    // tries the mirror image.
    if (!CurveLevelAt(set, c, hz, db)) return false;
    p2 = PowerOf(db);
    return true;
  }
  return false;
}

// Measured angles farther apart than this leave what lies between them unknown.
constexpr double kWidestGapDeg = 30.0;

// Between the nearest measured angles below and above, in dB.
bool InterpolatedPressureSquared(const PolarSet& set, double degrees, double hz, double& p2) {
  const PolarCurve* below = nullptr;
  const PolarCurve* above = nullptr;
  double belowBy = 1e9, aboveBy = 1e9;
  for (const PolarCurve& c : set.curves) {
    // Wrapping lets the neighbours lie across the half turn: for 175 with curves at 170 and -170,
    // the first is 5 below and the second 15 above.
    const double by = Wrapped(c.degrees - degrees);
    if (by < 0 && -by < belowBy) belowBy = -by, below = &c;
    if (by > 0 && by < aboveBy) aboveBy = by, above = &c;
  }
  double a, b;
  if (!below || !above || belowBy + aboveBy > kWidestGapDeg) return false;
  if (!CurveLevelAt(set, *below, hz, a) || !CurveLevelAt(set, *above, hz, b)) return false;
  // Linear in dB by angle: at 10 degrees, between -3 dB at 0 and -9 dB at 30, this gives -3 - 6 *
  // 10 / 30 = -5 dB.
  p2 = PowerOf(a + (b - a) * belowBy / (belowBy + aboveBy));
  return true;
}

}  // namespace

bool PressureSquaredAt(const PolarSet& set, double degrees, double hz, double& p2) {
  const double d = Wrapped(degrees);
  // The order matters: a measured mirror image goes before an interpolated value. With 0 to 180 in
  // tens, -35 has no curve on either side, its own neighbours 0 and 180 are too far apart, and so
  // it is read between 30 and 40.
  return MeasuredPressureSquared(set, d, hz, p2) || MeasuredPressureSquared(set, -d, hz, p2) ||
         InterpolatedPressureSquared(set, d, hz, p2) ||
         InterpolatedPressureSquared(set, -d, hz, p2);
}

std::vector<double> ThirdOctaveHz(double lowHz, double highHz) {
  std::vector<double> hz;
  for (int n = -20; n <= 14; ++n) {
    // n runs from 10 Hz to about 25.1 kHz, so wider limits add no centres beyond these.
    const double f = 1000.0 * std::pow(10.0, n / 10.0);
    if (f >= lowHz * 0.999 && f <= highHz * 1.001) hz.push_back(f);
  }
  return hz;
}

bool DirectivityIndexDb(const PolarSet& set, double hz, double& di) {
  // |angle| -> sum of powers and their count.
  std::vector<std::pair<double, double>> zones;  // |angle| in degrees, mean power
  std::vector<int> counts;
  for (const PolarCurve& c : set.curves) {
    double db;
    // A curve that does not cover hz is left out, and the zones of its neighbours widen to fill
    // the place.
    if (!CurveLevelAt(set, c, hz, db)) continue;
    const double a = std::fabs(Wrapped(c.degrees));
    auto it = std::find_if(zones.begin(), zones.end(),
                           [a](const auto& z) { return std::fabs(z.first - a) < 0.01; });
    if (it == zones.end()) {
      zones.push_back({a, PowerOf(db)});
      counts.push_back(1);
    } else {
      it->second += PowerOf(db);
      ++counts[size_t(it - zones.begin())];
    }
  }
  // Must come before the sort: counts follows the order in which the zones were found.
  for (size_t i = 0; i < zones.size(); ++i) zones[i].second /= counts[i];
  std::sort(zones.begin(), zones.end());
  if (zones.size() < 2 || zones.front().first > 0.01 || zones.back().first < 179.99) return false;
  constexpr double kRad = std::numbers::pi / 180.0;
  double sum = 0.0;
  for (size_t i = 0; i < zones.size(); ++i) {
    // The cosine difference is the zone's share of the sphere. Zones at 0, 90 and 180 have edges
    // at 45 and 135 and weigh about 0.293, 1.414 and 0.293.
    const double lo = i == 0 ? 0.0 : 0.5 * (zones[i - 1].first + zones[i].first);
    const double hi = i + 1 == zones.size() ? 180.0 : 0.5 * (zones[i].first + zones[i + 1].first);
    sum += zones[i].second * (std::cos(lo * kRad) - std::cos(hi * kRad));
  }
  // The zones' weights add up to 2, the whole sphere over 2 pi.
  if (!(sum > 0.0)) return false;
  // With equal power p in every zone the sum is 2p, the ratio 1 and the index 0 dB.
  di = 10.0 * std::log10(2.0 * zones.front().second / sum);
  return true;
}

// The order must match the pointer list in SpatialCurve, since one index picks both the name and
// the values.
const char* const kSpatialCurveNames[6] = {
    "On-axis",     "Listening window",     "Early reflections",
    "Sound power", "Early reflections DI", "Sound power DI"};

std::vector<double> SpatialCurve(const SpatialAverages& a, int index) {
  const std::vector<double>* curves[] = {&a.onAxis,     &a.listeningWindow,    &a.earlyReflections,
                                         &a.soundPower, &a.earlyReflectionsDi, &a.soundPowerDi};
  return *curves[std::clamp(index, 0, 5)];
}

namespace {

// A direction of the averages: its plane and the microphone's angle.
struct Direction {
  bool vertical;
  int degrees;
};

// The sphere's share of each 10-degree direction of the two planes by |angle| 0..90 (and
// symmetric to 180): the spherical quadrangle weights of the standard's sound power.
constexpr double kPowerWeights[10] = {0.000604486, 0.004730189, 0.008955027, 0.012387354,
                                      0.014989611, 0.016868154, 0.018165962, 0.019006744,
                                      0.019477787, 0.019629373};
// Folds an angle into the table's quarter turn: -170 becomes 170, then 10, and takes entry 1.
// Angles must be multiples of 10, as the division drops the rest.
double PowerWeight(int degrees) {
  int a = std::abs(degrees) % 360;
  if (a > 180) a = 360 - a;
  if (a > 90) a = 180 - a;
  return kPowerWeights[a / 10];
}

// The listening window and the early reflections' five parts, as lists of directions.
const std::vector<Direction> kListeningWindow = {{false, 0},   {false, 10},  {false, -10},
                                                 {false, 20},  {false, -20}, {false, 30},
                                                 {false, -30}, {true, 10},   {true, -10}};
const std::vector<std::vector<Direction>> kEarlyReflections = {
    {{true, -20}, {true, -30}, {true, -40}},  // floor
    {{true, 40}, {true, 50}, {true, 60}},     // ceiling
    {{false, 0},
     {false, 10},
     {false, -10},
     {false, 20},
     {false, -20},
     {false, 30},
     {false, -30}},  // front wall
    {{false, 40},
     {false, -40},
     {false, 50},
     {false, -50},
     {false, 60},
     {false, -60},
     {false, 70},
     {false, -70},
     {false, 80},
     {false, -80}},                             // side walls
    {{false, 90}, {false, -90}, {false, 180}},  // rear wall
};

// Both sets at one frequency, held by reference, so they and why must outlive it. At writes the
// reason for a failure, and Mean and SoundPower just pass the false on.
struct TwoPlanes {
  const PolarSet& horizontal;
  const PolarSet& vertical;
  double hz;
  std::string& why;

  bool At(const Direction& d, double& p2) const {
    if (PressureSquaredAt(d.vertical ? vertical : horizontal, d.degrees, hz, p2)) return true;
    char text[96];
    std::snprintf(text, sizeof text, "the %s set does not reach %d degrees at %.0f Hz",
                  d.vertical ? "vertical" : "horizontal", d.degrees, hz);
    why = text;
    return false;
  }
  bool Mean(const std::vector<Direction>& directions, double& p2) const {
    double sum = 0.0;
    for (const Direction& d : directions) {
      double p;
      if (!At(d, p)) return false;
      sum += p;
    }
    // The list must not be empty; the shortest one above has three directions.
    p2 = sum / double(directions.size());
    return true;
  }
  bool SoundPower(double& p2) const {
    double sum = 0.0, weights = 0.0;
    // 36 horizontal directions and 34 vertical ones: 0 and 180 are the horizontal plane's.
    for (int degrees = -170; degrees <= 180; degrees += 10)
      for (bool v : {false, true}) {
        // Both planes contain the axis, so these two directions would otherwise count twice.
        if (v && (degrees == 0 || degrees == 180)) continue;
        double p;
        if (!At({v, degrees}, p)) return false;
        sum += PowerWeight(degrees) * p;
        weights += PowerWeight(degrees);
      }
    // Dividing by the weights used makes a field equal in all directions come out as itself,
    // whatever the table adds up to.
    p2 = sum / weights;
    return true;
  }
};

double Db(double p2) {
  // The floor turns a power of zero into -300 dB instead of minus infinity.
  return 10.0 * std::log10(std::max(p2, 1e-30));
}

}  // namespace

bool ComputeSpatialAverages(const PolarSet& horizontal, const PolarSet& vertical,
                            const std::vector<double>& hz, SpatialAverages& out, std::string& why) {
  // Cleared before any check, so old results never survive. When a later frequency fails, the ones
  // before it stay in out.
  out = SpatialAverages{};
  if (horizontal.curves.empty() || vertical.curves.empty()) {
    why = "a horizontal and a vertical set are needed";
    return false;
  }
  for (double f : hz) {
    const TwoPlanes planes{horizontal, vertical, f, why};
    double on, lw, sp, er = 0.0;
    if (!planes.At({false, 0}, on) || !planes.Mean(kListeningWindow, lw) || !planes.SoundPower(sp))
      return false;
    for (const std::vector<Direction>& part : kEarlyReflections) {
      double p;
      if (!planes.Mean(part, p)) return false;
      // Each part counts for a fifth however many directions it lists: the floor's three weigh as
      // much as the side walls' ten.
      er += p / double(kEarlyReflections.size());
    }
    out.hz.push_back(f);
    out.onAxis.push_back(Db(on));
    out.listeningWindow.push_back(Db(lw));
    out.earlyReflections.push_back(Db(er));
    out.soundPower.push_back(Db(sp));
    out.earlyReflectionsDi.push_back(Db(lw) - Db(er));
    out.soundPowerDi.push_back(Db(lw) - Db(sp));
  }
  return true;
}
