#pragma once
// The generator's output wired back to both inputs of an ideal board, and what a capture of it
// shows.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "bench/bench.h"
#include "board/board_registers.h"
#include "board/board_startup.h"
#include "board/level_calibration.h"
#include "board/sample_buffers.h"
#include "dsp/numeric.h"
#include "platform/platform.h"

namespace generator_testing {

struct Seen {
  double hz = 0.0;
  double peakVolts = 0.0;
  double acRmsVolts = 0.0;  // over the whole capture, without its mean
};

// Frequency from the rising zero crossings, amplitude from the RMS over the whole periods
// between the first and the last of them.
inline Seen Analyse(const std::vector<double>& v, double rate) {
  Seen s;
  double mean = 0.0, square = 0.0;
  for (double x : v) mean += x;
  mean /= static_cast<double>(v.size());
  for (double x : v) square += (x - mean) * (x - mean);
  s.acRmsVolts = std::sqrt(square / static_cast<double>(v.size()));
  std::vector<double> crossings;
  for (size_t i = 1; i < v.size(); ++i)
    if (v[i - 1] < 0.0 && v[i] >= 0.0) crossings.push_back(i - 1 + v[i - 1] / (v[i - 1] - v[i]));
  if (crossings.size() < 3) return s;
  const double span = crossings.back() - crossings.front();
  s.hz = (crossings.size() - 1) * rate / span;
  double sum = 0.0;
  const auto from = static_cast<size_t>(std::ceil(crossings.front()));
  const auto to = static_cast<size_t>(std::floor(crossings.back()));
  for (size_t i = from; i < to; ++i) sum += v[i] * v[i];
  s.peakVolts = std::sqrt(2.0 * sum / static_cast<double>(to - from));
  return s;
}

class LoopbackBench : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ResetPlatform();
    InitNumeric();
    ResetLevelTables();
    bench::BenchConfig config;
    config.wiring.mode = bench::WiringMode::Loopback;
    config.machine.board.ideal = true;
    bench = std::make_unique<bench::Bench>(config);
    ASSERT_TRUE(AllocateSampleBuffers());
    StartBoard(0);
    ASSERT_FALSE(NoBoard);
  }
  std::unique_ptr<bench::Bench> bench;
};

}  // namespace generator_testing
