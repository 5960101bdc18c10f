// The driver's start-up against the emulated board rather than a fake: detection, the
// identification byte, initialisation and the settling capture.
#include "board/board_startup.h"

#include <gtest/gtest.h>

#include "board/board_registers.h"
#include "board/sample_buffers.h"
#include "hardware/machine.h"
#include "machine/clock.h"
#include "platform/platform.h"

namespace {

TEST(BoardStartup, FindsTheBoardWhereItIsAndInitialisesIt) {
  const struct {
    uint16_t base;
    uint8_t identity;
    bool noBoard;
    uint16_t portsAfter;
  } cases[] = {{0x300, kBoardIdentificationValue, false, 0x300},
               {0x310, kBoardIdentificationValue, false, 0x310},
               {0, kBoardIdentificationValue, true, 0x310},
               {0x300, 0x12, true, 0x300}};
  for (const auto& c : cases) {
    platform::ResetPlatform();
    SetBoardBase(kPrimaryBoardBase);
    NoBoard = false;
    ControlLineOn = true;
    hardware::MachineConfig config;
    config.board.base = c.base;
    config.board.identity = c.identity;
    hardware::Machine machine(config);
    ASSERT_TRUE(AllocateSampleBuffers());
    StartBoard(0);
    EXPECT_EQ(NoBoard, c.noBoard) << std::hex << c.base;
    EXPECT_EQ(BoardBase(), c.portsAfter) << std::hex << c.base;
    EXPECT_EQ(BoardIdentity, c.base ? c.identity : 0xFF);
    if (c.noBoard) continue;
    const hardware::MeasurementBoard& board = *machine.Board();
    EXPECT_EQ(board.SampleRate(), 51200u);
    EXPECT_TRUE(board.SampleClockRunning());
    EXPECT_FALSE(board.Calibrating());
    EXPECT_EQ(board.Register(9) & 0x03, 0x03) << "converters running";
    EXPECT_EQ(board.Register(6) & 0x3F, 8);
    EXPECT_EQ(board.Register(7) & 0x3F, 8);
    EXPECT_EQ(board.Register(10) & 0xC0, 0xC0) << "control line off, attenuator out";
    EXPECT_EQ(board.Register(0) & 0xFF, 0x00) << "range 0: gain 0, no boost";
  }
}

TEST(BoardStartup, RateChangesReachTheCodec) {
  platform::ResetPlatform();
  SetBoardBase(kPrimaryBoardBase);
  NoBoard = false;
  hardware::Machine machine;
  ASSERT_TRUE(AllocateSampleBuffers());
  StartBoard(0);
  for (uint16_t rate : {1600, 3200, 6400, 12800, 25600, 51200}) {
    SetSampleRate(rate);
    EXPECT_EQ(machine.Board()->SampleRate(), rate);
    EXPECT_EQ(GetSampleRate(), rate);
    // Leaving mode change recalibrates the codec (auto-calibration stays enabled from the last
    // CalibrateBoard); at 1600 Hz its 384 samples outlast the 200 ms wait.
    machine::TheClock().DelayMs(100);
    (void)GetSampleRate();  // the board catches up with the clock when it is accessed
    EXPECT_TRUE(machine.Board()->SampleClockRunning()) << rate;
  }
}

}  // namespace
