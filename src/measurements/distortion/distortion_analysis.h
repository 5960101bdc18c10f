#pragma once
// Harmonic distortion of one tone, from a capture that holds a whole number of its periods: the
// fundamental, H2..H9 re the fundamental, THD over the harmonics asked for, THD+N (all that is
// not the fundamental), and what a production line listens for as rub and buzz: the energy of
// H10 and up, and the crest factor of what is left once the fundamental and H2..H5 are gone.
// Pure: samples in, a point out.
#include <cstddef>
#include <cstdint>

constexpr int kHighestHarmonic = 9;
constexpr int kHarmonicSlots = kHighestHarmonic - 1;  // H2..H9
// A harmonic that lies at or above half the sample rate cannot be read: its slot holds this.
constexpr float kNotMeasured = -1.0f;

#pragma pack(push, 1)
struct DistortionPoint {
  float frequency;                  // Hz, as played
  float fundamentalVolts;           // rms at input A
  float harmonics[kHarmonicSlots];  // H2..H9, amplitude re the fundamental, or kNotMeasured
  float thd;                        // re the fundamental, over H2..H(harmonics asked for)
  float thdn;                       // rms of all but the fundamental and DC, re the fundamental
  float highHarmonics;              // rms of H10 and up below half the rate, re the fundamental
  float residualCrest;              // peak / rms of the capture without DC, H1..H5
  float generatorDb;                // the generator level the point was measured at
  // H2..H9's phases in degrees, -180 .. 180, each as a sine's re k times the fundamental's
  // (wherever the tone starts, x^2 reads -90, x^3 and -x^2 read 180); NaN where not measured.
  float harmonicPhases[kHarmonicSlots];
};
#pragma pack(pop)
static_assert(sizeof(DistortionPoint) == 92);

// The phase of harmonic k re k times the fundamental's, from both in radians, in degrees within
// -180 .. 180.
float RelativePhaseDegrees(double harmonicRadians, double fundamentalRadians, int k);

// volts: n samples at the input holding `periods` whole periods of the tone. THD sums
// H2..H`harmonics` (2..9) of those that are measured.
DistortionPoint AnalyseHarmonics(const double* volts, int32_t n, int32_t periods, int harmonics);

// The magnitude (peak) of bin `bin` of n samples.
double BinMagnitude(const double* x, int32_t n, int64_t bin);

// THD of a point's harmonic slots over H2..H`harmonics`, skipping those not measured.
float ThdOf(const float* harmonics, int count);

// Ratio and percent, dB re the fundamental; a ratio of 0 reads as -200 dB.
inline float Percent(float ratio) {
  return 100.0f * ratio;
}
float RatioDb(float ratio);
