#pragma once
// The board's analogue side between the codec and the connectors: the DAC scale and its output
// attenuator, the input attenuator ("pad"), the codec's input gain codes and boost, the ADC
// scale, and what makes a real board imperfect (gain tolerances, DC offset, noise).
#include <array>
#include <cstdint>

namespace hardware {

// A full-scale play sample (32768) gives 1.0 V peak open-circuit at attenuator step 8.
constexpr double kDacFullScaleVolts = 1.0;
// 2.0 V peak at an input on range 0 reads full scale (32768), so an open loopback at 0 dB reads
// half the play code: comfortably inside the ADC with room for the 100.1 ohm divider's rise.
constexpr double kAdcFullScaleVolts = 2.0;
// Series resistance between the generator and the output connector in the internal wiring.
constexpr double kInternalSourceOhms = 100.1;
// Play samples reach the output this many sample periods after the DMA delivered them.
constexpr int kCodecLatencySamples = 8;

struct BoardSettings {
  uint16_t base = 0x300;    // 0x300, 0x310, or 0 for no board
  bool ideal = false;       // an ideal board has no tolerances, no offset and no noise
  uint32_t seed = 1;        // picks the fixed tolerances of a non-ideal board
  uint8_t identity = 0x56;  // the byte at base+4
};

class FrontEnd {
 public:
  explicit FrontEnd(const BoardSettings& settings);

  // Open-circuit volts per play code at attenuator step 0..63 (before muting).
  double OutputVoltsPerCode(int step) const { return outputVoltsPerCode_[step & 63]; }
  // ADC codes per input volt for one channel's settings. padIn: the input attenuator is in.
  double InputCodesPerVolt(int channel, bool padIn, int gainCode, bool boost) const;
  double DcOffsetCodes(int channel) const { return dcOffset_[channel]; }
  // Standard deviation of the input noise in codes at a given gain (codes per volt).
  double NoiseCodes(double codesPerVolt) const;
  bool Ideal() const { return ideal_; }

  // The nominal linear gain of a setting, as the eight ranges of the driver expect it.
  static double NominalInputGain(bool padIn, int gainCode, bool boost);
  // The fixed error of a non-ideal board, in dB, for an output step or an input setting.
  double OutputErrorDb(int step) const { return outputErrorDb_[step & 63]; }
  double InputErrorDb(int channel, bool padIn, int gainCode, bool boost) const;

 private:
  static int InputIndex(bool padIn, int gainCode, bool boost) {
    return (padIn ? 32 : 0) + (boost ? 16 : 0) + (gainCode & 15);
  }

  bool ideal_;
  std::array<double, 64> outputErrorDb_{};
  std::array<double, 64> outputVoltsPerCode_{};
  std::array<double, 64> inputErrorDb_{};   // shared by both channels: one front-end design
  std::array<double, 2> channelErrorDb_{};  // small mismatch between channel A and B
  std::array<double, 2> dcOffset_{};
};

}  // namespace hardware
