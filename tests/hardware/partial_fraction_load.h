#pragma once
// A load given only by its partial fractions: Response sums the model the path reads, so a
// test's network and its modes cannot disagree. Derived loads fill a_ and b_.
#include <complex>

#include "hardware/analog/analog_load.h"

class PartialFractionLoad : public hardware::AnalogLoad {
 public:
  std::complex<double> Response(int channel, double omega) const override {
    const hardware::ChannelModel& m = Model(channel);
    std::complex<double> h = m.direct, s(0.0, omega);
    for (size_t k = 0; k < m.poles.size(); ++k) h += m.residues[k] / (s - m.poles[k]);
    return h;
  }
  const hardware::ChannelModel& Model(int channel) const override { return channel ? b_ : a_; }

 protected:
  hardware::ChannelModel a_, b_;
};
