/*
 * Runs the analyser on the board, from pink noise and capture to corrected band levels. A session
 * loads rta.cal and starts any noise when it is constructed, captures one block per Step, and
 * stops the noise when destroyed. Spectrum converts the analyser's powers to dB and subtracts the
 * corrections without changing the session, so it can be called between steps. MeasureRta is that
 * whole sequence in one call.
 */
#include "measurements/rta/rta_measure.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <random>

#include "board/board_registers.h"
#include "board/playback.h"
#include "board/sample_buffers.h"
#include "board/sine_engine.h"
#include "dsp/complex_fft.h"
#include "machine/memory.h"
#include "modules/calibration/calibration_files.h"
#include "modules/calibration/card_calibration.h"
#include "modules/generator/generator_service.h"
#include "modules/generator/ranged_capture.h"
#include "platform/dos.h"
#include "state/mic_calibration.h"

std::vector<int16_t> PinkPeriod(uint32_t sampleRate, uint32_t seed, int16_t peakCode) {
  const size_t n = kRtaBlockSize;
  std::vector<std::complex<double>> bins(n);
  std::mt19937 random(seed);
  const double binHz = double(sampleRate) / double(n);
  // Beyond the bands' mid-band range, so the end bands' skirts are filled too.
  const double top = 0.45 * sampleRate;
  for (size_t k = 1; k < n / 2; ++k) {
    // The top 24 bits become a fraction in [0, 1). The draw comes before the range test, so a
    // bin's phase depends on the seed and k alone, not on the sample rate.
    const double phase = 2 * std::numbers::pi * double(random() >> 8) * 0x1p-24;
    const double hz = binHz * double(k);
    if (hz < 10 || hz > top) continue;
    // Amplitude 1/sqrt(f) means power 1/f: 0.1 at 100 Hz and 0.0707 at 200 Hz, half the power.
    bins[k] = std::polar(1 / std::sqrt(hz), phase);
    // The mirrored conjugate makes the inverse transform real, which is why just the real parts
    // are used below.
    bins[n - k] = std::conj(bins[k]);
  }
  ComplexFft(n).Inverse(bins.data());
  double peak = 0;
  for (const auto& v : bins) peak = std::max(peak, std::fabs(v.real()));
  std::vector<int16_t> codes(n);
  // Dividing by the period's own peak cancels any scaling in the inverse transform and puts the
  // largest sample at peakCode in magnitude.
  for (size_t i = 0; i < n; ++i) codes[i] = int16_t(std::lrint(bins[i].real() / peak * peakCode));
  return codes;
}

std::vector<std::pair<double, double>> RtaCalibrationRows(const std::vector<uint8_t>& bytes) {
  std::vector<std::pair<double, double>> rows;
  RtaCalibration file;
  if (DecodeRtaCalibration(bytes, file) != CalibrationFileStatus::Ok) return rows;
  for (const RtaCalibrationBand& b : file.records) rows.push_back({b.centreHz, b.levelDb[0]});
  return rows;
}

std::vector<std::pair<double, double>> RtaCalibrationRowsHere(const std::vector<uint8_t>& bytes,
                                                              std::string& note) {
  note.clear();
  if (!CalibrationFitsCard("rta.cal", bytes, note)) {
    note += "; it is not used";
    return {};
  }
  return RtaCalibrationRows(bytes);
}

double RtaCalibrationDb(const std::vector<std::pair<double, double>>& rows, double hz) {
  if (rows.empty()) return 0.0;
  // These two returns leave hz strictly between the first and last rows, so the search below stops
  // inside the vector.
  if (hz <= rows.front().first) return rows.front().second;
  if (hz >= rows.back().first) return rows.back().second;
  size_t j = 1;
  while (rows[j].first < hz) ++j;
  // With rows (1000, 0) and (2000, 1), 1414 Hz gives t = 0.5 and so 0.5 dB.
  const double t = std::log(hz / rows[j - 1].first) / std::log(rows[j].first / rows[j - 1].first);
  return rows[j - 1].second + t * (rows[j].second - rows[j - 1].second);
}

namespace {

// The pink noise peaks at a quarter of full scale: its crest factor leaves the DAC room, and the
// output attenuator sets the level.
constexpr int16_t kPinkPeakCode = 8192;

void StartPink(uint32_t seed) {
  // The output level's fine factor below the attenuator's step, as the sine takes it.
  const auto peak = int16_t(std::lrint(kPinkPeakCode * std::min(1.0f, OutputFineFactor)));
  // Made at the same rate the session gives its analyser, with a period as long as its block, so
  // the noise's lines fall on the analyser's bins.
  const std::vector<int16_t> codes = PinkPeriod(SineSampleRate, seed, peak);
  uint8_t* play = machine::TheMemory().At(PlayBuffer);
  std::memcpy(play, codes.data(), 2 * codes.size());
  StartPlayback(int32_t(codes.size()));
  // Three periods go by before the session can capture, so the first block does not contain the
  // start of the noise.
  for (int pass = 0; pass < 3; ++pass) WaitPlaybackPeriod();
}

}  // namespace

RtaSession::RtaSession(const RtaRun& run)
    : run_(run), analyzer_(run.analysis, double(SineSampleRate), kRtaBlockSize, run.generator) {
  std::vector<uint8_t> contents;
  // Without the file the rows stay empty and the correction is 0 dB.
  if (dos::ReadFile("rta.cal", contents))
    rtaCal_ = RtaCalibrationRowsHere(contents, calibrationNote_);
  if (NoBoard) return;
  if (run.generator) StartPink(run.seed);
}

RtaSession::~RtaSession() {
  if (run_.generator && GeneratorRunning) StopPlayback();
}

void RtaSession::Step() {
  // Only the first block goes through CaptureInRange; the later ones are plain captures.
  if (first_)
    CaptureInRange(int32_t(kRtaBlockSize), 0, run_.generator, codes_);
  else
    CaptureChannel(int32_t(kRtaBlockSize), 0, run_.generator, codes_);
  first_ = false;
  // Read after the capture, so it matches the range in use then. With a microphone the result is
  // in pascals: at 50 mV/Pa, 0.1 V becomes 2 Pa.
  const double scale = double(VoltsPerCode()) / (run_.mvPerPa > 0 ? run_.mvPerPa * 1e-3 : 1.0);
  block_.resize(codes_.size());
  for (size_t i = 0; i < codes_.size(); ++i) block_[i] = codes_[i] * scale;
  analyzer_.Add(block_.data());
}

RtaSpectrum RtaSession::Spectrum() const {
  RtaSpectrum s;
  s.bands = analyzer_.Bands();
  s.blocks = analyzer_.Blocks();
  s.spl = run_.mvPerPa > 0;
  s.sampleRate = SineSampleRate;
  // 20 micropascals is the reference of dB SPL, so 1 Pa reads 94 dB; dBV refers to 1 V.
  const double reference = s.spl ? 20e-6 : 1.0;
  for (size_t b = 0; b < s.bands.size(); ++b) {
    const double hz = s.bands[b].exact;
    double correction = RtaCalibrationDb(rtaCal_, hz);
    double micDb = 0, degrees = 0;
    // The microphone's correction applies just to SPL runs that ask for it, at frequencies where
    // MicCalibrationAt succeeds.
    if (s.spl && run_.micCal && MicCalibrationAt(hz, micDb, degrees)) correction += micDb;
    s.level.push_back(BandLevelDb(analyzer_.Average()[b], reference) - correction);
    s.peak.push_back(BandLevelDb(analyzer_.Peak()[b], reference) - correction);
    s.last.push_back(BandLevelDb(analyzer_.Last()[b], reference) - correction);
  }
  s.calibrationNote = calibrationNote_;
  return s;
}

RtaSpectrum MeasureRta(const RtaRun& run) {
  RtaSession session(run);
  const int blocks = std::max(1, run.analysis.averages);
  for (int b = 0; b < blocks; ++b) session.Step();
  return session.Spectrum();
}
