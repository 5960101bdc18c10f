/*
 * Builds the meter to suit the settings and runs captured blocks of input A through it. The
 * sensitivity decides the unit in two places that must agree: the meter's reference level and the
 * scale in CodesToUnits.
 */
#include "measurements/leq/leq_measure.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

#include "board/board_registers.h"
#include "board/sine_engine.h"
#include "modules/generator/generator_service.h"
#include "modules/generator/ranged_capture.h"
#include "state/mic_calibration.h"

SoundLevelMeter MakeBoardMeter(const LeqSettings& settings) {
  SoundLevelSettings meter = settings.meter;
  // Pascals are referred to 20 micropascals, volts to 1 V.
  meter.reference = settings.mvPerPa > 0 ? 20e-6 : 1.0;
  std::function<std::complex<double>(double)> correction;
  double db = 0, degrees = 0;
  // Asking at 1 kHz first shows whether a calibration is there at all.
  if (settings.micCal && settings.mvPerPa > 0 && MicCalibrationAt(1000.0, db, degrees))
    correction = [](double hz) {
      double d = 0, deg = 0;
      // The filter also asks at 0 Hz, which is looked up as 1 Hz.
      if (!MicCalibrationAt(std::max(hz, 1.0), d, deg)) return std::complex<double>(1.0);
      return std::polar(std::pow(10.0, d / 20), deg * std::numbers::pi / 180);
    };
  return SoundLevelMeter(meter, double(SineSampleRate), correction);
}

void CodesToUnits(const std::vector<int16_t>& codes, double mvPerPa, std::vector<double>& out) {
  // At 50 mV/Pa, 0.05 V becomes 1 Pa.
  const double scale = double(VoltsPerCode()) / (mvPerPa > 0 ? mvPerPa * 1e-3 : 1.0);
  out.resize(codes.size());
  for (size_t i = 0; i < codes.size(); ++i) out[i] = codes[i] * scale;
}

SoundLevelResult MeasureSoundLevel(const LeqSettings& settings, double seconds) {
  SoundLevelMeter meter = MakeBoardMeter(settings);
  std::vector<int16_t> codes;
  std::vector<double> units;
  CaptureInRange(kLeqBlockFrames, 0, false, codes);
  const auto total = int64_t(std::llround(seconds * SineSampleRate));
  for (int64_t done = 0; done < total;) {
    const auto frames = int32_t(std::min<int64_t>(kLeqBlockFrames, total - done));
    // The block from the ranging capture is used, not wasted, unless the run is shorter than one
    // block.
    if (done > 0 || int32_t(codes.size()) != frames) CaptureChannel(frames, 0, false, codes);
    CodesToUnits(codes, settings.mvPerPa, units);
    meter.Add(units.data(), units.size());
    done += frames;
  }
  meter.Flush();
  return meter.Result();
}
