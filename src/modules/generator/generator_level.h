#pragma once
// The generator panel ("GENERATOR LEVEL", F4 and "&GenLev    "): a continuous sine played from
// the play buffer at a level and frequency the operator sets. The sine goes on after the panel
// closes, until F1 (ModuleF1Service) stops it, here, at the menu or in a measurement.
#include <cstdint>

#include "board/acquisition_settings.h"

constexpr float kGeneratorMinLevelDb = -63.0f;
constexpr float kGeneratorMaxLevelDb = 12.0f;
constexpr float kGeneratorMinHz = 10.0f;
constexpr float kGeneratorMaxHz = 20000.0f;
// Above this share of the sampling rate the codec's anti-alias filter eats the sine.
constexpr float kGeneratorBandShare = 0.45f;

// The one rule of the level keys (F7/F8 by 1 dB, Shift by 0.1 dB), on every screen and in the
// panel: the level after a step, on whole tenths and within the generator's range. Whole tenths,
// because a run of 0.1 dB steps in float drifts off them, and the level set must be the one shown.
float SteppedLevelDb(float levelDb, float stepDb);

// What the operator asked for last; the level itself is the board's OutputLevelDb.
extern float GeneratorFrequency;
// `value` 1 opens the panel on `settings` (its SampleRate is the rate the sine plays at and is
// edited here); 0 only (re)starts the sine from the values set last, without a window.
void GeneratorLevelDialog(AcquisitionSettings& settings, int16_t value);

// The highest frequency the panel accepts at a sampling rate.
float GeneratorTopHz(uint16_t sampleRate);
