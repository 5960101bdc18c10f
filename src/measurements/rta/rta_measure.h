#pragma once
// The real-time analyser on the board: the generator's periodic pink noise from the play buffer
// with input A captured in step with it, one period a block, or the field at the microphone as it
// is; levels in dBV, or in dB SPL through the microphone's sensitivity and mic.cal. rta.cal, the
// loopback's input A at the third-octave centres as the calibration measured it, is taken off
// as the board's own response (between its centres in log frequency).
#include <cstdint>
#include <string>
#include <vector>

#include "measurements/rta/rta_analysis.h"

// Samples in a block, and in a period of the generator's pink noise.
constexpr size_t kRtaBlockSize = 16384;

struct RtaRun {
  RtaSettings analysis;
  bool generator = true;  // play pink noise; otherwise listen to what is there
  double mvPerPa = 0.0;   // 0: dBV
  bool micCal = true;
  uint32_t seed = 1;  // the pink noise's phases
};

struct RtaSpectrum {
  std::vector<OctaveBand> bands;
  std::vector<double> level, peak, last;  // dB, corrections applied
  int blocks = 0;
  bool spl = false;
  uint32_t sampleRate = 0;
  std::string calibrationNote;  // why rta.cal was not used, when it was there and was not
};

// One period of pink noise, kRtaBlockSize codes: every bin from 10 Hz to 0.45 of the rate with
// power falling 3 dB an octave, at phases drawn from the seed, peaking at peakCode.
std::vector<int16_t> PinkPeriod(uint32_t sampleRate, uint32_t seed, int16_t peakCode);
// The correction at hz from rows of (centre Hz, dB) rising in frequency: linear in log frequency
// between rows, the end rows' beyond them; 0 without rows.
double RtaCalibrationDb(const std::vector<std::pair<double, double>>& rows, double hz);
// The rows of an rta.cal measured on the analogue side the board now runs on (its own, or the
// sound card with the settings its record holds); none, and the reason in `note`, for another's.
std::vector<std::pair<double, double>> RtaCalibrationRowsHere(const std::vector<uint8_t>& bytes,
                                                              std::string& note);
// Input A's rows of an rta.cal file's bytes; none when the file is refused.
std::vector<std::pair<double, double>> RtaCalibrationRows(const std::vector<uint8_t>& bytes);

// Starts a run: the pink noise when it plays, the input range; then blocks one at a time.
class RtaSession {
 public:
  explicit RtaSession(const RtaRun& run);
  ~RtaSession();
  RtaSession(const RtaSession&) = delete;
  RtaSession& operator=(const RtaSession&) = delete;
  // Captures and analyses one block.
  void Step();
  RtaSpectrum Spectrum() const;
  RtaAnalyzer& Analyzer() { return analyzer_; }

 private:
  RtaRun run_;
  RtaAnalyzer analyzer_;
  std::vector<int16_t> codes_;
  std::vector<double> block_;
  std::vector<std::pair<double, double>> rtaCal_;
  std::string calibrationNote_;
  bool first_ = true;
};

// A whole run of `averages` blocks.
RtaSpectrum MeasureRta(const RtaRun& run);
