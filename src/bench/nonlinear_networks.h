#pragma once
// Two-ports that distort, with no memory: what input A sees is a fixed curve of the generator's
// voltage at the same moment. Their harmonics are known in closed form (the polynomial's from the
// cos^n expansions), which makes them the references of the distortion measurement.
//   polynomial  y = a1 x + a2 x^2 + a3 x^3 + a4 x^4 + a5 x^5 of the generator volts x
//   clipper     y = gain x up to the rail; with softness s a tanh knee from (1 - s) rail on, so
//               s = 0 clips hard and s = 1 is rail tanh(gain x / rail)
#include <array>
#include <string>

#include "bench/signal_paths.h"
#include "hardware/analog/analog_load.h"

namespace bench {

bool IsNonlinear(NetworkKind kind);

// Input A's volts for generator volts x.
double NonlinearOutput(const NetworkConfig& network, double x);
// A bound on |NonlinearOutput| for |x| up to peak.
double NonlinearPeak(const NetworkConfig& network, double peak);

// Reads "a1 a2 ... a5": one to five numbers, blank- or comma-separated; those not given are 0.
// Returns what is wrong with the text, or "".
std::string ParseCoefficients(const std::string& text, std::array<double, 5>& coefficients);

// The curve behind the network's linear part (which passes the generator to both inputs): input
// A becomes the curve of what it saw, input B keeps the generator.
class MemorylessStage : public hardware::NonlinearStage {
 public:
  explicit MemorylessStage(const NetworkConfig& network) : network_(network) {}
  std::array<double, 2> Process(const std::array<double, 2>& linear, double) override {
    return {NonlinearOutput(network_, linear[0]), linear[1]};
  }
  double PeakVolts(int channel, double linearPeak) const override {
    return channel == 0 ? NonlinearPeak(network_, linearPeak) : linearPeak;
  }
  bool Memoryless() const override { return true; }
  void ProcessAhead(double* a, double*, size_t count) override {
    for (size_t i = 0; i < count; ++i) a[i] = NonlinearOutput(network_, a[i]);
  }

 private:
  NetworkConfig network_;
};

}  // namespace bench
