#pragma once
// The whole measuring stack on the emulated board for the impedance tests: platform, machine and
// bench from key=value words, the sample buffers, the sine services and the board's start-up.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "bench/bench.h"
#include "bench/bench_config.h"
#include "board/board_registers.h"
#include "board/board_startup.h"
#include "board/sample_buffers.h"
#include "dsp/numeric.h"
#include "modules/calibration/sine_analysis.h"
#include "modules/generator/sine_table.h"
#include "platform/platform.h"

namespace impedance_test {

class BenchSession {
 public:
  // Empty when all went well, else what stopped it.
  std::string Start(const std::string& words) {
    bench_.reset();
    platform::ResetPlatform();
    InitNumeric();
    bench::BenchConfig config;
    const auto problems = bench::ParseBenchWords(words, config);
    if (!problems.empty()) return problems.front();
    bench_ = std::make_unique<bench::Bench>(config);
    if (!AllocateSampleBuffers()) return "no sample buffers";
    InstallSineServices();
    FillSineWaveTable();
    StartBoard(0);
    if (NoBoard) return "no board";
    SetSampleRate(51200);
    ResetBoardLevels();
    return "";
  }
  bench::Bench& Bench() { return *bench_; }

 private:
  std::unique_ptr<bench::Bench> bench_;
};

}  // namespace impedance_test
