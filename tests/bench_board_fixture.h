#pragma once
// The measuring stack on the emulated board as the module, measurement and impedance tests start
// it: the platform with a scratch program directory of its own, a bench from the bench file's
// words, the sample buffers, the sine services and table, the board started at 51.2 kHz. What a
// test reads from the program directory as the program does at start-up (lev.cal, sin.cal) it
// asks for; the loopback calibration's steps run on request.
#include <gtest/gtest.h>

#include <initializer_list>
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
#include "machine/operator_action.h"
#include "modules/calibration/calibration.h"
#include "modules/calibration/calibration_files.h"
#include "modules/calibration/sine_analysis.h"
#include "modules/generator/sine_table.h"
#include "platform/dos.h"
#include "platform/platform.h"
#include "scratch_dir.h"

namespace test_support {

struct BenchStart {
  bool levels = false;  // lev.cal is loaded before the board starts
  bool sine = false;    // and sin.cal, its status in sineStatus_
  bool board = true;    // the board answers (false: words that leave it out)
};

class BenchBoardTest : public ::testing::Test {
 protected:
  void StartBench(const std::string& words, const BenchStart& how = {}) {
    platform::ResetPlatform();
    dos::SetProgramRoot(scratch_.Path().string());
    InitNumeric();
    ResetLevelTables();
    ForgetSineCalibration();
    bench::BenchConfig config;
    const auto problems = bench::ParseBenchWords(words, config);
    ASSERT_TRUE(problems.empty()) << problems.front();
    bench_.reset();  // the old bench takes the operator with it when it goes
    bench_ = std::make_unique<bench::Bench>(config);
    ASSERT_TRUE(AllocateSampleBuffers());
    InstallSineServices();
    FillSineWaveTable();
    if (how.levels) LoadLevelCalibration();
    if (how.sine) sineStatus_ = LoadSineCalibration();
    NoBoard = false;
    SetBoardBase(kPrimaryBoardBase);
    StartBoard(0);
    ASSERT_EQ(NoBoard, !how.board);
    SineSampleRate = 51200;
    SetSampleRate(51200);
  }

  // Steps of the calibration sequence through the loopback, unattended; the operator puts the
  // device back after them.
  void CalibrateSteps(std::initializer_list<void (*)()> steps) {
    CalibrationUnattended = true;
    bool abort = true;
    CalibrationPrepare(abort);
    ASSERT_FALSE(abort);
    for (void (*step)() : steps) step();
    machine::OperatorAction(machine::OperatorActionKind::RestoreDevice);
  }

  ScratchDir scratch_;
  std::unique_ptr<bench::Bench> bench_;
  CalibrationFileStatus sineStatus_ = CalibrationFileStatus::Ok;
};

}  // namespace test_support
