// The machine puts its devices where a PC has them: the parallel ports where the BIOS words
// say, the speaker behind timer channel 2 and port 0x61, nothing where no board is configured.
#include "hardware/machine.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "fresh_machine.h"
#include "machine/pc.h"

namespace hardware {
namespace {

using machine::In;
using machine::Out;
using testing::FreshMachine;

TEST_F(FreshMachine, ParallelPortsSitWhereTheBiosWordsSay) {
  MachineConfig config;
  config.parallelPorts = {0x378, 0x3BC, 0};
  Machine machine(config);
  machine::Memory& memory = machine::TheMemory();
  EXPECT_EQ(memory.Read16(machine::kBiosParallelPorts), 0x378);
  EXPECT_EQ(memory.Read16(machine::kBiosParallelPorts + 2), 0x3BC);
  EXPECT_EQ(memory.Read16(machine::kBiosParallelPorts + 4), 0);
  Out(0x3BC, 0xA5);
  EXPECT_EQ(In(0x3BC), 0xA5);
  EXPECT_EQ(machine.Lpt(2)->Data(), 0xA5);
  EXPECT_EQ(In(0x278), 0xFF) << "no port at the usual LPT2 address";
  EXPECT_EQ(machine.Lpt(3), nullptr);
}

TEST_F(FreshMachine, TimerChannelTwoAndPort61AreThePlatformSpeaker) {
  Machine machine;
  Out(0x43, 0xB6);
  Out(0x42, 0xA9);
  Out(0x42, 0x04);  // 1193182 / 1193 = 1000 Hz
  Out(0x61, uint8_t(In(0x61) | 0x03));
  EXPECT_TRUE(machine.PcSpeaker().Sounding());
  EXPECT_EQ(machine.PcSpeaker().Divisor(), 0x04A9);
}

TEST_F(FreshMachine, NoBoardLeavesItsPortsFloating) {
  MachineConfig config;
  config.board.base = 0;
  Machine machine(config);
  EXPECT_EQ(machine.Board(), nullptr);
  for (uint16_t port = 0x300; port <= 0x314; ++port) EXPECT_EQ(In(port), 0xFF) << port;
}

}  // namespace
}  // namespace hardware
