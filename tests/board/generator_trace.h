#pragma once
// The generator's start as the port trace shows it, written out port by port from the register
// maps (8237 channel 3, the codec's I14/I15), and the part of a trace that is such a start.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "board/sample_buffers.h"

// Mode 0x5B (single, auto-initialise, read, channel 3), the play page, address 0 and count
// 2 x samples - 1 each after a flip-flop clear, the codec's period counter (samples - 1, high
// byte first, written twice), then the unmask.
inline std::vector<std::string> GeneratorStartLines(int32_t samples) {
  const unsigned last = static_cast<unsigned>(2 * samples - 1);
  const unsigned period = static_cast<unsigned>(samples - 1);
  char page[16], countLow[16], countHigh[16], periodHigh[16], periodLow[16];
  std::snprintf(page, sizeof page, "W 082 %02X", PlayPage);
  std::snprintf(countLow, sizeof countLow, "W 007 %02X", last & 0xFF);
  std::snprintf(countHigh, sizeof countHigh, "W 007 %02X", last >> 8);
  std::snprintf(periodHigh, sizeof periodHigh, "W 301 %02X", period >> 8);
  std::snprintf(periodLow, sizeof periodLow, "W 301 %02X", period & 0xFF);
  std::vector<std::string> lines = {"W 00B 5B", page,       "W 00C 00", "W 006 00",
                                    "W 006 00", "W 00C 00", countLow,   countHigh};
  for (int pass = 0; pass < 2; ++pass)
    lines.insert(lines.end(), {"W 300 0E", periodHigh, "W 300 0F", periodLow});
  lines.push_back("W 00A 03");
  return lines;
}

// From the first mode write of channel 3 to the first unmask of it after that, both included;
// empty when the trace holds no such start.
inline std::vector<std::string> FirstGeneratorStart(const std::vector<std::string>& trace) {
  size_t from = 0;
  while (from < trace.size() && trace[from] != "W 00B 5B") ++from;
  for (size_t to = from; to < trace.size(); ++to)
    if (trace[to] == "W 00A 03") return {trace.begin() + from, trace.begin() + to + 1};
  return {};
}
