#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "board/level_calibration.h"
#include "platform/dos.h"

// The file holds the tables as the machine stores them.
static_assert(std::endian::native == std::endian::little);

void LoadLevelCalibration() {
  std::vector<uint8_t> contents;
  if (!dos::ReadFile("lev.cal", contents)) {
    ComputeOutputAndGainSteps();
    return;
  }
  // The file is three tables in one block; whatever it holds lands in order.
  uint8_t* targets[] = {reinterpret_cast<uint8_t*>(InputRangeGains),
                        reinterpret_cast<uint8_t*>(OutputStepGains),
                        reinterpret_cast<uint8_t*>(GainSteps)};
  const size_t sizes[] = {sizeof InputRangeGains, sizeof OutputStepGains, sizeof GainSteps};
  size_t position = 0;
  for (int t = 0; t < 3; ++t) {
    if (position >= contents.size()) break;
    size_t count = std::min(sizes[t], contents.size() - position);
    std::memcpy(targets[t], contents.data() + position, count);
    position += sizes[t];
  }
}
