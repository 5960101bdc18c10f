#pragma once
// The sound level meter on the board: input A in blocks, turned into pascals by the
// microphone's sensitivity (or kept in volts for dBV) with mic.cal's response divided out, and
// fed to the meter.
#include <cstdint>
#include <vector>

#include "measurements/leq/sound_level_meter.h"

struct LeqSettings {
  SoundLevelSettings meter;
  double mvPerPa = 0.0;  // 0: levels in dBV
  bool micCal = true;    // divide out mic.cal's response when there is one
};

// Frames of one capture: half a second at 51200 Hz.
constexpr int32_t kLeqBlockFrames = 25600;

// A meter for the board's rate and the settings, with mic.cal's response when asked and loaded.
SoundLevelMeter MakeBoardMeter(const LeqSettings& settings);
// Input A's codes in the meter's unit (pascals, or volts at 0 mV/Pa).
void CodesToUnits(const std::vector<int16_t>& codes, double mvPerPa, std::vector<double>& out);
// `seconds` of input A through a meter; the captures follow each other with the board's pause
// between them, which the meter does not see.
SoundLevelResult MeasureSoundLevel(const LeqSettings& settings, double seconds);
