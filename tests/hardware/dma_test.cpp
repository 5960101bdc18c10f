#include "hardware/dma.h"

#include <gtest/gtest.h>

#include "platform/platform.h"

namespace hardware {
namespace {

using machine::In;
using machine::Out;

// A fresh PC before the controller claims its ports.
struct FreshPlatform {
  FreshPlatform() { platform::ResetPlatform(); }
};

class DmaTest : public ::testing::Test, private FreshPlatform {
 protected:
  Dma dma{machine::ThePorts(), machine::TheMemory(), machine::TheClock()};
};

// Programs a channel the way the driver does: mode, page, address and count byte pairs.
void Program(int channel, uint8_t mode, uint8_t page, uint16_t address, uint16_t count) {
  bool second = channel >= 4;
  int s = channel & 3;
  uint16_t maskPort = second ? 0xD4 : 0x0A, modePort = second ? 0xD6 : 0x0B;
  uint16_t flipPort = second ? 0xD8 : 0x0C;
  uint16_t addrPort = second ? uint16_t(0xC0 + 4 * s) : uint16_t(2 * s);
  uint16_t countPort = second ? uint16_t(0xC2 + 4 * s) : uint16_t(2 * s + 1);
  static const uint16_t kPage[8] = {0x87, 0x83, 0x81, 0x82, 0x8F, 0x8B, 0x89, 0x8A};
  Out(maskPort, uint8_t(s | 4));
  Out(modePort, uint8_t((mode & 0xFC) | s));
  Out(kPage[channel], page);
  Out(flipPort, 0);
  Out(addrPort, uint8_t(address));
  Out(addrPort, uint8_t(address >> 8));
  Out(flipPort, 0);
  Out(countPort, uint8_t(count));
  Out(countPort, uint8_t(count >> 8));
}

TEST_F(DmaTest, FlipFlopOrdersTheBytesAndClearingItRestartsAtTheLowByte) {
  Out(0x0C, 0);
  Out(0x07, 0x34);
  Out(0x07, 0x12);
  EXPECT_EQ(dma.Channel(3).baseCount, 0x1234);
  EXPECT_EQ(dma.Channel(3).currentCount, 0x1234);
  // Reading the low byte moves the pointer, so without a clear the next read is the high byte.
  Out(0x0C, 0);
  EXPECT_EQ(In(0x07), 0x34);
  EXPECT_EQ(In(0x07), 0x12);
  EXPECT_EQ(In(0x07), 0x34);
  Out(0x0C, 0);
  EXPECT_EQ(In(0x07), 0x34);
  // The second controller has its own pointer at 0xD8 and ports at 0xC0 + 4 s, 0xC2 + 4 s.
  Out(0xD8, 0);
  Out(0xCA, 0x34);
  Out(0xCA, 0x12);
  EXPECT_EQ(dma.Channel(6).baseCount, 0x1234);
  EXPECT_FALSE(dma.FlipFlop(1));
}

TEST_F(DmaTest, ModeAndMaskRegistersSelectTheSubChannel) {
  Out(0xD6, 0x59);
  EXPECT_EQ(dma.Channel(5).mode, 0x59);
  EXPECT_TRUE(dma.Channel(5).AutoInit());
  EXPECT_EQ(dma.Channel(5).TransferType(), 2);
  Out(0x0B, 0x5B);
  EXPECT_EQ(dma.Channel(3).mode, 0x5B);
  EXPECT_TRUE(dma.Channel(3).masked);
  Out(0x0A, 0x03);
  EXPECT_FALSE(dma.Channel(3).masked);
  Out(0x0A, 0x07);
  EXPECT_TRUE(dma.Channel(3).masked);
  Out(0x0E, 0);  // clear all masks of the first controller
  for (int c = 0; c < 4; ++c) EXPECT_FALSE(dma.Channel(c).masked) << c;
  EXPECT_TRUE(dma.Channel(5).masked);
}

TEST_F(DmaTest, PageRegistersPlaceEachChannelInMemory) {
  struct Case {
    int channel;
    uint16_t port;
    uint8_t page;
    uint16_t address;
    uint32_t physical;
  };
  // The word channels shift the address left and ignore page bit 0.
  const Case cases[] = {
      {0, 0x87, 0x02, 0x1234, 0x21234}, {1, 0x83, 0x03, 0x0010, 0x30010},
      {2, 0x81, 0x04, 0xFFFF, 0x4FFFF}, {3, 0x82, 0x05, 0x0000, 0x50000},
      {5, 0x8B, 0x06, 0x0100, 0x60200}, {6, 0x89, 0x07, 0x8000, 0x60000 + 0x10000},
      {7, 0x8A, 0x08, 0x0001, 0x80002}};
  for (const Case& c : cases) {
    Program(c.channel, 0x58, c.page, c.address, 1);
    EXPECT_EQ(dma.PageLatch(c.port), c.page) << c.channel;
    EXPECT_EQ(dma.CurrentPhysical(c.channel), c.physical) << c.channel;
  }
}

TEST_F(DmaTest, ReadTransfersWalkMemoryAndAutoInitialiseAtTerminalCount) {
  machine::Memory& memory = machine::TheMemory();
  for (int i = 0; i < 6; ++i) memory.Write8(0x50000 + i, uint8_t(0x10 + i));
  Program(3, 0x58, 0x05, 0x0000, 5);  // six bytes, auto-initialise, memory to device
  std::vector<int> tcs;
  dma.SetTerminalCountHandler([&](int ch) { tcs.push_back(ch); });
  uint8_t out[16] = {};
  EXPECT_EQ(dma.TransferFromMemory(3, out, 4), 0u) << "a masked channel moves nothing";
  Out(0x0A, 0x03);
  ASSERT_EQ(dma.TransferFromMemory(3, out, 16), 16u);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(out[i], 0x10 + i % 6) << i;
  EXPECT_EQ(tcs, (std::vector<int>{3, 3}));
  // 16 of 6: two whole passes and four bytes into the third: two bytes remain.
  EXPECT_EQ(dma.Channel(3).currentCount, 1);
  EXPECT_EQ(In(0x08) & 0x08, 0x08) << "terminal count shows in the status";
  EXPECT_EQ(In(0x08) & 0x08, 0x00) << "and reading the status clears it";
}

TEST_F(DmaTest, PackedPullsWalkTheSameBytesAcrossTheWrap) {
  machine::Memory& memory = machine::TheMemory();
  for (int i = 0; i < 6; ++i) memory.Write8(0x50000 + i, uint8_t(0x10 + i));
  Program(3, 0x58, 0x05, 0x0000, 5);
  Out(0x0A, 0x03);
  int moved = 0;
  EXPECT_EQ(dma.TransferPackedFromMemory(3, 4, moved), 0x13121110u);
  EXPECT_EQ(moved, 4);
  EXPECT_EQ(dma.TransferPackedFromMemory(3, 4, moved), 0x11101514u) << "wraps after six bytes";
  Out(0x0A, 0x07);
  EXPECT_EQ(dma.TransferPackedFromMemory(3, 2, moved), 0u);
  EXPECT_EQ(moved, 0);
}

TEST_F(DmaTest, SingleCycleTransferStopsAndMasksAtTerminalCount) {
  Program(1, 0x48, 0x01, 0x0000, 2);  // three bytes, no auto-initialise
  Out(0x0A, 0x01);
  uint8_t out[8];
  EXPECT_EQ(dma.TransferFromMemory(1, out, 8), 3u);
  EXPECT_TRUE(dma.Channel(1).masked);
  EXPECT_EQ(dma.Channel(1).currentCount, 0xFFFF);
}

TEST_F(DmaTest, WriteTransfersFillMemoryAndWordChannelsMoveWords) {
  Program(5, 0x54, 0x02, 0x0800, 1);  // two words, auto-init, device to memory
  Out(0xD4, 0x01);
  const uint8_t in[6] = {1, 2, 3, 4, 5, 6};
  EXPECT_EQ(dma.TransferToMemory(5, in, 6), 6u);
  machine::Memory& memory = machine::TheMemory();
  // Word 0x0800 is byte 0x1000 of page 2; the third word wraps back to the start.
  EXPECT_EQ(memory.Read8(0x21000), 5);
  EXPECT_EQ(memory.Read8(0x21001), 6);
  EXPECT_EQ(memory.Read8(0x21002), 3);
  EXPECT_EQ(memory.Read8(0x21003), 4);
}

TEST_F(DmaTest, MasterClearMasksEverythingAndResetsTheFlipFlop) {
  Out(0x0E, 0);
  Out(0x0C, 0);
  Out(0x00, 0x12);  // low byte written: pointer now at the high byte
  EXPECT_TRUE(dma.FlipFlop(0));
  Out(0x0D, 0);
  EXPECT_FALSE(dma.FlipFlop(0));
  for (int c = 0; c < 4; ++c) EXPECT_TRUE(dma.Channel(c).masked);
  EXPECT_EQ(In(0x0F) & 0x0F, 0x0F);
}

}  // namespace
}  // namespace hardware
