#pragma once
// A room around the acoustic path: the loudspeaker is heard at the microphone first by its
// direct sound, then by a reverberant tail of decaying noise whose reverberation time is set per
// octave band.
//
// The tail is seeded Gaussian noise split into twelfth-octave bands by a zero-phase filter
// bank that sums to one at every frequency (each band flat, with cos^2 crossfades to its
// neighbours); each band is reduced to its phase (the analytic signal over its magnitude), so
// that its envelope is constant and its energy decays exactly as it is told to; each is then
// multiplied by exp(-6.91 t / T60) with T60 at its centre (RoomT60At between the octave bands
// given) and the bands are summed. What is left of the randomness is the
// beating of neighbouring bands: one microphone position reads a band's T30 within a few
// percent of T60, as in a real room. The reverberant level is a diffuse field's: at the
// critical distance 0.057 sqrt(V / T60) it equals the direct sound's.
#include <complex>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "hardware/analog/analog_dft.h"

namespace bench {

struct RoomConfig {
  double distance = 2.0;  // m from the loudspeaker to the microphone (the bench's [acoustic] one)
  // Reverberation time (s) by octave band centre (Hz), in rising order.
  std::vector<double> bandHz{125, 250, 500, 1000, 2000, 4000};
  std::vector<double> t60{0.8, 0.7, 0.6, 0.55, 0.5, 0.45};
  double noise = 30.0;    // background at the microphone, dB SPL, white over the whole band
  double volume = 200.0;  // m^3; with T60 it sets the reverberant level
  uint32_t seed = 1;
};

// Reads "BAND:SECONDS ..." (at least one pair, bands rising, parted by blanks or commas) into
// room; "" or what is wrong.
std::string ParseRoomT60(const std::string& text, RoomConfig& room);
// The reverberation time at a frequency: a band's own up to a third of the way to each
// neighbour (in log frequency), a smooth step between them over the middle third; beyond the
// outer bands the outer value.
double RoomT60At(const RoomConfig& room, double hz);

// The tail begins this long after the direct sound (the first reflections' time).
constexpr double kRoomTailDelaySec = 0.003;

// The room's impulse response at a sample rate, per unit of the direct sound, from the direct
// sound's arrival on: sample 0 is 1 (the direct sound), the tail follows until the slowest band
// has decayed by 120 dB (at most 8 s). The same room gives the same response at a rate every time.
std::vector<double> RoomResponse(const RoomConfig& room, uint32_t rate);

// A room's response kept per rate, and its DFT over the blocks the board plays.
class RoomModel {
 public:
  explicit RoomModel(const RoomConfig& config = {}) : config_(config) {}
  const RoomConfig& Config() const { return config_; }
  const std::vector<double>& Response(uint32_t rate);
  // The response wrapped onto a block of n samples (what a periodic signal of period n meets),
  // transformed: bins 0..n/2.
  void BlockBins(uint32_t rate, size_t n, std::complex<double>* bins);

 private:
  RoomConfig config_;
  std::map<uint32_t, std::vector<double>> responses_;
  hardware::AnalogDft dft_;
};

}  // namespace bench
