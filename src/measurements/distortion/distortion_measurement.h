#pragma once
// The distortion measurement: H2..H9, THD and THD+N of input A against frequency, by the stepped
// sine (each point a tone of whole periods, auto-ranged, analysed alone) or by the exponential
// sweep (one synchronised sweep, deconvolved; each harmonic's impulse windowed at its advance),
// at a generator level; and the two-tone intermodulation figures.
#include <cstdint>
#include <string>

#include "measurements/distortion/distortion_analysis.h"
#include "toolkit/records.h"

// The stepped sweep measures at most this many points, as every curve of the program.
constexpr int kDistortionPoints = 535;

enum class DistortionMethod : uint8_t { Stepped = 0, LogSweep = 1 };
// What the level of a point is held to: the generator level, or a sound pressure at the
// microphone on input A that each stepped point is driven to.
enum class DistortionDrive : uint8_t { Level = 0, TargetSpl = 1 };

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
  DistortionDrive drive = DistortionDrive::Level;
  // The microphone's response from mic.cal divided out of the sound pressure, as the response
  // measurement does with it.
  uint8_t micCorrection = 0;
  uint8_t reserved = 0;
  float targetSplDb = 90.0f;    // dB SPL at the microphone, 40 .. 140
  float sensitivityDb = 94.0f;  // the microphone's: dB SPL that gives 1 V on input A
  // The log sweep's period below 51.2 kHz's 0.32 s, 0.32 .. 10.24 s, or 0 for the default:
  // 1.28 s when the grid starts below 200 Hz, else 0.32 s.
  float sweepSeconds = 0.0f;
};
#pragma pack(pop)
static_assert(sizeof(DistortionSettings) == 32);

// The log sweep's period is 2^14 samples: a longer one is played at a lower board rate, the
// highest whose period is at least the sweep's seconds. The points whose harmonics (up to the
// settings' highest) lie in that sweep's band are read from it; those above from a sweep at
// 51.2 kHz.
uint16_t LogSweepRate(const DistortionSettings& s);

// The fundamental's level as the settings show it: dB SPL at the microphone when the points are
// driven to a target SPL (through the sensitivity, and mic.cal's response at the point's
// frequency when corrected), else dBV rms at input A. NaN for a point without a reading.
double FundamentalLevelDb(const DistortionPoint& p, const DistortionSettings& s);
inline bool SplUnits(const DistortionSettings& s) {
  return s.drive == DistortionDrive::TargetSpl;
}

struct DistortionCurve {
  int count = 0;
  DistortionPoint points[kDistortionPoints];
};

// The measurement by the settings' method.
void MeasureDistortion(const DistortionSettings& settings, DistortionCurve& curve);

// Each point of a stepped sweep from start to stop at the settings' resolution, at the output
// level the generator has, or driven to the target SPL: the point measured again at the level
// its shortfall asks for until it reads within kSplTolerance dB of the target (at most
// kSplSteps times, within the generator's -63 .. +6 dB); the next point starts from that level,
// and the generator is set back to its own level at the end. Input A auto-ranged. Esc ends it
// early (the points so far stay).
void SweepSteppedDistortion(const DistortionSettings& settings, DistortionCurve& curve);
constexpr double kSplTolerance = 0.02;
constexpr int kSplSteps = 8;

// One synchronised exponential sweep from a third of the first point up to just below half the
// rate (the harmonics of the upper points lie inside it), played round and round; one period
// captured and deconvolved, and the points on the grid of the settings' resolution read from the
// harmonics' impulses, with their phases. A longer sweep (LogSweepRate) reads the points its band
// holds, a 51.2 kHz one those above. The sweep's length fixes its lowest f1 (f1 L whole): near
// 28 Hz for 0.32 s, so points below about 56 Hz read nothing there. THD+N has no reading in a
// sweep: it holds -1.
void SweepLogDistortion(const DistortionSettings& settings, DistortionCurve& curve);

// What a production line listens for over a curve: the worst share of H10 and up and the worst
// residual crest factor among its points, and where each lies, and the worst THD; points 0 for
// an empty curve.
struct RubBuzzReading {
  float highHarmonics = 0.0f, highAtHz = 0.0f;  // ratio re the fundamental
  float crest = 0.0f, crestAtHz = 0.0f;
  float thd = 0.0f;  // the worst THD, ratio
  int points = 0;
};
RubBuzzReading WorstRubBuzz(const DistortionCurve& curve);

// Told of each point as the stepped sweep or the log sweep's analysis goes on (a screen shows
// the progress by it); nullptr for none.
extern void (*DistortionStepHook)(float hz);

// The settings dialog's rules at Ok, on numbers read from its fields (a text that is no number
// reads as 0): start and stop within 10 .. 20000 Hz, stop not below start, else 10 and 20000;
// the level within -63 .. +6 dB, else 0; harmonics 2 .. 9, else 9; averages 1 .. 64, else 1;
// the target SPL within 40 .. 140 dB, else 90; the sweep's seconds 0 or 0.32 .. 10.24, else 0.
// Each rule that fails puts its default in place; the result counts them, one beep each.
struct DistortionEntries {
  float startHz, stopHz, levelDb, harmonics, averages, targetSplDb, sweepSeconds;
};
int ApplyDistortionEntries(DistortionSettings& s, const DistortionEntries& entries);
// "DISTORTION SETTINGS", edited in place; its window for tests.
void DistortionSettingsDialog(DistortionSettings& s);
extern toolkit::WindowRecord DistortionSettingsWindow;

// The module window (the menu's Distortion).
void DistortionWindow();
// The marker's read-out on the screen's status line, at most kDistortionReadoutChars long.
constexpr int kDistortionReadoutChars = 74;
std::string DistortionReadout(const DistortionPoint& p, const DistortionSettings& settings);
