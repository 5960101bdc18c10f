/*
 * Drives byte reads and writes over the shared port bus to check which device answers, what an
 * unclaimed port returns and what the trace keeps. A small device that stores the last port and
 * value stands at the far end, so a test sees both sides of each access. The bus and the clock are
 * globals, so every test resets both before it maps anything.
 */
#include "machine/ports.h"

#include <gtest/gtest.h>

#include "machine/clock.h"

namespace machine {
namespace {

struct Latch : PortDevice {
  uint8_t value = 0;
  uint16_t lastPort = 0;
  uint8_t Read(uint16_t port) override {
    lastPort = port;
    return value;
  }
  void Write(uint16_t port, uint8_t v) override {
    lastPort = port;
    value = v;
  }
};

TEST(PortBus, UnmappedReadsFloatHighAndClaimsEndWithTheirOwner) {
  ThePorts().Reset();
  TheClock() = Clock();
  EXPECT_EQ(In(0x300), 0xFF);
  Latch latch;
  {
    PortClaim claim(ThePorts(), 0x300, 0x304, &latch);
    Out(0x302, 0x5A);
    EXPECT_EQ(latch.lastPort, 0x302);
    EXPECT_EQ(In(0x304), 0x5A);
    EXPECT_EQ(In(0x305), 0xFF);
    EXPECT_EQ(In(0x2FF), 0xFF);
  }
  EXPECT_EQ(In(0x302), 0xFF);
  Out(0x302, 1);  // nobody listens: harmless
  EXPECT_EQ(latch.value, 0x5A);
}

TEST(PortBus, LaterClaimReplacesEarlierOnOverlap) {
  ThePorts().Reset();
  TheClock() = Clock();
  Latch first, second;
  first.value = 1;
  second.value = 2;
  ThePorts().Map(0x40, 0x43, &first);
  ThePorts().Map(0x42, 0x42, &second);
  EXPECT_EQ(In(0x41), 1);
  EXPECT_EQ(In(0x42), 2);
  // Unmapping does not bring the earlier claim back: 0x42 floats at 0xFF while 0x43 still reaches
  // the first device.
  ThePorts().Unmap(&second);
  EXPECT_EQ(In(0x42), 0xFF);
  EXPECT_EQ(In(0x43), 1);
}

TEST(PortBus, TraceRecordsDirectionValueAndTime) {
  ThePorts().Reset();
  TheClock() = Clock();
  Latch latch;
  PortClaim claim(ThePorts(), 0x61, 0x61, &latch);
  Out(0x61, 7);  // not traced yet
  ThePorts().SetTrace(true);
  Out(0x61, 3);
  TheClock().DelayUs(250);
  uint8_t read = In(0x61);
  EXPECT_EQ(In(0x80), 0xFF);
  ThePorts().SetTrace(false);
  Out(0x61, 9);
  std::vector<PortAccess> expected = {
      {true, 0x61, 3, 0}, {false, 0x61, read, 250}, {false, 0x80, 0xFF, 250}};
  EXPECT_EQ(ThePorts().Trace(), expected);
}

}  // namespace
}  // namespace machine
