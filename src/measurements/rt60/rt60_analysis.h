#pragma once
// Reverberation time from an impulse response, per octave or third-octave band: the band's
// response from a sixth-order Butterworth band-pass, its energy integrated backwards (Schroeder)
// up to where it meets the noise floor, and the decay rates and energy ratios read from that.
//
// The noise floor is handled by Lundeby's iteration: the squared response is averaged over
// intervals, the background is taken from its end, a line fitted to the decay meets it at the
// crosspoint; intervals, background and late decay are then refined from the crosspoint until it
// settles. The integration stops at the crosspoint and adds the energy the late decay line holds
// beyond it.
#include <cstddef>
#include <cstdint>
#include <vector>

enum class Rt60Bands : uint8_t { Octave, Third };

// The decay range a time needs: 10 dB above the noise below the bottom of its fit.
constexpr double kEdtRangeDb = 20.0;
constexpr double kT20RangeDb = 35.0;
constexpr double kT30RangeDb = 45.0;

// A line fitted to the decay curve: the reverberation time it gives (60 dB over its slope) and
// its correlation coefficient (-1 for a perfectly straight decay). valid is false when the decay
// range was too short for it; the time is then 0.
struct DecayFit {
  bool valid = false;
  double seconds = 0.0;
  double r = 0.0;
  // The line, dB against seconds from the onset, for drawing it.
  double interceptDb = 0.0, slopeDbPerSec = 0.0;
};

struct Rt60Band {
  double centreHz = 0.0;  // nominal
  DecayFit edt, t20, t30;
  double c50Db = 0.0, c80Db = 0.0;
  double d50Percent = 0.0;
  double tsSec = 0.0;     // centre time
  double rangeDb = 0.0;   // from the band's peak to its noise floor
  double crossSec = 0.0;  // where the decay meets the noise, from the onset
  // The Schroeder curve in dB re its start, one value per decayStepSec from the onset.
  std::vector<float> decayDb;
  double decayStepSec = 0.001;

  bool TooShortForT20() const { return rangeDb < kT20RangeDb; }
  bool TooShortForT30() const { return rangeDb < kT30RangeDb; }
};

struct Rt60Result {
  double sampleRate = 0.0;
  Rt60Bands bands = Rt60Bands::Octave;
  // Where the response rises to 20 dB below its peak; each band counts from there plus its
  // band-pass's group delay.
  double onsetSec = 0.0;
  std::vector<Rt60Band> band;
};

// The nominal centres of the bands analysed at a rate: octaves 63 Hz to 8 kHz, thirds 50 Hz to
// 10 kHz, those whose upper edge stays below 0.45 of the rate.
std::vector<double> Rt60Centres(Rt60Bands bands, double sampleRate);
// The exact (base-10) centre of a nominal one.
double Rt60ExactCentre(Rt60Bands bands, double nominalHz);

Rt60Result AnalyseRt60(const std::vector<double>& impulse, double sampleRate, Rt60Bands bands);

// Pieces of the analysis, for its tests.
// The response filtered by the band-pass of one band (exact centre, edges at G^(+-1/2b)).
std::vector<double> Rt60BandFilter(const std::vector<double>& impulse, double sampleRate,
                                   Rt60Bands bands, double exactCentreHz);
// The band-pass's group delay at its centre, seconds: the band's onset is the response's plus it.
double Rt60BandDelay(double sampleRate, Rt60Bands bands, double exactCentreHz);
struct NoiseFloor {
  double noiseDb = 0.0;      // mean energy per sample of the background, dB
  double peakDb = 0.0;       // of the averaged decay
  size_t cross = 0;          // crosspoint, samples from the start of the energy given
  double lateSlopeDb = 0.0;  // dB per sample of the late decay (negative)
  bool decays = false;       // false: no decay was found above the background
};
NoiseFloor LundebyFloor(const std::vector<double>& energy, double sampleRate);
