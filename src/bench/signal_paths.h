#pragma once
// The bench's two other ways from the generator to input A, besides an impedance in its wiring:
// a two-port network (a filter section or one side of a passive crossover) and the acoustic
// path, where the bench loudspeaker driven by the amplifier is heard by a microphone. Input B
// sees the generator itself in both, as the reference.
#include <array>
#include <complex>
#include <string>
#include <vector>

#include "bench/devices.h"
#include "bench/rational.h"
#include "hardware/analog/analog_load.h"

namespace bench {

// Sections as built from their parts (series element first, then the shunt); in a bench file
// R, L and C are "resistance", "inductance" and "capacitance" of [network]:
//   lowpass1   R series, C shunt                 1 / (1 + sRC)
//   highpass1  C series, R shunt                 sRC / (1 + sRC)
//   lowpass2   L series, C shunt, load R across C
//   highpass2  C series, L shunt, load R across L
//   bandpass2  R series, L parallel C shunt
//   crossover  two-way, second order: L1 series + C1 shunt into the woofer's resistance,
//              C2 series + L2 shunt into the tweeter's; `tap` chooses the side input A hears
//   polynomial, clipper  curves without memory (bench/nonlinear_networks.h); their linear part
//              passes the generator on
enum class NetworkKind {
  Lowpass1,
  Highpass1,
  Lowpass2,
  Highpass2,
  Bandpass2,
  Crossover,
  Polynomial,
  Clipper
};
enum class CrossoverTap { Woofer, Tweeter };

struct NetworkConfig {
  NetworkKind kind = NetworkKind::Lowpass2;
  // A 1 kHz Butterworth section into 8 ohms unless told otherwise.
  double R = 8.0, L = 0.0018006, C = 14.067e-6;
  // The crossover: 2.5 kHz Butterworth halves into 8 ohms each.
  double L1 = 0.00072025, C1 = 5.6270e-6, C2 = 5.6270e-6, L2 = 0.00072025;
  double woofer = 8.0, tweeter = 8.0;
  CrossoverTap tap = CrossoverTap::Woofer;
  double gain = 1.0;  // of the buffer that drives the network from the generator
  // The polynomial's a1..a5 (gain does not apply to it), the clipper's rail (volts) and softness.
  std::array<double, 5> coefficients{1.0, 0.0, 0.0, 0.0, 0.0};
  double rail = 1.0, softness = 0.0;
};

// The network's transfer function (volts at its output per volt of generator).
Rational NetworkRational(const NetworkConfig& network);
// The same written out from the parts, for checks and for tools.
std::complex<double> NetworkResponse(const NetworkConfig& network, double hz);

// A microphone response in the layout of "mic.cal": a header line of three numbers, then rows
// of frequency (Hz), level (dB) and phase (degrees). Between rows it is interpolated in log
// frequency; outside them the end rows hold.
struct MicResponse {
  std::string source;
  std::vector<double> hz, db, degrees;

  std::complex<double> At(double hz) const;
};
// Reads such a text; "" in problem when it could be used, else "<source>: <what>".
MicResponse ReadMicResponse(const std::string& text, const std::string& source,
                            std::string& problem);

struct AcousticConfig {
  double distance = 1.0;      // m from the cone to the microphone
  double height = 1.0;        // m of both above the floor; 0 for no floor at all
  double sensitivity = 12.5;  // mV/Pa of the microphone
  std::string responseFile;   // the microphone's own response, or "" for a flat one
  MicResponse response;       // read from it
};

// The loudspeaker in half space: the cone's volume velocity U from its T/S model driven by
// gain x generator volts, and the pressure rho s U / (2 pi r) at the microphone. The rational
// part is at r = 1 m without the microphone; the taps add 1/r and the delay r/c of the direct
// sound and of the floor's image.
Rational AcousticRational(const DeviceConfig& speaker, double amplifierGain);
std::vector<hardware::ChannelTap> AcousticTaps(const AcousticConfig& acoustic);
// Volts at input A per volt of generator with the delays exact (no rounding to the sample clock).
std::complex<double> AcousticResponse(const DeviceConfig& speaker, double amplifierGain,
                                      const AcousticConfig& acoustic, double hz);
// The direct sound alone: what a gate before the floor's reflection keeps (delay included).
std::complex<double> AcousticDirectResponse(const DeviceConfig& speaker, double amplifierGain,
                                            const AcousticConfig& acoustic, double hz);

}  // namespace bench
