#pragma once
// A tone and its harmonics fitted to a block by weighted least squares: where a tone lies a few
// bins above DC its window lobe overlaps its own image from the negative frequencies and the
// lobes of its harmonics, and no sum of bins can tell them apart; a fit of DC and the harmonic
// series at the tone's frequency does.
#include <cstdint>
#include <vector>

constexpr int kFittedHarmonics = 9;

// The tone's frequency in cycles per sample: the one between low and high at which its harmonic
// series (with DC) explains the most of the block; the range should hold one tone, a bin or so
// either side.
double FindToneCycles(const std::vector<float>& volts, const std::vector<float>& weight, double low,
                      double high);

// Mean-square volts of harmonics 1 .. kFittedHarmonics of a tone at cycles per sample (index 0
// unused), fitted together with DC; a harmonic at or above half the rate is left out (0).
std::vector<double> HarmonicPowers(const std::vector<float>& volts,
                                   const std::vector<float>& weight, double cycles);
