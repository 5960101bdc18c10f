#include "modules/generator/ranged_capture.h"

#include <algorithm>

#include "board/board_registers.h"
#include "modules/generator/generator_service.h"

void CaptureInRange(int32_t count, bool sync, std::vector<int16_t>& codes) {
  for (int tries = 0; tries < 8; ++tries) {
    CaptureChannel(count, 0, sync, codes);
    int32_t peak = 0;
    for (int16_t c : codes) peak = std::max<int32_t>(peak, c < 0 ? -int32_t(c) : c);
    if (peak > 29500 && InputRange < 3)
      SetInputRange(++InputRange);
    else if (peak < 9000 && InputRange > -4)
      SetInputRange(--InputRange);
    else
      return;
  }
}
