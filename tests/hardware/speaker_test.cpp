#include "hardware/speaker.h"

#include <gtest/gtest.h>

#include <memory>

#include "machine/tone_output.h"

namespace hardware {
namespace {

// A speaker on a bus and clock of its own: the device needs nothing else of the machine.
class SpeakerTest : public ::testing::Test {
 protected:
  void Out(uint16_t port, uint8_t value) { bus->Out(port, value); }
  uint8_t In(uint16_t port) { return bus->In(port); }
  // The program's tone routine, with its busy loop replaced by a delay.
  void PlayTone(uint16_t divisor, uint64_t durationUs);

  std::unique_ptr<machine::PortBus> bus = std::make_unique<machine::PortBus>();
  machine::Clock clock;
  Speaker speaker{*bus, clock};
};

void SpeakerTest::PlayTone(uint16_t divisor, uint64_t durationUs) {
  Out(0x43, 0xB6);
  Out(0x42, static_cast<uint8_t>(divisor));
  Out(0x42, static_cast<uint8_t>(divisor >> 8));
  uint8_t saved = In(0x61);
  Out(0x61, saved | 3);
  clock.DelayUs(durationUs);
  Out(0x61, saved);
  Out(0x43, 0xB6);
  Out(0x42, 0x33);
  Out(0x42, 0x05);
}

TEST_F(SpeakerTest, ErrorBeepIsRecordedAsThreeTonesWithTheirTimes) {
  std::vector<double> heard;
  machine::SetToneListener([&](double hz) { heard.push_back(hz); });
  PlayTone(1200, 50000);
  PlayTone(800, 50000);
  PlayTone(1000, 50000);
  std::vector<ToneEvent> expected = {
      {0, 1200, true},      {50000, 1200, false}, {50000, 800, true},
      {100000, 800, false}, {100000, 1000, true}, {150000, 1000, false},
  };
  EXPECT_EQ(speaker.Record(), expected);
  ASSERT_EQ(heard.size(), 6u);
  EXPECT_NEAR(heard[0], 994.3, 0.1);
  EXPECT_NEAR(heard[2], 1491.5, 0.1);
  EXPECT_NEAR(heard[4], 1193.2, 0.1);
  EXPECT_EQ(heard[5], 0.0);
  machine::SetToneListener(nullptr);
  EXPECT_FALSE(speaker.Sounding());
  EXPECT_EQ(speaker.Divisor(), 0x0533);
}

TEST_F(SpeakerTest, NeedsGateDataAndSquareWaveToSound) {
  Out(0x43, 0xB6);
  Out(0x42, 0x00);
  EXPECT_EQ(speaker.Divisor(), 0);  // only half a count: not loaded yet
  Out(0x42, 0x10);
  EXPECT_EQ(speaker.Divisor(), 0x1000);
  Out(0x61, 0x01);  // gate only
  EXPECT_FALSE(speaker.Sounding());
  Out(0x61, 0x03);
  EXPECT_TRUE(speaker.Sounding());
  Out(0x43, 0xB0);  // channel 2 in mode 0: a one-shot, no tone
  EXPECT_FALSE(speaker.Sounding());
  Out(0x43, 0x36);  // channel 0: leaves channel 2 alone
  EXPECT_FALSE(speaker.Sounding());
  Out(0x43, 0xBE);  // mode 7 is mode 3
  EXPECT_TRUE(speaker.Sounding());
  EXPECT_EQ(speaker.Record().size(), 3u);
}

TEST_F(SpeakerTest, Port61ReadsBackTheControlBitsAndToggleTheRefreshBit) {
  Out(0x61, 0x0C);
  uint8_t first = In(0x61);
  uint8_t second = In(0x61);
  EXPECT_EQ(first & 0x0F, 0x0C);
  EXPECT_NE(first & 0x10, second & 0x10);
  // OUT2 follows the square wave while the gate is on: high for the first half of a period.
  Out(0x43, 0xB6);
  Out(0x42, 0x00);
  Out(0x42, 0x30);  // 12288 clocks, about 10.3 ms
  Out(0x61, 0x01);
  EXPECT_TRUE(In(0x61) & 0x20);
  clock.DelayUs(7000);
  EXPECT_FALSE(In(0x61) & 0x20);
}

TEST_F(SpeakerTest, CountCanBeLatchedAndReadBack) {
  Out(0x43, 0xB6);
  Out(0x42, 0x00);
  Out(0x42, 0x10);      // 4096
  clock.DelayUs(1000);  // 1193 clocks
  Out(0x43, 0x80);      // latch channel 2
  clock.DelayUs(1000);  // later counting does not change the latch
  uint16_t low = In(0x42);
  uint16_t high = In(0x42);
  EXPECT_EQ(low | (high << 8), 4096 - 1193);
}

}  // namespace
}  // namespace hardware
