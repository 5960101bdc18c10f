#pragma once
// The bench: the emulated PC with its measurement board, and what is plugged into the board —
// the device under test in its wiring, the switch box on the parallel port, and the operator
// who connects the loopback, loads the cone or mounts the speaker in a box when the program
// asks. Start-up code and tools build one Bench from a BenchConfig and use its machine.
#include <complex>
#include <vector>

#include "bench/bench_config.h"
#include "bench/large_signal_driver.h"
#include "bench/nonlinear_networks.h"
#include "bench/rational.h"
#include "bench/room.h"
#include "bench/sound_field.h"
#include "hardware/analog/analog_load.h"
#include "hardware/machine.h"
#include "machine/operator_action.h"

namespace bench {

class Bench : public hardware::AnalogLoad {
 public:
  // Builds the machine on the platform's bus, memory and clock and installs the operator.
  explicit Bench(const BenchConfig& config = {});
  ~Bench() override;
  Bench(const Bench&) = delete;
  Bench& operator=(const Bench&) = delete;

  hardware::Machine& Machine() { return machine_; }
  const BenchConfig& Config() const { return config_; }

  // hardware::AnalogLoad
  std::complex<double> Response(int channel, double omega) const override;
  void Responses(int channel, const double* omega, size_t count, std::complex<double>* out,
                 hardware::VectorUnits units) const override;
  const hardware::ChannelModel& Model(int channel) const override { return models_[channel & 1]; }
  bool BlockResponse(int channel, uint32_t rate, size_t n,
                     std::complex<double>* bins) const override;
  double NoiseVolts(int channel) const override;
  // The room's impulse response at a rate per unit of direct sound (bench/room.h).
  const std::vector<double>& RoomImpulse(uint32_t rate) const { return room_.Response(rate); }
  hardware::TimeDomainLoad* TimeDomain() const override {
    return timeDomain_ ? &largeSignal_ : nullptr;
  }
  hardware::NonlinearStage* Nonlinear() const override { return curved_ ? active_ : nullptr; }

  // What the operator does, as the program announces it. A measured driver without a curve for
  // the mass or box asked for is an error: it is reported on stderr and thrown.
  void Perform(machine::OperatorActionKind kind, double value);

  // The wiring and the device as the program's screens name them.
  machine::BenchDescription Description() const;

  // The present state, for tests and tools.
  const DeviceConfig& Device() const { return device_; }
  WiringMode Wiring() const {
    return loopback_    ? WiringMode::Loopback
           : listening_ ? WiringMode::Acoustic
                        : config_.wiring.mode;
  }
  bool DeviceConnected() const { return onImpedancePath_; }
  // The unit of the batch on the bench: 0 before the first NextUnit, then 1..units; the device
  // itself when there is no batch.
  int Unit() const { return unit_; }
  // Where the turntable points the loudspeaker.
  const TurntableAim& Aim() const { return aim_; }
  const DeviceConfig& UnitDevice() const { return base_; }
  // The device of unit n (1..units) of the batch, the same on every call.
  DeviceConfig BatchUnit(int n) const;
  // The device's impedance at a frequency (ohms).
  std::complex<double> Impedance(double hz) const;

 private:
  void SwitchBoxWritten(uint8_t value);
  [[noreturn]] void MissingCurve(machine::OperatorActionKind kind, double value);
  void Rewire();

  BenchConfig config_;
  hardware::Machine machine_;
  DeviceConfig device_;
  DeviceConfig base_;  // what RestoreDevice puts back: the unit now on the bench
  int unit_ = 0;
  TurntableAim aim_;
  bool loopback_ = false;
  bool listening_ = false;       // the test box has the unit on its amplifier and microphone
  bool onImpedancePath_ = true;  // the box powers up on its impedance path
  SpeakerElements speaker_{};    // of device_, when it is a loudspeaker
  Rational twoPort_;             // the network's or the acoustic path's (at 1 m) function
  hardware::ChannelModel models_[2];
  SoundField field_;
  mutable RoomModel room_;  // keeps each rate's response once it is asked for
  // A loudspeaker beyond small signal runs through time; the path steps it.
  mutable LargeSignalDriver largeSignal_;
  bool timeDomain_ = false;
  // A network with a curve; the stage lives as long as the bench, since the board runs up to the
  // moment of a rewiring before it asks again.
  mutable MemorylessStage stage_;
  mutable MemorylessStage rubStage_;  // a rubbing unit's, in internal wiring
  MemorylessStage* active_ = &stage_;
  bool curved_ = false;
};

}  // namespace bench
