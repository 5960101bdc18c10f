#pragma once
// What is plugged into the board's generator output and its two inputs, seen from the board:
// a linear network that turns the generator's open-circuit voltage into the voltages at
// channel A and channel B. The bench provides it.
#include <complex>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "hardware/analog/time_domain_load.h"
#include "hardware/analog/vector_units.h"

namespace hardware {

// One channel's transfer function in partial fractions,
// H(s) = direct + sum residues[m] / (s - poles[m]), s in rad/s. Complex poles come in
// conjugate pairs, so the response to a real input is real.
//
// Sound that travels reaches the input late, and by more than one way: with taps the channel
// is sum gain[k] x y(t - delay[k]), where y is the network's output, so the steady response is
// H(j omega) x sum gain[k] shape[k](omega) e^(-j omega delay[k]), the delays exact rather than
// whole sample periods. A shape (a real factor by frequency: how a source radiates towards the
// way this tap leaves it) weighs the steady state only; the network's transient, which lives at
// its poles, passes unshaped.
struct ChannelTap {
  double delaySec;
  double gain;
  std::function<double(double omega)> shape = {};  // empty: 1 at every frequency
};

// A signal at an input that nothing on the output drives (a sound field at a microphone): a
// function of the time on the codec's timeline, added after the network and its taps.
class AmbientSignal {
 public:
  virtual ~AmbientSignal() = default;
  // Volts at atSec, a frame of the codec at `rate` frames per second.
  virtual double VoltsAt(double atSec, uint32_t rate) const = 0;
  // A bound on |VoltsAt| at that rate.
  virtual double PeakVolts(uint32_t rate) const = 0;
};

struct ChannelModel {
  double direct = 1.0;
  std::vector<std::complex<double>> poles;
  std::vector<std::complex<double>> residues;
  std::vector<ChannelTap> taps;  // empty: the network's output as it is
  const AmbientSignal* ambient = nullptr;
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
  // A part of a channel that is known as samples rather than as a function of frequency (a
  // room's reverberant tail): its DFT over one block of n samples at rate, bins 0..n/2, which
  // the steady state of that block takes on top of Response. False: the channel has none.
  virtual bool BlockResponse(int /*channel*/, uint32_t /*rate*/, size_t /*n*/,
                             std::complex<double>* /*bins*/) const {
    return false;
  }
  // Noise the load itself puts on an input (a room's background), white, in volts rms.
  virtual double NoiseVolts(int /*channel*/) const { return 0.0; }
  // A load that is not linear steps through time instead (the same object while it is wired so;
  // the path asks again after every change); nullptr for a linear one.
  virtual TimeDomainLoad* TimeDomain() const { return nullptr; }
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
