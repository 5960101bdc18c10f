#pragma once
// A board that answers every poll at once: the codec delivers whatever frameSource makes and the
// DMA count flips between the two halves, so the sequencing of the engine and of the generator
// can be followed without any physics behind it. The sine services are installed.
#include <gtest/gtest.h>

#include <memory>

#include "board/board_registers.h"
#include "board/level_calibration.h"
#include "board/sample_buffers.h"
#include "board/sine_engine.h"
#include "dsp/numeric.h"
#include "fake_codec.h"
#include "modules/calibration/sine_analysis.h"
#include "platform/platform.h"

class InstantBoard : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ResetPlatform();
    InitNumeric();
    SetBoardBase(kPrimaryBoardBase);
    NoBoard = false;
    InputRange = 0;
    OutputLevelDb = 0.0f;
    OutputFineFactor = PreviousFineFactor = 1.0f;
    GeneratorRunning = false;
    ResetLevelTables();
    ASSERT_TRUE(AllocateSampleBuffers());
    codec = std::make_unique<FakeCodec>();
    codec->busyReads = 0;
    codec->periodAfterPolls = 0;
    codec->pendingAfterPolls = 0;
    dma = std::make_unique<FakeDmaCount>();
    SineWaveTable = nullptr;
    SinePeriodBuffer = nullptr;
    InstallSineServices();
  }
  std::unique_ptr<FakeCodec> codec;
  std::unique_ptr<FakeDmaCount> dma;
};
