#include "hardware/analog/front_end.h"

#include <cmath>

namespace hardware {

namespace {

double DbToGain(double db) {
  return std::pow(10.0, db / 20.0);
}

// splitmix64: a tiny generator that gives every seed its own fixed board.
uint64_t Mix(uint64_t& state) {
  uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

double Uniform(uint64_t& state, double low, double high) {
  return low + (high - low) * double(Mix(state) >> 11) / double(1ull << 53);
}

// Gains of the eight settings the range ladder uses, trimmed at the factory to the driver's
// table; every other setting follows the nominal 1.5 dB code steps, 20 dB boost and 30 dB pad.
struct LadderGain {
  bool padIn;
  int code;
  bool boost;
  double gain;
};
constexpr LadderGain kLadder[] = {
    {false, 15, true, 133.352}, {false, 7, true, 33.4965}, {false, 0, true, 10.0},
    {false, 7, false, 3.496},   {false, 0, false, 1.0},    {true, 0, true, 0.316},
    {true, 7, false, 0.1059},   {true, 0, false, 0.0316},
};
constexpr double kPadGain = 0.0316;
constexpr double kBoostGain = 10.0;

// Input-referred noise of the front end in volts rms, and the ADC's own floor in codes rms.
constexpr double kInputNoiseVolts = 3e-6;
constexpr double kAdcNoiseCodes = 1.0;

}  // namespace

FrontEnd::FrontEnd(const BoardSettings& settings) : ideal_(settings.ideal) {
  uint64_t state = settings.seed * 0x2545F4914F6CDD1Dull + 12345;
  if (!ideal_) {
    // A few tenths of a dB per step and per setting, fixed for the board's life.
    for (double& e : outputErrorDb_) e = Uniform(state, -0.3, 0.3);
    for (double& e : inputErrorDb_) e = Uniform(state, -0.3, 0.3);
    channelErrorDb_[0] = 0.0;
    channelErrorDb_[1] = Uniform(state, -0.05, 0.05);
    for (double& o : dcOffset_) o = Uniform(state, -20.0, 20.0);
  }
  for (int p = 0; p < 64; ++p)
    outputVoltsPerCode_[p] =
        kDacFullScaleVolts / 32768.0 * DbToGain((8 - p) * 1.5 + outputErrorDb_[p]);
}

double FrontEnd::NominalInputGain(bool padIn, int gainCode, bool boost) {
  for (const LadderGain& l : kLadder)
    if (l.padIn == padIn && l.code == gainCode && l.boost == boost) return l.gain;
  return (padIn ? kPadGain : 1.0) * (boost ? kBoostGain : 1.0) * DbToGain(1.5 * gainCode);
}

double FrontEnd::InputErrorDb(int channel, bool padIn, int gainCode, bool boost) const {
  return inputErrorDb_[InputIndex(padIn, gainCode, boost)] + channelErrorDb_[channel & 1];
}

double FrontEnd::InputCodesPerVolt(int channel, bool padIn, int gainCode, bool boost) const {
  return 32768.0 / kAdcFullScaleVolts * NominalInputGain(padIn, gainCode, boost) *
         DbToGain(InputErrorDb(channel, padIn, gainCode, boost));
}

double FrontEnd::NoiseCodes(double codesPerVolt) const {
  if (ideal_) return 0.0;
  double analog = kInputNoiseVolts * codesPerVolt;
  return std::sqrt(analog * analog + kAdcNoiseCodes * kAdcNoiseCodes);
}

}  // namespace hardware
