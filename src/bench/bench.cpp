#include "bench/bench.h"

#include <immintrin.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <stdexcept>
#include <string>

#include "bench/quotient.h"
#include "hardware/analog/front_end.h"

namespace bench {

using Complex = std::complex<double>;

namespace {
// The room with the microphone where the acoustic path has it.
RoomConfig RoomAt(const BenchConfig& config) {
  RoomConfig room = config.room;
  room.distance = config.acoustic.distance;
  return room;
}

// A rub: the coil touches its gap once the voltage across it (its excursion, near the
// resonance) passes the rail, a hard clip whose edges ring up the high harmonics.
NetworkConfig RubCurve(const BatchConfig& batch) {
  NetworkConfig n;
  n.kind = NetworkKind::Clipper;
  n.rail = batch.rubRail;
  n.gain = 1.0;
  n.softness = 0.0;
  return n;
}

}  // namespace

Bench::Bench(const BenchConfig& config)
    : config_(config),
      machine_(config.machine),
      device_(config.device),
      base_(config.device),
      room_(RoomAt(config)),
      stage_(config.network),
      rubStage_(RubCurve(config.batch)) {
  if (config_.switchBox.model != 0) {
    if (hardware::ParallelPort* port = machine_.Lpt(config_.switchBox.port))
      port->SetDataListener([this](uint8_t v) { SwitchBoxWritten(v); });
  }
  Rewire();
  if (hardware::MeasurementBoard* board = machine_.Board()) board->SetLoad(this);
  machine::SetOperatorActionHandler(
      [this](machine::OperatorActionKind kind, double value) { Perform(kind, value); });
}

Bench::~Bench() {
  machine::SetOperatorActionHandler(nullptr);
  if (hardware::MeasurementBoard* board = machine_.Board()) board->SetLoad(nullptr);
}

machine::BenchDescription Bench::Description() const {
  // In WiringMode order; the impedance mode each wiring serves.
  static constexpr struct {
    const char* name;
    int impedanceMode;
  } kWirings[] = {{"INTERNAL", 0},
                  {"CONST I", 1},
                  {"CONST V", 2},
                  {"LOOPBACK", machine::kNoImpedanceMode},
                  {"NETWORK", machine::kNoImpedanceMode},
                  {"ACOUSTIC", machine::kNoImpedanceMode},
                  {"FIELD", machine::kNoImpedanceMode},

                  {"ROOM", machine::kNoImpedanceMode}};
  // In DeviceKind order.
  static constexpr const char* kDevices[] = {"RESISTOR", "INDUCTOR", "CAPACITOR",
                                             "RLC",      "SPEAKER",  "MEASURED"};
  const auto& w = kWirings[static_cast<int>(config_.wiring.mode)];
  return {w.name, kDevices[static_cast<int>(config_.device.kind)], w.impedanceMode};
}

std::complex<double> Bench::Impedance(double hz) const {
  return DeviceImpedance(device_, 2 * std::numbers::pi * hz);
}

Complex Bench::Response(int channel, double omega) const {
  WiringMode mode = Wiring();
  if (mode == WiringMode::Loopback) return 1.0;
  // Input A hears the field alone (the model's ambient signal), input B the generator.
  if (mode == WiringMode::Field) return channel == 1 ? 1.0 : 0.0;
  if (mode == WiringMode::Network || mode == WiringMode::Acoustic || mode == WiringMode::Room) {
    if (channel == 1) return 1.0;
    // From the rational form, which stays finite at DC where a capacitor's 1/sC does not.
    if (mode == WiringMode::Network) return twoPort_.At(omega);
    // The delays and distances are the model's taps; the microphone's own response has no
    // network behind it, so it shapes the steady state only.
    return twoPort_.At(omega) * config_.acoustic.response.At(omega / (2 * std::numbers::pi));
  }
  // On an input path of the switch box the device is off the board and the inputs see that
  // input, which nothing drives.
  if (!onImpedancePath_) return 0.0;
  const WiringConfig& w = config_.wiring;
  // The inputs that see the output itself or the amplifier's, whatever the device: the
  // formulas below give these for every impedance, finite or not.
  if (mode == WiringMode::Internal && channel == 1) return 1.0;
  if (mode != WiringMode::Internal && channel == 0) return w.amplifierGain;
  Complex z = DeviceImpedance(device_, speaker_, omega);
  if (!std::isfinite(z.real()) || !std::isfinite(z.imag())) {
    // A capacitor at DC: no current flows, so the device takes the whole drive. These are the
    // formulas below as the impedance grows without bound; in the internal wiring channel A then
    // sees the whole output, as channel B always does.
    if (mode == WiringMode::Internal) return 1.0;
    if (mode == WiringMode::ConstantCurrent) return w.amplifierGain;
    return channel == 0 ? w.amplifierGain : 0.0;
  }
  switch (mode) {
    case WiringMode::Internal:
      return channel == 0 ? Quotient(z, z + hardware::kInternalSourceOhms) : 1.0;
    case WiringMode::ConstantCurrent:
      return channel == 0 ? Complex(w.amplifierGain)
                          : Quotient(w.amplifierGain * z, z + ReferenceOhms(w));
    case WiringMode::ConstantVoltage:
      return channel == 0 ? Complex(w.amplifierGain)
                          : Quotient(w.amplifierGain * ReferenceOhms(w), z + ReferenceOhms(w));
    case WiringMode::Loopback:
    case WiringMode::Network:
    case WiringMode::Acoustic:
    case WiringMode::Field:
    case WiringMode::Room:
      break;
  }
  return 1.0;
}

namespace {

// Four quotients at once, lane by lane the operations of Quotient (the branch on |c| < |d|
// chosen by blending the operands, both signs of the last subtraction formed so that a zero
// keeps Quotient's sign). Lanes whose parts Quotient would hand to the operator are cleared in
// `ok`.
struct FourComplex {
  __m256d re, im;
};
// Lanes with x 0 or 2^-200 <= |x| <= 2^200.
__attribute__((target("avx"))) inline __m256d Tame(__m256d x) {
  x = _mm256_and_pd(x, _mm256_castsi256_pd(_mm256_set1_epi64x(0x7FFFFFFFFFFFFFFFll)));
  return _mm256_and_pd(_mm256_cmp_pd(x, _mm256_set1_pd(0x1p200), _CMP_LE_OQ),
                       _mm256_or_pd(_mm256_cmp_pd(x, _mm256_set1_pd(0x1p-200), _CMP_GE_OQ),
                                    _mm256_cmp_pd(x, _mm256_setzero_pd(), _CMP_EQ_OQ)));
}
__attribute__((target("avx"))) inline FourComplex QuotientAvx(__m256d a, __m256d b, __m256d c,
                                                              __m256d d, __m256d& ok) {
  const __m256d magnitude = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7FFFFFFFFFFFFFFFll));
  const __m256d zero = _mm256_setzero_pd();
  const __m256d byZero =
      _mm256_and_pd(_mm256_cmp_pd(c, zero, _CMP_EQ_OQ), _mm256_cmp_pd(d, zero, _CMP_EQ_OQ));
  ok = _mm256_andnot_pd(byZero, _mm256_and_pd(ok, _mm256_and_pd(_mm256_and_pd(Tame(a), Tame(b)),
                                                                _mm256_and_pd(Tame(c), Tame(d)))));
  const __m256d first =
      _mm256_cmp_pd(_mm256_and_pd(c, magnitude), _mm256_and_pd(d, magnitude), _CMP_LT_OQ);
  // |c| < |d|: ratio c / d, x from a ratio + b, y from b ratio - a; else d / c, b ratio + a,
  // b - a ratio.
  const __m256d p = _mm256_blendv_pd(d, c, first), q = _mm256_blendv_pd(c, d, first);
  const __m256d u = _mm256_blendv_pd(b, a, first), v = _mm256_blendv_pd(a, b, first);
  const __m256d ratio = _mm256_div_pd(p, q);
  const __m256d denom = _mm256_add_pd(_mm256_mul_pd(p, ratio), q);
  __m256d x = _mm256_add_pd(_mm256_mul_pd(u, ratio), v);
  const __m256d t = _mm256_mul_pd(v, ratio);
  __m256d y = _mm256_blendv_pd(_mm256_sub_pd(u, t), _mm256_sub_pd(t, u), first);
  const __m256d zeroRatio = _mm256_cmp_pd(ratio, zero, _CMP_EQ_OQ);
  if (_mm256_movemask_pd(zeroRatio)) {
    // A ratio of 0: the other order, as Quotient takes it.
    x = _mm256_blendv_pd(x, _mm256_add_pd(_mm256_mul_pd(p, _mm256_div_pd(u, q)), v), zeroRatio);
    const __m256d t0 = _mm256_mul_pd(p, _mm256_div_pd(v, q));
    y = _mm256_blendv_pd(y, _mm256_blendv_pd(_mm256_sub_pd(u, t0), _mm256_sub_pd(t0, u), first),
                         zeroRatio);
  }
  return {_mm256_div_pd(x, denom), _mm256_div_pd(y, denom)};
}

// Channel A of a loudspeaker on the internal wiring, four frequencies at a time: the same
// operations as DeviceImpedance and Response, in the same order. Lanes that Quotient would
// hand to the operator take Response itself.
__attribute__((target("avx"))) void SpeakerOnInternalAvx(const Bench& bench, const DeviceConfig& d,
                                                         const SpeakerElements& e,
                                                         const double* omega, size_t count,
                                                         Complex* out) {
  const __m256d zero = _mm256_setzero_pd(), one = _mm256_set1_pd(1.0);
  const __m256d lces = _mm256_set1_pd(e.Lces), cmes = _mm256_set1_pd(e.Cmes);
  const __m256d invRes = _mm256_set1_pd(1.0 / e.Res);
  const __m256d re = _mm256_set1_pd(d.Re), le = _mm256_set1_pd(d.Le);
  const __m256d source = _mm256_set1_pd(hardware::kInternalSourceOhms);
  const __m256d all = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
  size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m256d w = _mm256_loadu_pd(omega + i);
    __m256d ok = all;
    // 1 / (j w Lces), then y = 1 / Res + that + j w Cmes.
    const FourComplex q1 =
        QuotientAvx(one, zero, _mm256_mul_pd(zero, lces), _mm256_mul_pd(w, lces), ok);
    const __m256d yr = _mm256_add_pd(_mm256_add_pd(q1.re, invRes), _mm256_mul_pd(zero, cmes));
    const __m256d yi = _mm256_add_pd(q1.im, _mm256_mul_pd(w, cmes));
    // z = Re + j w Le + 1 / y, and z / (z + R).
    const FourComplex q2 = QuotientAvx(one, zero, yr, yi, ok);
    const __m256d zr = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(zero, le), re), q2.re);
    const __m256d zi = _mm256_add_pd(_mm256_mul_pd(w, le), q2.im);
    const FourComplex h = QuotientAvx(zr, zi, _mm256_add_pd(zr, source), zi, ok);
    const __m256d lo = _mm256_unpacklo_pd(h.re, h.im), hi = _mm256_unpackhi_pd(h.re, h.im);
    double* to = reinterpret_cast<double*>(out + i);
    _mm256_storeu_pd(to, _mm256_permute2f128_pd(lo, hi, 0x20));
    _mm256_storeu_pd(to + 4, _mm256_permute2f128_pd(lo, hi, 0x31));
    const int good = _mm256_movemask_pd(ok);
    if (good != 0xF)
      for (int l = 0; l < 4; ++l)
        if (!(good & (1 << l))) out[i + l] = bench.Response(0, omega[i + l]);
  }
  for (; i < count; ++i) out[i] = bench.Response(0, omega[i]);
}

}  // namespace

void Bench::Responses(int channel, const double* omega, size_t count, Complex* out,
                      hardware::VectorUnits units) const {
  if (units.avx && channel == 0 && Wiring() == WiringMode::Internal && onImpedancePath_ &&
      device_.kind == DeviceKind::Speaker && device_.coil.model == CoilModel::Plain &&
      device_.creep == 0) {
    SpeakerOnInternalAvx(*this, device_, speaker_, omega, count, out);
    return;
  }
  AnalogLoad::Responses(channel, omega, count, out, units);
}

void Bench::Rewire() {
  if (device_.kind == DeviceKind::Speaker) speaker_ = DeriveSpeaker(device_);
  WiringMode mode = Wiring();
  // The switch box cuts the impedance wirings only.
  timeDomain_ = (onImpedancePath_ || mode == WiringMode::Acoustic) &&
                largeSignal_.Wire(device_, mode, config_.wiring, config_.acoustic);
  hardware::ChannelModel& a = models_[0];
  hardware::ChannelModel& b = models_[1];
  a = b = hardware::ChannelModel{};
  curved_ = false;
  active_ = &stage_;
  if (mode == WiringMode::Loopback) return;
  // The two-port paths do not pass the switch box: it switches the impedance connectors only.
  if (mode == WiringMode::Network) {
    twoPort_ = NetworkRational(config_.network);
    a = PartialFractions(twoPort_);
    curved_ = IsNonlinear(config_.network.kind);
    return;
  }
  if (mode == WiringMode::Field) {
    field_.Configure(config_.field);
    a.direct = 0.0;
    a.ambient = &field_;
    return;
  }
  if (mode == WiringMode::Acoustic) {
    // Only a loudspeaker makes a sound for the microphone.
    if (device_.kind != DeviceKind::Speaker) return;
    twoPort_ =
        (device_.reversed ? -1.0 : 1.0) * AcousticRational(device_, config_.wiring.amplifierGain);
    a = PartialFractions(twoPort_);
    a.taps = AcousticTaps(config_.acoustic, aim_, device_);
    return;
  }
  if (mode == WiringMode::Room) {
    // The direct sound is the tap; the room's response after it is the block response.
    twoPort_ = AcousticRational(device_, config_.wiring.amplifierGain);
    a = PartialFractions(twoPort_);
    const double r = config_.acoustic.distance;
    a.taps = {{r / kSoundSpeed, config_.acoustic.sensitivity * 1e-3 / r}};
    return;
  }
  if (!onImpedancePath_) {
    a.direct = b.direct = 0.0;
    return;
  }
  Rational z = DeviceRational(device_);
  curved_ = device_.rubs && mode == WiringMode::Internal;
  active_ = &rubStage_;
  const WiringConfig& w = config_.wiring;
  switch (mode) {
    case WiringMode::Internal:
      a = PartialFractions(Divider(z, Rational::Resistor(hardware::kInternalSourceOhms)));
      break;
    case WiringMode::ConstantCurrent:
      a.direct = w.amplifierGain;
      b = PartialFractions(w.amplifierGain * Divider(z, Rational::Resistor(ReferenceOhms(w))));
      break;
    case WiringMode::ConstantVoltage:
      a.direct = w.amplifierGain;
      b = PartialFractions(w.amplifierGain * Divider(Rational::Resistor(ReferenceOhms(w)), z));
      break;
    case WiringMode::Loopback:
    case WiringMode::Network:
    case WiringMode::Acoustic:
    case WiringMode::Field:
    case WiringMode::Room:
      break;
  }
}

bool Bench::BlockResponse(int channel, uint32_t rate, size_t n, Complex* bins) const {
  if (channel != 0 || Wiring() != WiringMode::Room) return false;
  room_.BlockBins(rate, n, bins);
  return true;
}

double Bench::NoiseVolts(int channel) const {
  if (channel != 0 || Wiring() != WiringMode::Room) return 0.0;
  constexpr double kReferencePascal = 20e-6;
  return kReferencePascal * std::pow(10.0, config_.room.noise / 20.0) *
         config_.acoustic.sensitivity * 1e-3;
}

void Bench::Perform(machine::OperatorActionKind kind, double value) {
  using K = machine::OperatorActionKind;
  switch (kind) {
    case K::ConnectLoopback:
      loopback_ = true;
      break;
    case K::AttachMass:
      // Only a cone can carry a mass; for anything else the operator has nothing to do.
      if (device_.kind == DeviceKind::Speaker || device_.kind == DeviceKind::Measured)
        device_.addedMass = value / 1000.0;
      break;
    case K::MountInBox:
      if (device_.kind == DeviceKind::Speaker || device_.kind == DeviceKind::Measured)
        device_.boxVolume = value / 1000.0;
      break;
    case K::TurnHorizontal:
    case K::TurnVertical:
      aim_ = {value,
              kind == K::TurnVertical ? TurntablePlane::Vertical : TurntablePlane::Horizontal};
      break;
    case K::ListenToUnit:
      listening_ = true;
      break;
    case K::RestoreDevice:
      loopback_ = listening_ = false;
      device_ = base_;
      break;
    case K::NextUnit:
      loopback_ = listening_ = false;
      if (config_.batch.units > 0 && unit_ >= config_.batch.units) {
        // The batch is used up; the last unit stays where it is.
        std::fprintf(stderr, "bench: the batch of %d units is used up\n", config_.batch.units);
        machine::AnswerOperatorAction(machine::OperatorAnswer::NoUnitLeft);
      } else if (config_.batch.units > 0) {
        base_ = BatchUnit(++unit_);
      } else {
        ++unit_;  // the same device again, as a line with one sample on it
      }
      device_ = base_;
      break;
  }
  if (device_.kind == DeviceKind::Measured && !ActiveCurve(device_)) MissingCurve(kind, value);
  Rewire();
  if (hardware::MeasurementBoard* board = machine_.Board()) board->LoadChanged();
}

DeviceConfig Bench::BatchUnit(int n) const {
  // One generator per unit, seeded from the batch seed and the unit's number, so a unit's
  // parameters do not depend on which units were tested before it (a restarted line gets the
  // same unit n).
  DeviceConfig d = config_.device;
  uint64_t state = (uint64_t(config_.batch.seed) << 32) ^ uint64_t(n) * 0x9E3779B97F4A7C15ull;
  auto uniform = [&state] {
    // splitmix64: small, and good enough to scatter a few parameters
    state += 0x9E3779B97F4A7C15ull;
    uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return double(z >> 11) / double(1ull << 53) * 2.0 - 1.0;  // -1 .. 1
  };
  const double s = config_.batch.spread / 100.0;
  d.Fs *= 1.0 + s * uniform();
  d.Qms *= 1.0 + s * uniform();
  d.Qes *= 1.0 + s * uniform();
  // Drawn after the parameters, so a batch without faults keeps its units as they are.
  d.rubs = (uniform() + 1.0) / 2.0 < config_.batch.rubbing;
  d.reversed = (uniform() + 1.0) / 2.0 < config_.batch.reversed;
  return d;
}

void Bench::MissingCurve(machine::OperatorActionKind kind, double value) {
  // A replayed driver can only answer with what was measured; anything else would be made up.
  const MeasuredDriver& m = device_.measured;
  const bool mass = kind == machine::OperatorActionKind::AttachMass;
  char amount[32];
  std::snprintf(amount, sizeof amount, "%g %s", value, mass ? "g" : "L");
  const std::string message =
      "bench: " + m.file + " has no curve " + (mass ? "with an added mass of " : "in a box of ") +
      amount + " (it has " +
      (mass ? "masses: " + ListAmounts(m.masses, "g") : "boxes: " + ListAmounts(m.boxes, "L")) +
      (device_.addedMass > 0 && device_.boxVolume > 0 ? "; mass and box at once are not measured"
                                                      : "") +
      ")";
  std::fprintf(stderr, "%s\n", message.c_str());
  device_ = config_.device;
  throw std::runtime_error(message);
}

void Bench::SwitchBoxWritten(uint8_t value) {
  bool impedance;
  if (config_.switchBox.model == 1)
    impedance = (value & 0x06) == 0x06;  // bits 1 and 2 both set; any other mix is an input
  else
    impedance = !(value & 0x08);
  if (impedance == onImpedancePath_) return;
  onImpedancePath_ = impedance;
  Rewire();
  if (hardware::MeasurementBoard* board = machine_.Board()) board->LoadChanged();
}

}  // namespace bench
