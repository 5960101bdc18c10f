/*
 * Captures a block, measures its peak and moves InputRange one step at a time until the peak needs
 * no further step, for at most eight tries.
 */
#include "modules/generator/ranged_capture.h"

#include <algorithm>

#include "board/board_registers.h"
#include "board/sine_engine.h"
#include "modules/generator/generator_service.h"

void CaptureInRange(int32_t count, uint8_t channel, bool sync, std::vector<int16_t>& codes) {
  constexpr int32_t kHigh = 29500, kLow = 9000;
  for (int tries = 0; tries < 8; ++tries) {
    CaptureChannel(count, channel, sync, codes);
    int32_t peak = 0;
    for (int16_t c : codes) peak = std::max<int32_t>(peak, c < 0 ? -int32_t(c) : c);
    int16_t next = InputRange;
    if (peak > kHigh && InputRange < 3) {
      next = int16_t(InputRange + 1);
    } else if (peak < kLow && InputRange > -4) {
      const float lower = SweepRangeGain(int16_t(InputRange - 1), false);
      // A peak of 8000 with a gain ratio of 4 would become 32000, so the range stays; with a ratio
      // of 2 it becomes 16000 and the step is taken.
      if (float(peak) * lower / SweepRangeGain(InputRange, false) <= float(kHigh))
        next = int16_t(InputRange - 1);
    }
    if (next == InputRange) return;
    InputRange = next;
    SetInputRange(InputRange);
  }
  // The eighth try changed the range after its capture, so one more is needed for codes to match
  // InputRange.
  CaptureChannel(count, channel, sync, codes);
}
