#pragma once
// A bench for the module measurements: the shared bench and board (bench_board_fixture.h) with
// the calibrated levels, the generator at 0 dB.
#include "bench_board_fixture.h"
#include "hardware/analog/front_end.h"

namespace test_support {

class MeasurementModules : public BenchBoardTest {
 protected:
  void Start(const std::string& words) {
    StartBench(words, {.levels = true});
    OutputLevelDb = 0.0f;
    SetOutputLevel(0.0f);
  }

  const hardware::FrontEnd& Front() { return bench_->Machine().Board()->Front(); }
};

}  // namespace test_support
