#pragma once
// A bench for the module measurements: the board started on a bench described in the bench
// file's words, calibrated levels, the sine services, 51.2 kHz, the generator at 0 dB.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "bench/bench.h"
#include "bench/bench_config.h"
#include "board/board_registers.h"
#include "board/board_startup.h"
#include "board/level_calibration.h"
#include "board/sample_buffers.h"
#include "board/sine_engine.h"
#include "dsp/numeric.h"
#include "hardware/analog/front_end.h"
#include "modules/calibration/calibration_files.h"
#include "modules/calibration/sine_analysis.h"
#include "modules/generator/sine_table.h"
#include "platform/dos.h"
#include "platform/platform.h"
#include "scratch_dir.h"

namespace test_support {

class MeasurementModules : public ::testing::Test {
 protected:
  void Start(const std::string& words) {
    platform::ResetPlatform();
    dos::SetProgramRoot(scratch_.Path().string());
    InitNumeric();
    ResetLevelTables();
    ForgetSineCalibration();
    bench::BenchConfig config;
    const auto problems = bench::ParseBenchWords(words, config);
    ASSERT_TRUE(problems.empty()) << problems.front();
    bench_.reset();
    bench_ = std::make_unique<bench::Bench>(config);
    ASSERT_TRUE(AllocateSampleBuffers());
    InstallSineServices();
    FillSineWaveTable();
    LoadLevelCalibration();
    NoBoard = false;
    SetBoardBase(kPrimaryBoardBase);
    StartBoard(0);
    ASSERT_FALSE(NoBoard);
    SineSampleRate = 51200;
    SetSampleRate(51200);
    OutputLevelDb = 0.0f;
    SetOutputLevel(0.0f);
  }

  const hardware::FrontEnd& Front() { return bench_->Machine().Board()->Front(); }

  test_support::ScratchDir scratch_;
  std::unique_ptr<bench::Bench> bench_;
};

}  // namespace test_support
