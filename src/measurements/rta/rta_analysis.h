#pragma once
// The real-time analyser's arithmetic: each block's power spectrum summed into fractional-octave
// bands with each band filter's power gain at every bin, then averaged over blocks (linearly over
// N, or exponentially with a time constant of N blocks) and held at its peak. A block that is
// one period of a periodic signal (the generator's pink noise, captured in step with it) is taken
// whole: its bins are the signal's lines, so each band's power is exactly what the band filter
// would pass. Any other block is Hann-windowed. Pure: samples in, band powers out.
#include <complex>
#include <cstdint>
#include <vector>

#include "dsp/complex_fft.h"
#include "measurements/rta/octave_bands.h"

enum class RtaAveraging : uint8_t { Linear, Exponential };

struct RtaSettings {
  int fraction = 3;  // bands per octave: 1, 3, 6, 12, 24
  int averages = 4;  // N
  RtaAveraging averaging = RtaAveraging::Linear;
};

class RtaAnalyzer {
 public:
  // blockSize: a power of two. periodic: each block is a whole period of the signal.
  RtaAnalyzer(const RtaSettings& settings, double sampleRate, size_t blockSize, bool periodic);
  const std::vector<OctaveBand>& Bands() const { return bands_; }
  size_t BlockSize() const { return size_; }

  // One block of BlockSize samples in the signal's unit (volts or pascals).
  void Add(const double* block);
  // Starts the averages and the peak hold again.
  void Reset();
  int Blocks() const { return blocks_; }
  // Mean-square value per band (unit^2): of the last block, of the average, held at the peak.
  const std::vector<double>& Last() const { return last_; }
  const std::vector<double>& Average() const { return average_; }
  const std::vector<double>& Peak() const { return peak_; }
  // The average is complete: N blocks in a linear average (an exponential one always is).
  bool Done() const;

 private:
  struct Weights {
    size_t first;
    std::vector<double> gain;  // of bins first, first + 1, ...
  };

  RtaSettings settings_;
  size_t size_;
  ComplexFft fft_;
  std::vector<double> window_;  // empty for a periodic block
  double windowPower_ = 1.0;    // mean square of the window
  std::vector<OctaveBand> bands_;
  std::vector<Weights> weights_;
  std::vector<std::complex<double>> work_;
  std::vector<double> binPower_;
  std::vector<double> last_, average_, peak_;
  int blocks_ = 0;
};

// A band power as a level: dB re reference^2.
double BandLevelDb(double meanSquare, double reference);
