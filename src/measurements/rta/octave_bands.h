#pragma once
// Fractional-octave bands with base-10 mid-band frequencies: 1000 Hz x G^(x/b) for an odd
// number b of bands per octave and 1000 Hz x G^((2x+1)/(2b)) for an even one, G = 10^(3/10);
// the edges lie G^(1/(2b)) either side. Each band's filter is the analogue sixth-order
// Butterworth band-pass between the edges, applied bin by bin to a spectrum: no bilinear
// transform warps its lower skirt near the Nyquist frequency, and it stays inside the class-1
// limits of fractional-octave filters in every band.
#include <vector>

constexpr double kOctaveRatio = 1.9952623149688795;  // G = 10^(3/10)

struct OctaveBand {
  double nominal;  // the centre as the bands are named: 31.5, 1000, 1250 ...
  double exact;    // mid-band frequency, Hz
  double lower, upper;
};

// The bands of 1/fraction octave (1, 3, 6, 12 or 24) whose mid-band lies from 25 Hz to 20 kHz
// and whose upper edge stays below 0.48 of the sample rate.
std::vector<OctaveBand> OctaveBands(int fraction, double sampleRate);
// The nominal name of a mid-band frequency: from the series 1, 1.25, 1.6, 2, 2.5, 3.15, 4, 5,
// 6.3, 8 for octave and third-octave bands, else three significant figures.
double NominalCentre(double exactHz, int fraction);
// The band filter's power gain at hz (0 .. sampleRate / 2).
double BandPowerGain(const OctaveBand& band, double sampleRate, double hz);
