#pragma once
// The bench loudspeaker beyond small signal, stepped through time: coil current i, cone
// excursion x and velocity v under
//   d(Le(x) i)/dt = u - (Rs + Re) i - Bl(x) v
//   Mms dv/dt     = Bl(x) i - Kms(x) x - Kbox x - Rms v + 1/2 dLe/dx i^2
// (the last term the reluctance force that goes with an inductance that moves), with u the
// source's volts and Rs its resistance in the wiring. Each sample period is kSubSteps steps of
// the implicit trapezoid rule, solved by Newton's method on i and v; the source's volts between
// samples come from a windowed-sinc interpolation of the generator's samples, so the
// small-signal response is the exact one's to within the rule's frequency warping,
// (omega h)^2 / 12.
#include <array>
#include <cstdint>
#include <vector>

#include "bench/bench_config.h"
#include "bench/devices.h"
#include "hardware/analog/time_domain_load.h"

namespace bench {

class LargeSignalDriver : public hardware::TimeDomainLoad {
 public:
  static constexpr int kSubSteps = 32;
  static constexpr int kHalfWindow = 24;

  LargeSignalDriver();

  // Takes the device and its wiring; true when it is a loudspeaker that needs the time domain
  // in a wiring it can run in (the impedance wirings and the acoustic path).
  bool Wire(const DeviceConfig& device, WiringMode mode, const WiringConfig& wiring,
            const AcousticConfig& acoustic);

  // hardware::TimeDomainLoad
  void Start(uint32_t rate) override;
  void SetRate(uint32_t rate) override;
  int HalfWindow() const override { return kHalfWindow; }
  std::array<double, 2> Step(const double* window) override;
  bool AtRest() const override;

  // The state after the last step, for tests and tools.
  double Current() const { return i_; }
  double Excursion() const { return x_; }
  double Velocity() const { return v_; }

 private:
  // Which volts the two inputs read.
  enum class Reading { DeviceAndGenerator, AmplifierAndDevice, AmplifierAndSense, Pressure };
  struct Motor {
    double R = 0, M = 0, Rms = 0, K = 0;  // Rs + Re; mass; losses; suspension and box
    double Bl[3] = {}, Kms[3] = {}, Le[3] = {};
    bool algebraic = false;  // no inductance at all: the current follows the voltage at once
    bool linear = true;
  };
  // The right-hand sides at a state: f = d(Le i)/dt, force = Mms dv/dt, and the flux Le i.
  struct Rates {
    double f, force, flux;
  };
  Rates At(double i, double x, double v, double u) const;
  void SubStep(double u1);
  void SetLinearStep();
  void LinearSubStep(double u1);
  // What follows from the rate and the motor: the sub-step, a linear driver's step, the delays.
  void SetTiming();
  void SetDelays();
  double PressureOut();

  Motor motor_;
  Reading reading_ = Reading::DeviceAndGenerator;
  double gain_ = 1.0;    // source volts per generator volt
  double series_ = 0.0;  // Rs
  double pressurePerForce_ = 0.0;
  std::vector<hardware::ChannelTap> taps_;
  // Each tap's delay at the present rate: its whole samples, and for a delay between samples
  // the interpolation's weights over the 2 kHalfWindow samples around it (oldest first); none
  // where the delay is whole or too short for the window.
  std::vector<int> delays_;
  std::vector<std::vector<double>> delayWeights_;
  std::vector<double> history_;  // pressure at 1 m, round and round
  size_t historyPos_ = 0;
  uint32_t rate_ = 1600;
  double h_ = 0.0;  // seconds of one sub-step
  // Interpolation weights by window sample, for sub-step ends 1 .. kSubSteps - 1 (the last is
  // the sample itself).
  std::array<std::array<double, kSubSteps - 1>, 2 * kHalfWindow> weights_{};
  double i_ = 0, x_ = 0, v_ = 0, u_ = 0;
  std::array<double, 2> previous_{};  // current and velocity a sub-step ago
  std::array<double, 4> linear_{};    // the inverse of a linear driver's step matrix
  std::array<double, 4> inverse_{};   // of Newton's last matrix
  Rates now_{};
  size_t quiet_ = 0;      // steps in a row at rest on silence
  bool ranAway_ = false;  // has said so since Wire
};

}  // namespace bench
