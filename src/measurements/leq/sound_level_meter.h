#pragma once
// The sound level meter: frequency-weighted samples squared and time-weighted (Fast 125 ms,
// Slow 1 s, Impulse 35 ms rising and 1.5 s falling), and what it reports of a run: Leq (the
// energy mean), Lmax and Lmin of the time-weighted level, Lpeak of the weighted samples, the
// levels exceeded for 10, 50 and 90 % of the time, and one row a second for the log. Pure: samples
// in (pascals, or volts for dBV), levels out.
#include <complex>
#include <cstdint>
#include <functional>
#include <vector>

#include "measurements/leq/frequency_weighting.h"

enum class TimeWeighting : uint8_t { Fast, Slow, Impulse };

struct SoundLevelSettings {
  FrequencyWeighting frequency = FrequencyWeighting::A;
  TimeWeighting time = TimeWeighting::Fast;
  double reference = 20e-6;  // the 0 dB of the levels: 20 uPa, or 1 V for dBV
};

// One second of the run for the log.
struct SoundLevelSecond {
  double endSec;  // elapsed time at its end
  double leq;     // over that second
  double level;   // the time-weighted level at its end
  double lmax;    // of the time-weighted level in it
};

struct SoundLevelResult {
  double elapsedSec = 0;
  double leq = 0, lmax = 0, lmin = 0, lpeak = 0;
  double l10 = 0, l50 = 0, l90 = 0;
  double level = 0;  // the time-weighted level now
  std::vector<SoundLevelSecond> seconds;
};

// The time constants (seconds) of a time weighting, rising and falling.
void TimeConstants(TimeWeighting time, double& riseSec, double& fallSec);

class SoundLevelMeter {
 public:
  // correction: the microphone's response (divided out), or none.
  SoundLevelMeter(const SoundLevelSettings& settings, double sampleRate,
                  const std::function<std::complex<double>(double hz)>& correction = nullptr);
  // Samples in the settings' unit, the run carrying on from the previous call.
  void Add(const double* samples, size_t count);
  // Takes in what the weighting filter still holds; Add may follow.
  void Flush();
  // Everything so far.
  SoundLevelResult Result() const;
  // The time-weighted level of every statistics step (10 ms) so far, for a history graph.
  const std::vector<float>& History() const { return history_; }

 private:
  void Weighted(const std::vector<double>& samples);
  double Db(double meanSquare) const;

  SoundLevelSettings settings_;
  double rate_;
  WeightingFilter filter_;
  double rise_;  // the average's factor per sample
  double fall_;  // Impulse's hold: how much of the held value is left after a sample
  double average_ = 0, detector_ = 0;
  uint64_t samples_ = 0;
  double energy_ = 0, peak_ = 0;
  double maxSquare_ = 0, minSquare_ = 0;
  bool anyMin_ = false;
  uint64_t settleSamples_ = 0;  // five rising time constants
  uint64_t stepSamples_;        // samples in a statistics step
  std::vector<float> history_;  // the time-weighted level at the end of each step
  double secondEnergy_ = 0, secondMax_ = 0;
  uint64_t secondSamples_ = 0;
  std::vector<SoundLevelSecond> seconds_;
  std::vector<double> scratch_;
};
