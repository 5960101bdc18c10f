#include "bench/large_signal_driver.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "hardware/analog/front_end.h"

namespace bench {

namespace {

constexpr double kPi = std::numbers::pi;

// The modified Bessel function I0, by its series: the window's shape.
double BesselI0(double x) {
  double sum = 1.0, term = 1.0;
  for (int k = 1; k < 60 && term > 1e-18 * sum; ++k) {
    term *= (x / (2.0 * k)) * (x / (2.0 * k));
    sum += term;
  }
  return sum;
}

// A Kaiser window of beta 9 over the interpolation's reach: its side lobes lie below -90 dB, so
// the interpolation is flat to about 1e-4 up to 0.44 of the sample rate.
constexpr double kKaiserBeta = 9.0;

double Evaluate(const double (&c)[3], double x) {
  return c[0] + x * (c[1] + x * c[2]);
}
double Slope(const double (&c)[3], double x) {
  return c[1] + 2.0 * c[2] * x;
}

// Newton's method stops once the correction still asked for is this small against the value
// it would correct.
constexpr double kConverged = 1e-10;
constexpr int kMostIterations = 8;

// Below these the cone and the coil count as at rest.
constexpr double kRestAmperes = 1e-13, kRestMetres = 1e-16, kRestMetresPerSecond = 1e-13;

}  // namespace

LargeSignalDriver::LargeSignalDriver() {
  const double norm = BesselI0(kKaiserBeta);
  for (int j = 1; j < kSubSteps; ++j) {
    double sum = 0.0;
    for (int m = 0; m < 2 * kHalfWindow; ++m) {
      // How far sample m of the window lies from the sub-step's end, in samples.
      const double t = double(m - kHalfWindow + 1) - double(j) / kSubSteps;
      const double r = t / kHalfWindow;
      const double sinc = std::sin(kPi * t) / (kPi * t);
      weights_[size_t(m)][size_t(j - 1)] =
          sinc * BesselI0(kKaiserBeta * std::sqrt(std::max(0.0, 1.0 - r * r))) / norm;
      sum += weights_[size_t(m)][size_t(j - 1)];
    }
    // Exactly 1 at DC.
    for (auto& w : weights_) w[size_t(j - 1)] /= sum;
  }
}

bool LargeSignalDriver::Wire(const DeviceConfig& d, WiringMode mode, const WiringConfig& w,
                             const AcousticConfig& a) {
  if (d.kind != DeviceKind::Speaker || !d.nonlinear.Active()) return false;
  // The wirings it runs in: the source's gain and resistance, and what the inputs read. Any
  // other wiring leaves the loudspeaker off the path or has no place for it.
  struct Way {
    WiringMode mode;
    bool amplified;
    int series;  // 0 none, 1 the board's own, 2 the reference
    Reading reading;
  };
  static constexpr Way kWays[] = {
      {WiringMode::Internal, false, 1, Reading::DeviceAndGenerator},
      {WiringMode::ConstantCurrent, true, 2, Reading::AmplifierAndDevice},
      {WiringMode::ConstantVoltage, true, 2, Reading::AmplifierAndSense},
      {WiringMode::Acoustic, true, 0, Reading::Pressure}};
  const Way* found = std::find_if(std::begin(kWays), std::end(kWays),
                                  [mode](const Way& way) { return way.mode == mode; });
  if (found == std::end(kWays)) return false;
  const Way& way = *found;
  gain_ = way.amplified ? w.amplifierGain : 1.0;
  series_ = way.series == 1   ? hardware::kInternalSourceOhms
            : way.series == 2 ? ReferenceOhms(w)
                              : 0.0;
  reading_ = way.reading;
  taps_ = way.reading == Reading::Pressure ? AcousticTaps(a) : std::vector<hardware::ChannelTap>{};

  const SpeakerElements e = DeriveSpeaker(d);
  const LargeSignalCoefficients& n = d.nonlinear;
  ranAway_ = false;
  Motor& m = motor_;
  m.R = series_ + d.Re;
  m.M = e.Mms + d.addedMass;
  m.Rms = e.Rms;
  const double rhoC2 = kAirDensity * kSoundSpeed * kSoundSpeed;
  m.K = d.boxVolume > 0 ? rhoC2 * d.Sd * d.Sd / d.boxVolume : 0.0;
  m.Bl[0] = std::sqrt(e.BlSquared), m.Bl[1] = n.Bl1, m.Bl[2] = n.Bl2;
  m.Kms[0] = 1.0 / e.Cms, m.Kms[1] = n.Kms1, m.Kms[2] = n.Kms2;
  m.Le[0] = d.Le, m.Le[1] = n.Le1, m.Le[2] = n.Le2;
  m.algebraic = d.Le == 0.0 && n.Le1 == 0.0 && n.Le2 == 0.0;
  m.linear = n.Linear();
  // The pressure at 1 m of a cone in half space: rho Sd a / (2 pi), a the force over the mass.
  pressurePerForce_ = kAirDensity * d.Sd / (2 * kPi * m.M);
  SetTiming();
  return true;
}

void LargeSignalDriver::Start(uint32_t rate) {
  i_ = x_ = v_ = u_ = 0.0;
  previous_ = {0.0, 0.0};
  now_ = At(0.0, 0.0, 0.0, 0.0);
  quiet_ = 0;
  rate_ = 0;
  SetRate(rate);
  std::fill(history_.begin(), history_.end(), 0.0);
}

void LargeSignalDriver::SetRate(uint32_t rate) {
  if (rate == rate_) return;
  rate_ = rate;
  SetTiming();
}

void LargeSignalDriver::SetTiming() {
  h_ = 1.0 / (double(rate_) * kSubSteps);
  SetLinearStep();
  SetDelays();
}

void LargeSignalDriver::SetDelays() {
  // Exact, as the linear path's taps are: a delay between samples reads the pressure's history
  // through the same Kaiser-windowed sinc as the source, over the samples around it.
  delays_.clear();
  delayWeights_.clear();
  const double norm = BesselI0(kKaiserBeta);
  int longest = 0;
  for (const hardware::ChannelTap& tap : taps_) {
    const double samples = tap.delaySec * double(rate_);
    const int whole = int(std::floor(samples));
    const double part = samples - whole;
    std::vector<double> weights;
    if (part > 0.0 && whole >= kHalfWindow) {
      double sum = 0.0;
      for (int m = 0; m < 2 * kHalfWindow; ++m) {
        // Sample m lies t samples after the delayed moment.
        const double t = double(m - kHalfWindow) + part;
        const double r = t / kHalfWindow;
        const double sinc = t == 0.0 ? 1.0 : std::sin(kPi * t) / (kPi * t);
        weights.push_back(sinc * BesselI0(kKaiserBeta * std::sqrt(std::max(0.0, 1.0 - r * r))) /
                          norm);
        sum += weights.back();
      }
      for (double& w : weights) w /= sum;
    }
    delays_.push_back(weights.empty() ? int(std::lround(samples)) : whole);
    delayWeights_.push_back(std::move(weights));
    longest = std::max(longest, delays_.back() + kHalfWindow);
  }
  history_.assign(size_t(longest) + 1, 0.0);
  historyPos_ = 0;
}

[[gnu::always_inline]] inline LargeSignalDriver::Rates LargeSignalDriver::At(double i, double x,
                                                                             double v,
                                                                             double u) const {
  const Motor& m = motor_;
  const double bl = Evaluate(m.Bl, x), le = Evaluate(m.Le, x);
  const double spring = Evaluate(m.Kms, x) * x + m.K * x;
  return {u - m.R * i - bl * v, bl * i - spring - m.Rms * v + 0.5 * Slope(m.Le, x) * i * i, le * i};
}

void LargeSignalDriver::SetLinearStep() {
  // With constant coefficients the rule's equations are linear in the end's current and
  // velocity, and their matrix is the same at every step.
  const Motor& m = motor_;
  const double hh = 0.5 * h_, stiffness = m.Kms[0] + m.K;
  const double a = m.algebraic ? m.R : m.Le[0] + hh * m.R;
  const double b = m.algebraic ? m.Bl[0] : hh * m.Bl[0];
  const double c = -hh * m.Bl[0], d = m.M + hh * m.Rms + hh * hh * stiffness;
  const double det = a * d - b * c;
  linear_ = {d / det, -b / det, -c / det, a / det};
  // Newton's first guess of its matrix: the small-signal one.
  inverse_ = linear_;
}

void LargeSignalDriver::LinearSubStep(double u1) {
  const Motor& m = motor_;
  const double hh = 0.5 * h_, stiffness = m.Kms[0] + m.K;
  const double first = m.algebraic ? u1 : m.Le[0] * i_ + hh * (now_.f + u1);
  const double second = m.M * v_ + hh * (now_.force - stiffness * (x_ + hh * v_));
  const double i1 = linear_[0] * first + linear_[1] * second;
  const double v1 = linear_[2] * first + linear_[3] * second;
  x_ = x_ + hh * (v_ + v1);
  i_ = i1;
  v_ = v1;
  u_ = u1;
  now_ = {u1 - m.R * i1 - m.Bl[0] * v1, m.Bl[0] * i1 - stiffness * x_ - m.Rms * v1, m.Le[0] * i1};
}

void LargeSignalDriver::SubStep(double u1) {
  // The trapezoid rule: flux and momentum move by half a step of the rates at either end, the
  // excursion by half a step of the velocities. Unknowns: the current and velocity at the end,
  // first guessed on the line through the last two steps, then corrected by Newton's method
  // until the correction the residual still asks for (through the last matrix) is negligible;
  // the rates of the guess that passes are the end's.
  if (motor_.linear) {
    LinearSubStep(u1);
    return;
  }
  const Motor& m = motor_;
  const double hh = 0.5 * h_;
  double i1 = 2.0 * i_ - previous_[0], v1 = 2.0 * v_ - previous_[1];
  previous_ = {i_, v_};
  double x1 = x_;
  Rates end{};
  for (int iteration = 0; iteration < kMostIterations; ++iteration) {
    x1 = x_ + hh * (v_ + v1);
    end = At(i1, x1, v1, u1);
    const double r1 = m.algebraic ? end.f : end.flux - now_.flux - hh * (now_.f + end.f);
    const double r2 = m.M * (v1 - v_) - hh * (now_.force + end.force);
    const double asksI = inverse_[0] * r1 + inverse_[1] * r2;
    const double asksV = inverse_[2] * r1 + inverse_[3] * r2;
    if (std::fabs(asksI) <= kConverged * (std::fabs(i1) + 1e-9) &&
        std::fabs(asksV) <= kConverged * (std::fabs(v1) + 1e-9))
      break;
    const double bl = Evaluate(m.Bl, x1), dBl = Slope(m.Bl, x1);
    const double le = Evaluate(m.Le, x1), dLe = Slope(m.Le, x1), ddLe = 2.0 * m.Le[2];
    const double dSpring = m.Kms[0] + m.K + x1 * (2.0 * m.Kms[1] + 3.0 * m.Kms[2] * x1);
    // The end's rates by current and by velocity (x1 moves with v1 by hh).
    const double fi = -m.R, fv = -(bl + dBl * hh * v1);
    const double gi = bl + dLe * i1,
                 gv = dBl * hh * i1 - dSpring * hh - m.Rms + 0.5 * ddLe * hh * i1 * i1;
    const double j11 = m.algebraic ? fi : le - hh * fi;
    const double j12 = m.algebraic ? fv : dLe * hh * i1 - hh * fv;
    const double j21 = -hh * gi, j22 = m.M - hh * gv;
    const double det = j11 * j22 - j12 * j21;
    inverse_ = {j22 / det, -j12 / det, -j21 / det, j11 / det};
    i1 -= inverse_[0] * r1 + inverse_[1] * r2;
    v1 -= inverse_[2] * r1 + inverse_[3] * r2;
  }
  x_ = x1;
  i_ = i1;
  v_ = v1;
  u_ = u1;
  now_ = end;
}

double LargeSignalDriver::PressureOut() {
  history_[historyPos_] = pressurePerForce_ * now_.force;
  const size_t n = history_.size();
  double sum = 0.0;
  for (size_t k = 0; k < taps_.size(); ++k) {
    const std::vector<double>& weights = delayWeights_[k];
    if (weights.empty()) {
      sum += taps_[k].gain * history_[(historyPos_ + n - size_t(delays_[k])) % n];
      continue;
    }
    // Weight m belongs to the sample delays_ + kHalfWindow - m steps old.
    double delayed = 0.0;
    const size_t oldest = size_t(delays_[k] + kHalfWindow);
    for (size_t m = 0; m < weights.size(); ++m)
      delayed += weights[m] * history_[(historyPos_ + n - (oldest - m)) % n];
    sum += taps_[k].gain * delayed;
  }
  historyPos_ = (historyPos_ + 1) % n;
  return sum;
}

std::array<double, 2> LargeSignalDriver::Step(const double* window) {
  // The source at every sub-step's end, sample by sample of the window so that the sub-steps'
  // sums run side by side.
  std::array<double, kSubSteps - 1> source{};
  bool silent = true;
  for (int k = 0; k < 2 * kHalfWindow; ++k) {
    const double g = window[k];
    silent = silent && g == 0.0;
    const auto& w = weights_[size_t(k)];
    for (size_t j = 0; j < source.size(); ++j) source[j] += w[j] * g;
  }
  for (double e : source) SubStep(gain_ * e);
  const double generator = window[kHalfWindow];
  SubStep(gain_ * generator);
  if (!std::isfinite(i_) || !std::isfinite(x_) || !std::isfinite(v_)) {
    // A driver driven past what its polynomials can hold has no answer: it starts again from
    // rest, and says so once.
    if (!ranAway_)
      std::fprintf(stderr,
                   "bench: the loudspeaker ran away beyond what its Bl, Kms and Le polynomials "
                   "hold; it starts again from rest\n");
    ranAway_ = true;
    Start(rate_);
  }
  const bool still = std::fabs(i_) < kRestAmperes && std::fabs(x_) < kRestMetres &&
                     std::fabs(v_) < kRestMetresPerSecond;
  if (silent && still) {
    i_ = x_ = v_ = 0.0;
    previous_ = {0.0, 0.0};
    now_ = At(0.0, 0.0, 0.0, 0.0);
    ++quiet_;
  } else {
    quiet_ = 0;
  }
  const double amplifier = gain_ * generator;
  const double device = u_ - series_ * i_;
  switch (reading_) {
    case Reading::DeviceAndGenerator:
      return {device, generator};
    case Reading::AmplifierAndDevice:
      return {amplifier, device};
    case Reading::AmplifierAndSense:
      return {amplifier, series_ * i_};
    case Reading::Pressure:
      return {PressureOut(), generator};
  }
  return {0.0, 0.0};
}

bool LargeSignalDriver::AtRest() const {
  return i_ == 0.0 && x_ == 0.0 && v_ == 0.0 && quiet_ > history_.size();
}

}  // namespace bench
