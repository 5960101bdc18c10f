/*
 * Turns a sweep into play codes, captures one period of the input, and repeats the capture on
 * another input range while the peak is too high or too low. The period kept is converted to volts
 * last, once the range has settled.
 */
#include "modules/log_sweep/log_sweep_capture.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "board/board_registers.h"
#include "board/sample_transfer.h"
#include "board/sine_engine.h"
#include "modules/generator/generator_service.h"
#include "modules/generator/sine_table.h"

namespace {

constexpr int kSweepSettlePeriods = 2;
constexpr int32_t kOverloadCodes = 32760, kLowCodes = 8000;

// Widened before the absolute value, so -32768 counts as 32768.
int32_t PeakCodes(const std::vector<int16_t>& period) {
  int32_t peak = 0;
  for (int16_t c : period) peak = std::max(peak, std::abs(int32_t(c)));
  return peak;
}

}  // namespace

std::vector<int16_t> LogSweepCodes(const LogSweep& sweep) {
  std::vector<int16_t> codes(sweep.wave.size());
  const double amplitude = kSineTableAmplitude * std::min(OutputFineFactor, 1.0f);
  for (size_t j = 0; j < codes.size(); ++j)
    codes[j] = int16_t(std::lrint(amplitude * sweep.wave[j]));
  return codes;
}

std::vector<int16_t> CaptureRangedPeriod(const std::vector<int16_t>& codes) {
  std::vector<int16_t> period;
  for (int changes = 0;; ++changes) {
    CapturePlayedPeriod(codes, kTransferChannelA, kSweepSettlePeriods, period);
    const int32_t peak = PeakCodes(period);
    // Leaves before another range change, so the returned period was captured on the range
    // InputRange names.
    if (changes >= kMaxRangeChanges) break;
    if (peak > kOverloadCodes && InputRange < 3) {
      SetInputRange(++InputRange);
    } else if (peak < kLowCodes && InputRange > -4) {
      // Two steps per factor of ten: a peak of 1000 gives 2 x 1.515, so 3 steps. Silence counts as
      // 1 and gives 9, held at -4.
      const int steps = std::max(1, int(2.0 * std::log10(32767.0 / std::max(peak, 1))));
      InputRange = int16_t(std::max(-4, InputRange - steps));
      SetInputRange(InputRange);
    } else {
      break;
    }
  }
  return period;
}

std::vector<double> CaptureLogSweepVolts(const LogSweep& sweep) {
  const std::vector<int16_t> period = CaptureRangedPeriod(LogSweepCodes(sweep));
  std::vector<double> volts(period.size());
  const double voltsPerCode = VoltsPerCode();
  for (size_t j = 0; j < period.size(); ++j) volts[j] = period[j] * voltsPerCode;
  return volts;
}
