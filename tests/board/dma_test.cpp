/*
 * Pins down the port accesses and the waits of the DMA helpers, and of the timer and NMI masking
 * next to them. Most tests need no device, since the bus trace alone records port, value and time;
 * where a helper reads, a scripted port supplies the bytes. The platform reset sets the clock back
 * to zero and comes before tracing is switched on, so a test can compare absolute access times.
 */
#include "board/dma.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <deque>

#include "fake_codec.h"
#include "machine/clock.h"
#include "platform/platform.h"

using ::testing::ElementsAre;

namespace {

// Answers reads of one port from a queue; everything else reads 0xFF as an empty bus would.
class ScriptedPort : public machine::PortDevice {
 public:
  // Claims just the one port. claim_ is declared after values_, so the queue is already filled
  // when the object becomes reachable on the bus.
  ScriptedPort(uint16_t port, std::deque<uint8_t> values)
      : values_(std::move(values)), claim_(machine::ThePorts(), port, port, this) {}
  uint8_t Read(uint16_t) override {
    if (values_.empty()) return 0xFF;
    uint8_t v = values_.front();
    values_.pop_front();
    return v;
  }
  void Write(uint16_t, uint8_t value) override { written = value; }
  uint8_t written = 0;

 private:
  std::deque<uint8_t> values_;
  machine::PortClaim claim_;
};

class Dma : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ResetPlatform();
    machine::ThePorts().SetTrace(true);
  }
  uint64_t Now() { return machine::TheClock().NowUs(); }
  // These are the moments of the accesses themselves, so a wait shows up only in the time of the
  // access after it.
  std::vector<uint64_t> TraceTimes() {
    std::vector<uint64_t> times;
    for (const auto& a : machine::ThePorts().Trace()) times.push_back(a.timeUs);
    return times;
  }
};

// The low two bits of the mode are replaced by the channel's number within its controller, not
// merely ORed in: channel 5 turns 0x58 into 0x59, and channel 4 turns 0xFF into 0xFC. Channels 0
// to 3 use port 0x0B, 4 to 7 use 0xD6.
TEST_F(Dma, ModeWritesCarryTheSubChannel) {
  const struct {
    uint8_t channel, mode;
    const char* line;
  } cases[] = {{5, 0x58, "W 0D6 59"}, {3, 0x58, "W 00B 5B"}, {3, 0x00, "W 00B 03"},
               {1, 0x00, "W 00B 01"}, {7, 0x4B, "W 0D6 4B"}, {4, 0xFF, "W 0D6 FC"}};
  for (const auto& c : cases) {
    machine::ThePorts().ClearTrace();
    const uint64_t before = Now();
    DmaSetMode(c.channel, c.mode);
    EXPECT_THAT(TraceLines(), ElementsAre(c.line));
    EXPECT_EQ(Now() - before, 1000u);
  }
}

// Low and high byte go to the same port, so the flip-flop has to be cleared first or the halves
// could land swapped. The second controller's registers lie two ports apart: the count of channel
// 6 is at 0xC0 + 4 * 2 + 2 = 0xCA.
TEST_F(Dma, CountAndAddressGoThroughTheFlipFlopWithWaits) {
  DmaSetCount(6, 0x34, 0x12);
  EXPECT_THAT(TraceLines(), ElementsAre("W 0D8 00", "W 0CA 34", "W 0CA 12"));
  EXPECT_THAT(TraceTimes(), ElementsAre(0u, 1000u, 2000u));
  machine::ThePorts().ClearTrace();
  DmaSetAddress(3, 0x00, 0x80);
  DmaSetCount(3, 0xFF, 0x03);
  DmaSetAddress(4, 0x11, 0x22);
  EXPECT_THAT(TraceLines(), ElementsAre("W 00C 00", "W 006 00", "W 006 80", "W 00C 00", "W 007 FF",
                                        "W 007 03", "W 0D8 00", "W 0C0 11", "W 0C0 22"));
}

TEST_F(Dma, PagesMasksAndTheFlipFlopOfAControllerThatIsNotThere) {
  const uint8_t expectedPorts[8] = {0x87, 0x83, 0x81, 0x82, 0, 0x8B, 0x89, 0x8A};
  for (uint8_t channel = 0; channel < 8; ++channel) {
    machine::ThePorts().ClearTrace();
    DmaSetPage(channel, 0x05);
    if (expectedPorts[channel] == 0) {
      EXPECT_TRUE(machine::ThePorts().Trace().empty()) << "channel 4 has no page register";
    } else {
      ASSERT_EQ(machine::ThePorts().Trace().size(), 1u);
      EXPECT_EQ(machine::ThePorts().Trace()[0].port, expectedPorts[channel]);
    }
  }
  machine::ThePorts().ClearTrace();
  // Masking sets bit 2 beside the channel's number within its controller, so channel 3 gives 07
  // and channel 6 gives 06; unmasking sends the number alone.
  DmaMask(3);
  DmaUnmask(3);
  DmaMask(6);
  DmaUnmask(4);
  EXPECT_THAT(TraceLines(), ElementsAre("W 00A 07", "W 00A 03", "W 0D4 06", "W 0D4 00"));
  machine::ThePorts().ClearTrace();
  const uint64_t before = Now();
  // The argument is a controller number, not a channel. With no controller 2 nothing is written,
  // but the 1 ms wait still passes.
  DmaClearFlipFlop(2);
  EXPECT_TRUE(machine::ThePorts().Trace().empty());
  EXPECT_EQ(Now() - before, 1000u);
}

TEST_F(Dma, ReadCountTakesLowThenHighAfterClearingTheFirstFlipFlop) {
  ScriptedPort count3(0x07, {0x34, 0x12});
  EXPECT_EQ(DmaReadCount(3), 0x1234);
  EXPECT_THAT(TraceLines(), ElementsAre("W 00C 00", "R 007 34", "R 007 12"));
}

// Bit 0 of port 0x21 masks the timer interrupt. Each call reads the current mask and changes only
// that bit, 0xB8 to 0xB9 and back, so the other interrupts keep their state. Each call consumes
// one queued byte.
TEST_F(Dma, TimerMaskIsReadModifyWriteAndNmiIsGated) {
  ScriptedPort pic(0x21, {0xB8, 0xB9});
  MaskTimerInterrupt();
  EXPECT_EQ(pic.written, 0xB9);
  UnmaskTimerInterrupt();
  EXPECT_EQ(pic.written, 0xB8);
  machine::ThePorts().ClearTrace();
  DisableNmi();
  EXPECT_THAT(TraceLines(), ElementsAre("W 070 80"));
}

}  // namespace
