#pragma once
// FFT analysis: the spectrum of a block of the captured input with the library's FFTs (float
// or fixed point), sizes 1024 to 16384, four windows, power averaging, in dBV or in dB SPL from
// the microphone's sensitivity, with the peak and, for a generator sine, its THD and noise.
#include <cstdint>
#include <string>
#include <vector>

enum FftWindowKind : uint8_t {
  kWindowRectangular,
  kWindowHann,
  kWindowBlackmanHarris,
  kWindowFlatTop
};
enum FftArithmetic : uint8_t { kFftFloat, kFftFixed };

struct FftSettings {
  int32_t size = 16384;  // 1024, 2048, 4096, 8192 or 16384
  uint8_t window = kWindowBlackmanHarris;
  uint8_t arithmetic = kFftFloat;
  uint8_t averages = 1;         // 1 to 64 blocks, averaged in power
  bool splUnits = false;        // dB SPL through the channel's sensitivity instead of dBV
  uint8_t channel = 0;          // capture channel mode: 0 A, 1 B, 3 A - B
  float generatorHz = 1000.0f;  // 0: the generator stays silent
};

struct FftSpectrum {
  uint16_t sampleRate = 0;
  int32_t size = 0;
  std::vector<float> rmsVolts;      // per bin 0 .. size/2, the RMS of a sine on that bin
  float peakHz = 0, peakLevel = 0;  // in the display unit
  float thdPercent = 0;             // harmonics 2 to 9 of the peak over the peak
  float noiseVolts = 0;             // RMS of what is neither the peak nor its harmonics
  float fundamentalVolts = 0;       // RMS of the peak, summed over the window's main lobe
};

// The window's samples and its coherent gain (mean value).
std::vector<float> FftWindow(uint8_t kind, int32_t size);
// The spectrum of samples in volts (size of them) as FftSpectrum::rmsVolts; fixed point
// scales the block into 16 bits first.
std::vector<float> BlockSpectrum(const std::vector<float>& volts, uint8_t window,
                                 uint8_t arithmetic);
// A tone near DC as the fit of the blocks found it (tone_fit.h): cycles per sample, and the
// mean-square volts of harmonics 1 to 9 averaged over the blocks (index 0 unused).
struct NearDcTone {
  double cycles = 0;
  std::vector<double> powers;
};

// Peak, THD and noise into s (sampleRate set) from ac, the spectrum of the blocks' AC part: s's
// spectrum with its lowest bins those of the blocks without their mean. The peak is the largest
// bin above DC; each bin counts once, to the peak or the first harmonic whose lobe reaches it.
// A peak within two lobe widths of DC, where lobes overlap, takes its frequency, level and THD
// from fitted when there is one.
void AnalyseSpectrum(FftSpectrum& s, const std::vector<float>& ac, uint8_t window,
                     const NearDcTone* fitted = nullptr);
// Blocks of volts (all of one size) averaged in power, then analysed: what MeasureSpectrum does
// with its captures.
class SpectrumAverage {
 public:
  SpectrumAverage(uint8_t window, uint8_t arithmetic);
  void Add(const std::vector<float>& volts);
  // rmsVolts, peak, THD and noise into s (its sampleRate set).
  void Finish(FftSpectrum& s) const;

 private:
  uint8_t window_, arithmetic_;
  int blocks_ = 0;
  std::vector<double> power_, lowPower_;
  int fitBlocks_ = 0;  // blocks whose peak lay near DC, fitted at tone_.cycles
  NearDcTone tone_;
};

// Level of RMS volts in the display unit: dBV, or dB SPL with sensitivityDb the dB SPL that
// gives 1 V (the acquisition record's figure).
float SpectrumLevel(float rmsVolts, bool spl, float sensitivityDb);

// Plays the generator sine (when asked), captures and averages; the board's present rate and
// range apply, with the range chosen once so the block stays inside full scale.
FftSpectrum MeasureSpectrum(const FftSettings& settings);

// "VARO FFT" files: magic, version, settings and the spectrum; false when unusable.
bool SaveSpectrumFile(const char* dosName, const FftSettings& settings, const FftSpectrum& s);
bool LoadSpectrumFile(const char* dosName, FftSettings& settings, FftSpectrum& s, std::string& why);
// Text: "frequency level" lines with '*' header lines.
std::string SpectrumText(const FftSpectrum& s, bool spl, float sensitivityDb);

// The module window (command 50).
void FftAnalysisWindow();
