#include "bench/bench.h"

#include <cmath>
#include <cstdio>
#include <numbers>
#include <stdexcept>
#include <string>

#include "bench/quotient.h"
#include "hardware/front_end.h"

namespace bench {

using Complex = std::complex<double>;

Bench::Bench(const BenchConfig& config)
    : config_(config), machine_(config.machine), device_(config.device), base_(config.device) {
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

std::complex<double> Bench::Impedance(double hz) const {
  return DeviceImpedance(device_, 2 * std::numbers::pi * hz);
}

Complex Bench::Response(int channel, double omega) const {
  WiringMode mode = Wiring();
  if (mode == WiringMode::Loopback) return 1.0;
  if (mode == WiringMode::Network || mode == WiringMode::Acoustic) {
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
      break;
  }
  return 1.0;
}

void Bench::Rewire() {
  if (device_.kind == DeviceKind::Speaker) speaker_ = DeriveSpeaker(device_);
  WiringMode mode = Wiring();
  hardware::ChannelModel& a = models_[0];
  hardware::ChannelModel& b = models_[1];
  a = b = hardware::ChannelModel{};
  if (mode == WiringMode::Loopback) return;
  // The two-port paths do not pass the switch box: it switches the impedance connectors only.
  if (mode == WiringMode::Network) {
    twoPort_ = NetworkRational(config_.network);
    a = PartialFractions(twoPort_);
    return;
  }
  if (mode == WiringMode::Acoustic) {
    twoPort_ = AcousticRational(device_, config_.wiring.amplifierGain);
    a = PartialFractions(twoPort_);
    a.taps = AcousticTaps(config_.acoustic);
    return;
  }
  if (!onImpedancePath_) {
    a.direct = b.direct = 0.0;
    return;
  }
  Rational z = DeviceRational(device_);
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
      break;
  }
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
    case K::RestoreDevice:
      loopback_ = false;
      device_ = base_;
      break;
    case K::NextUnit:
      loopback_ = false;
      if (config_.batch.units > 0 && unit_ >= config_.batch.units) {
        // The batch is used up; the last unit stays where it is.
        std::fprintf(stderr, "bench: the batch of %d units is used up\n", config_.batch.units);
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
