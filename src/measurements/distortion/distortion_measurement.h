#pragma once
// The distortion measurement: H2..H9, THD and THD+N of input A against frequency, by the stepped
// sine (each point a tone of whole periods, auto-ranged, analysed alone) or by the exponential
// sweep (one synchronised sweep, deconvolved; each harmonic's impulse windowed at its advance),
// at a generator level; and the two-tone intermodulation figures.
#include <cstdint>

#include "measurements/distortion/distortion_analysis.h"
#include "toolkit/records.h"

// The stepped sweep measures at most this many points, as every curve of the program.
constexpr int kDistortionPoints = 535;

enum class DistortionMethod : uint8_t { Stepped = 0, LogSweep = 1 };

#pragma pack(push, 1)
struct DistortionSettings {
  float startHz = 100.0f, stopHz = 10000.0f;
  uint8_t resolution = 1;  // 1/3 .. 1/48 octave, as the response's
  uint8_t speed = 1;       // 0 "Fast", 1 "Mid", 2 "Slow": the settling count of a point
  uint8_t harmonics = 9;   // the highest harmonic THD sums, 2..9
  DistortionMethod method = DistortionMethod::Stepped;
  float levelDb = 0.0f;  // generator level, -63 .. +6 dB
  // Captures of each stepped point averaged in step with the generator, 1..64: the noise falls
  // by 3 dB per doubling, the harmonics stay.
  uint8_t averages = 1;
  uint8_t reserved[3] = {};
};
#pragma pack(pop)
static_assert(sizeof(DistortionSettings) == 20);

struct DistortionCurve {
  int count = 0;
  DistortionPoint points[kDistortionPoints];
};

// The measurement by the settings' method.
void MeasureDistortion(const DistortionSettings& settings, DistortionCurve& curve);

// Each point of a stepped sweep from start to stop at the settings' resolution, at the output
// level the generator has; input A auto-ranged. Esc ends it early (the points so far stay).
void SweepSteppedDistortion(const DistortionSettings& settings, DistortionCurve& curve);

// One synchronised exponential sweep from a third of the first point up to just below half the
// rate (the harmonics of the upper points lie inside it), played round and round; one period
// captured and deconvolved, and the points on the grid of the settings' resolution read from the
// harmonics' impulses. The sweep's length fixes its lowest f1 (f1 L whole): near 28 Hz at
// 51.2 kHz, so points below about 56 Hz read nothing. THD+N has no reading in a sweep: it
// holds -1.
void SweepLogDistortion(const DistortionSettings& settings, DistortionCurve& curve);

// What a production line listens for over a curve: the worst share of H10 and up and the worst
// residual crest factor among its points, and where each lies; points 0 for an empty curve.
struct RubBuzzReading {
  float highHarmonics = 0.0f, highAtHz = 0.0f;  // ratio re the fundamental
  float crest = 0.0f, crestAtHz = 0.0f;
  int points = 0;
};
RubBuzzReading WorstRubBuzz(const DistortionCurve& curve);

// Told of each point as the stepped sweep or the log sweep's analysis goes on (a screen shows
// the progress by it); nullptr for none.
extern void (*DistortionStepHook)(float hz);

// The settings dialog's rules at Ok, on numbers read from its fields (a text that is no number
// reads as 0): start and stop within 10 .. 20000 Hz, stop not below start, else 10 and 20000;
// the level within -63 .. +6 dB, else 0; harmonics 2 .. 9, else 9; averages 1 .. 64, else 1.
// Each rule that fails puts its default in place; the result counts them, one beep each.
struct DistortionEntries {
  float startHz, stopHz, levelDb, harmonics, averages;
};
int ApplyDistortionEntries(DistortionSettings& s, const DistortionEntries& entries);
// "DISTORTION SETTINGS", edited in place; its window for tests.
void DistortionSettingsDialog(DistortionSettings& s);
extern toolkit::WindowRecord DistortionSettingsWindow;

// The module window (the menu's Distortion).
void DistortionWindow();
