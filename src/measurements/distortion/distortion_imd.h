#pragma once
// Intermodulation of two tones, each figure one number in percent:
//   SMPTE  60 Hz and 7 kHz at 4:1; the sidebands 7 kHz +- n 60 Hz (n = 1..4), rms, re the 7 kHz
//          tone
//   CCIF   19 and 20 kHz at 1:1; the difference tone at 1 kHz re the sum of the two tones
// Both stimuli are whole numbers of periods in one block of 12800 samples at 51.2 kHz (4 Hz bins).
#include <cstdint>
#include <vector>

struct TwoTone {
  double lowHz, highHz;
  double lowShare;  // of the peak, the rest is the high tone's
};
constexpr TwoTone kSmpte{60.0, 7000.0, 0.8};
constexpr TwoTone kCcif{19000.0, 20000.0, 0.5};
constexpr int32_t kTwoToneBlock = 12800;

// The block of play codes for the tones at `amplitude` codes of peak, sampled at `rate`.
std::vector<int16_t> TwoToneBlock(const TwoTone& tones, double amplitude, double rate);
// The figures from one block of input volts at `rate`, in percent.
double SmptePercent(const std::vector<double>& volts, double rate);
double CcifPercent(const std::vector<double>& volts, double rate);

struct ImdResult {
  float smptePercent = 0.0f, ccifPercent = 0.0f;
  bool valid = false;
};
// Plays each stimulus at the generator level, captures a block of input A on the range it asks
// for, and reads its figure; at 51.2 kHz only (the CCIF tones need it).
ImdResult MeasureImd();
