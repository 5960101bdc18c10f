#include "measurements/qc/qc_polarity.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "board/board_registers.h"
#include "board/sample_transfer.h"
#include "board/sine_engine.h"
#include "machine/operator_action.h"
#include "modules/generator/generator_service.h"
#include "modules/generator/sine_table.h"

namespace {

// A period of 160 ms at 51.2 kHz: a woofer's tail has died down before the next pulse.
constexpr size_t kPulsePeriod = 8192;
constexpr double kPulseMs = 1.0;  // a Hann pulse: its band lies well above a woofer's Fs
constexpr int kSettlePeriods = 2;
constexpr int kMinCodes = 300;  // below this the microphone heard nothing
constexpr int32_t kOverloadCodes = 32000, kLowCodes = 4000;
constexpr int kRangeTries = 8;

std::vector<int16_t> PulseBlock(double rate) {
  std::vector<int16_t> block(kPulsePeriod, 0);
  const double amplitude = kSineTableAmplitude * std::min(OutputFineFactor, 1.0f);
  const size_t width = std::max<size_t>(4, size_t(rate * kPulseMs / 1000.0));
  for (size_t j = 0; j < width; ++j)
    block[j] = int16_t(
        std::lrint(amplitude * 0.5 * (1.0 - std::cos(2.0 * std::numbers::pi * double(j) / width))));
  return block;
}

int32_t Peak(const std::vector<int16_t>& period) {
  int32_t peak = 0;
  for (int16_t c : period) peak = std::max(peak, std::abs(int32_t(c)));
  return peak;
}

// One period of input A, the range stepped until its peak sits between the two bounds.
std::vector<int16_t> HeardPeriod() {
  const std::vector<int16_t> block = PulseBlock(SineSampleRate);
  std::vector<int16_t> period;
  for (int tries = 0; tries < kRangeTries; ++tries) {
    CapturePlayedPeriod(block, kTransferChannelA, kSettlePeriods, period);
    const int32_t peak = Peak(period);
    const int16_t range = peak > kOverloadCodes && InputRange < 3 ? int16_t(InputRange + 1)
                          : peak < kLowCodes && InputRange > -4   ? int16_t(InputRange - 1)
                                                                  : InputRange;
    if (range == InputRange) break;
    SetInputRange(InputRange = range);
  }
  return period;
}

}  // namespace

int PulsePolarity(const std::vector<int16_t>& period, int minCodes) {
  if (period.empty()) return 0;
  double mean = 0.0;
  for (int16_t c : period) mean += c;
  mean /= double(period.size());
  double largest = 0.0;
  for (int16_t c : period)
    if (std::fabs(c - mean) > std::fabs(largest)) largest = c - mean;
  if (std::fabs(largest) < minCodes) return 0;
  return largest > 0 ? 1 : -1;
}

void CheckPolarity(QcUnitResult& r) {
  const int16_t keptRange = InputRange;
  machine::OperatorAction(machine::OperatorActionKind::ListenToUnit);
  const int sign = PulsePolarity(HeardPeriod(), kMinCodes);
  machine::OperatorAction(machine::OperatorActionKind::RestoreDevice);
  SetInputRange(InputRange = keptRange);
  if (sign != 0) r.polarity = float(sign);
  if (sign == 1) return;
  r.pass = false;
  // Either is as far outside as a unit can be; a worse margin of another test keeps its place.
  if (r.worstWhere.empty() || r.worstMargin > -100.0f) {
    r.worstMargin = -100.0f;
    r.worstWhere = sign < 0 ? "polarity reversed" : "polarity: no sound";
  }
}
