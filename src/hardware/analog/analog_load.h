#pragma once
// What is plugged into the board's generator output and its two inputs, seen from the board:
// a linear network that turns the generator's open-circuit voltage into the voltages at
// channel A and channel B. The bench provides it.
#include <array>
#include <cmath>
#include <complex>
#include <cstddef>
#include <vector>

#include "hardware/analog/vector_units.h"

namespace hardware {

// One channel's transfer function in partial fractions,
// H(s) = direct + sum residues[m] / (s - poles[m]), s in rad/s. Complex poles come in
// conjugate pairs, so the response to a real input is real.
//
// Sound that travels reaches the input late, and by more than one way: with taps the channel
// is sum gain[k] x y(t - delay[k]), where y is the network's output. The path rounds each
// delay to whole sample periods of the codec's rate, so the exact response at that rate is
// H(j omega) x sum gain[k] e^(-j omega round(delay[k] rate) / rate).
struct ChannelTap {
  double delaySec;
  double gain;
};
struct ChannelModel {
  double direct = 1.0;
  std::vector<std::complex<double>> poles;
  std::vector<std::complex<double>> residues;
  std::vector<ChannelTap> taps;  // empty: the network's output as it is
};

// What a load that is not linear does after its linear part: it takes the volts the channel
// models give at each frame, in time order, and returns what the inputs see. Frames that nobody
// reads pass unseen while the stage's peak bound shows they cannot add an overrange code, and
// always while nothing captures. A stage with memory keeps the defaults: no bound, and every
// captured frame goes through Process one by one. A memoryless stage (its output a curve of the
// frame's linear volts alone) lets the path compute the linear frames ahead and bend each of
// them with ProcessAhead.
class NonlinearStage {
 public:
  virtual ~NonlinearStage() = default;
  virtual std::array<double, 2> Process(const std::array<double, 2>& linear, double atSec) = 0;
  // A bound on the magnitude at a channel while the linear volts stay within linearPeak.
  virtual double PeakVolts(int /*channel*/, double /*linearPeak*/) const { return HUGE_VAL; }
  // True when Process reads nothing but its frame's volts: no time, no state.
  virtual bool Memoryless() const { return false; }
  // Process on `count` frames of linear volts in place, as Frame would give each (only called
  // on a memoryless stage, whose output does not depend on the time).
  virtual void ProcessAhead(double* a, double* b, size_t count) {
    for (size_t i = 0; i < count; ++i) {
      const std::array<double, 2> v = Process({a[i], b[i]}, 0.0);
      a[i] = v[0];
      b[i] = v[1];
    }
  }
};

class AnalogLoad {
 public:
  virtual ~AnalogLoad() = default;
  // Exact H(j omega) of channel 0 (A) or 1 (B), omega in rad/s, omega >= 0, before the taps of
  // its model.
  virtual std::complex<double> Response(int channel, double omega) const = 0;
  // The same at many frequencies at once (every bin of a play buffer), bit for bit, with the
  // vector units the caller allows.
  virtual void Responses(int channel, const double* omega, size_t count, std::complex<double>* out,
                         VectorUnits) const {
    for (size_t i = 0; i < count; ++i) out[i] = Response(channel, omega[i]);
  }
  // The same object for the load's whole life (the path keeps a pointer to it); what it holds
  // may change when the load is rewired.
  virtual const ChannelModel& Model(int channel) const = 0;
  // The stage after the channel models, or nullptr for a linear load. The same for as long as
  // Model's contents stay (it may change when the load is rewired).
  virtual NonlinearStage* Nonlinear() const { return nullptr; }
};

// Nothing connected: both inputs see the open generator voltage.
class OpenLoad : public AnalogLoad {
 public:
  std::complex<double> Response(int, double) const override { return 1.0; }
  const ChannelModel& Model(int) const override { return model_; }

 private:
  ChannelModel model_;
};

}  // namespace hardware
