// The board's steady fast path gives the bits of the full tick: frames nobody reads, a long
// jump over unread ticks, and frames computed a block ahead, each against the same stretch taken
// the long way.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "board_fixture.h"
#include "hardware/measurement_board.h"
#include "resonant_load.h"

namespace hardware {
namespace {

using testing::BoardBench;
using testing::ResonantLoad;

// Frames nobody reads are not computed, yet they still leave their overrange codes in I11 and
// take their draws from the noise: a capture that jumps over a stretch of samples ends with the
// same I11 codes and the same next frames as one that reads every frame of it.
TEST(MeasurementBoard, FramesNobodyReadsLeaveTheSameOverrangeCodesAndNoiseAsFramesRead) {
  const struct {
    double amplitude;
    bool load;
    uint8_t codes;  // I11 bits 0-3 after the stretch
  } cases[] = {
      {14000, false, 0x0}, {15500, false, 0x5}, {18000, false, 0xF},
      {9000, true, 0x0},   {22000, true, 0x4},  {28000, true, 0xD},
  };
  constexpr size_t kStretch = 3000;
  for (const auto& c : cases) {
    ResonantLoad load;
    // The run that reads every frame says when the new buffer went in and when it stopped;
    // the other one does the same at the same moments.
    uint64_t switchedAt = 0, endedAt = 0;
    auto run = [&](bool readEveryFrame) {
      BoardBench bench{BoardSettings{}};  // a real board: noise, offsets
      bench.Init();
      bench.Range(false, 8, false);
      if (c.load) bench.machine->Board()->SetLoad(&load);
      bench.Play(BoardBench::Sine(512, 10, c.amplitude));
      bench.WaitPeriod();
      bench.Get(0x0B);
      if (readEveryFrame) {
        // A new buffer half way: a switch with a transient inside the stretch.
        const uint64_t start = bench.Now();
        const uint64_t switchAt = start + kStretch * 1000000 / 51200 / 2;
        const uint64_t end = start + kStretch * 1000000 / 51200;
        while (bench.Now() < switchAt) bench.Capture(1, false);
        switchedAt = bench.Now();
        bench.Play(BoardBench::Sine(512, 7, c.amplitude));
        while (bench.Now() < end) bench.Capture(1, false);
        endedAt = bench.Now();
      } else {
        machine::TheClock().AdvanceTo(switchedAt);
        // Writes to memory do not bring the board up to date, a port access does: without it
        // the samples before the switch would already play the new buffer.
        bench.Index(0x0B);
        bench.Play(BoardBench::Sine(512, 7, c.amplitude));
        machine::TheClock().AdvanceTo(endedAt);
      }
      const uint8_t i11 = bench.Get(0x0B);
      auto next = bench.Capture(32, false);
      return std::make_pair(i11, next);
    };
    const auto [readI11, readFrames] = run(true);
    const auto [jumpI11, jumpFrames] = run(false);
    SCOPED_TRACE(::testing::Message() << "amplitude " << c.amplitude << (c.load ? ", load" : ""));
    EXPECT_EQ(readI11 & 0x0F, c.codes);
    EXPECT_EQ(jumpI11 & 0x0F, readI11 & 0x0F);
    EXPECT_EQ(jumpI11 & 0x80, 0x80) << "frames were overwritten unread";
    ASSERT_EQ(jumpFrames.size(), readFrames.size());
    for (size_t i = 0; i < readFrames.size(); ++i) {
      EXPECT_EQ(jumpFrames[i].a, readFrames[i].a) << i;
      EXPECT_EQ(jumpFrames[i].b, readFrames[i].b) << i;
    }
  }
}

// Ticks nobody watches pass in bulk; the board and the DMA controller come out of a long jump in
// time exactly as out of the same stretch taken one sample at a time: the channel's address,
// count and terminal count across its wraps (or its end), the playback interrupt, I11 with its
// overrun and underrun bits, the noise and the frames that follow.
TEST(MeasurementBoard, ALongJumpEndsAsTheSameStretchTakenSampleBySample) {
  const struct {
    size_t samples;
    int periods;
    double amplitude;
    bool load;
    bool autoInit;
    size_t stretch;  // sample periods
  } cases[] = {
      {512, 10, 12000, false, true, 3000}, {1347, 3, 12000, false, true, 5000},
      {1347, 3, 9000, true, true, 5000},   {512, 10, 18000, false, true, 3000},
      {700, 5, 12000, true, false, 3000},  {2048, 1, 0, false, true, 4100},
  };
  for (const auto& c : cases) {
    ResonantLoad load;
    struct Outcome {
      uint8_t status, i11, i24, dmaStatus;
      uint16_t count, address;
      std::vector<BoardBench::Frame> frames;
    };
    auto run = [&](bool stepwise) {
      BoardBench bench{BoardSettings{}};  // a real board: noise, offsets
      bench.Init();
      bench.Range(false, 8, false);
      if (c.load) bench.machine->Board()->SetLoad(&load);
      bench.Play(BoardBench::Sine(c.samples, c.periods, c.amplitude));
      if (!c.autoInit) machine::Out(0x0B, 0x4B);  // one pass, then the channel masks itself
      bench.WaitPeriod();
      // The last frame before the stretch is read and I11 cleared: the stretch's overrun is
      // its own.
      bench.Capture(1, false);
      bench.Get(0x0B);
      // One sample period per port access never leaves an unread tick behind; the jump
      // leaves all of them.
      const uint64_t end = bench.Now() + c.stretch * 1000000 / 51200;
      if (stepwise)
        while (bench.Now() < end) {
          machine::TheClock().AdvanceTo(std::min(end, bench.Now() + 19));
          bench.Index(0x0B);
        }
      else
        machine::TheClock().AdvanceTo(end);
      Outcome o;
      o.status = bench.Status();
      o.i11 = bench.Get(0x0B);
      const hardware::DmaChannel channel = bench.machine->DmaControllers().Channel(3);
      o.count = channel.currentCount;
      o.address = channel.currentAddress;
      o.dmaStatus = machine::In(0x08);
      o.i24 = bench.Get(0x18);
      o.frames = bench.Capture(64, false);
      return o;
    };
    const Outcome step = run(true), jump = run(false);
    SCOPED_TRACE(::testing::Message()
                 << c.samples << " samples, amplitude " << c.amplitude << (c.load ? ", load" : "")
                 << (c.autoInit ? "" : ", one pass"));
    EXPECT_EQ(jump.status, step.status);
    EXPECT_EQ(jump.i11, step.i11);
    EXPECT_EQ(jump.count, step.count);
    EXPECT_EQ(jump.address, step.address);
    EXPECT_EQ(jump.dmaStatus, step.dmaStatus);
    EXPECT_EQ(jump.i24, step.i24);
    ASSERT_EQ(jump.frames.size(), step.frames.size());
    for (size_t i = 0; i < step.frames.size(); ++i) {
      EXPECT_EQ(jump.frames[i].a, step.frames[i].a) << i;
      EXPECT_EQ(jump.frames[i].b, step.frames[i].b) << i;
    }
    if (!c.autoInit) {
      EXPECT_EQ(step.i11 & 0x40, 0x40) << "the single pass ran out";
    }
    EXPECT_EQ(step.dmaStatus & 0x08, 0x08) << "the channel reached terminal count";
    EXPECT_EQ(step.i11 & 0x80, 0x80) << "frames were overwritten unread";
  }
}

// Frames of a steady capture are computed a block ahead; whatever the program does between two
// frames (a new buffer in memory, a level, range or filter change, the DMA masked, I11 read, a
// jump over unread samples, a frame read in part, the DMA count polled) must leave the frames,
// their volts and the I11 codes exactly as when each frame is computed when due.
TEST(MeasurementBoard, FramesComputedAheadAreTheFramesComputedWhenDue) {
  enum class Event {
    kNone,
    kNewBuffer,
    kOutputLevel,
    kInputRange,
    kHighPass,
    kDmaMask,
    kReadI11,
    kJump,
    kHalfFrame,
    kDmaCount
  };
  const struct {
    Event event;
    bool load;
    bool eightBit = false;  // 8-bit stereo capture: two bytes a frame
  } cases[] = {
      {Event::kNone, false},        {Event::kNone, true},
      {Event::kNewBuffer, false},   {Event::kNewBuffer, true},
      {Event::kOutputLevel, false}, {Event::kOutputLevel, true},
      {Event::kInputRange, false},  {Event::kHighPass, false},
      {Event::kDmaMask, false},     {Event::kReadI11, false},
      {Event::kJump, false},        {Event::kJump, true},
      {Event::kHalfFrame, false},   {Event::kDmaCount, false},
      {Event::kNone, false, true},  {Event::kInputRange, true, true},
  };
  constexpr size_t kFrames = 7000, kEvery = 37;  // past the load's transient; not a block size
  for (const auto& c : cases) {
    ResonantLoad load;
    auto run = [&](bool ahead) {
      BoardBench bench{BoardSettings{}};  // a real board: noise, offsets
      bench.machine->Board()->SetFramesAhead(ahead);
      bench.Init();
      if (c.eightBit) {
        bench.Set(0x5C, 0x10);
        bench.Index(0x00);
      }
      bench.Range(false, 8, false);
      if (c.load) bench.machine->Board()->SetLoad(&load);
      bench.Play(BoardBench::Sine(512, 10, 16000));
      bench.WaitPeriod();
      std::vector<double> seen;  // codes, volts and register values in the order they came
      for (size_t i = 0; i < kFrames; ++i) {
        const size_t k = i / kEvery;
        if (i % kEvery == kEvery - 1) switch (c.event) {
            case Event::kNone:
              break;
            case Event::kNewBuffer: {
              const auto sine = BoardBench::Sine(512, int(3 + k % 5), 16000);
              for (size_t j = 0; j < sine.size(); ++j)
                machine::TheMemory().Write16(uint32_t(testing::kPlayPhysical + 2 * j),
                                             uint16_t(sine[j]));
              break;
            }
            case Event::kOutputLevel:
              bench.Set(0x06, std::array<uint8_t, 3>{12, 0x88, 8}[k % 3]);  // 0x88: muted
              break;
            case Event::kInputRange:
              bench.Range(false, k % 2 ? 4 : 8, k % 3 == 0);
              break;
            case Event::kHighPass:
              bench.Set(0x11, uint8_t(k % 2));
              break;
            case Event::kDmaMask:
              machine::Out(0x0A, k % 2 ? 0x03 : 0x07);
              break;
            case Event::kReadI11:
              seen.push_back(bench.Get(0x0B));
              break;
            case Event::kJump:
              machine::TheClock().AdvanceTo(bench.Now() + 300 + 7 * (k % 3));
              break;
            case Event::kHalfFrame:
              seen.push_back(machine::In(0x303));
              seen.push_back(machine::In(0x303));
              break;
            case Event::kDmaCount:
              machine::Out(0x0C, 0);
              seen.push_back(machine::In(0x07));
              seen.push_back(machine::In(0x07));
              break;
          }
        while (!(bench.Status() & 0x20)) {
        }
        for (int b = 0; b < (c.eightBit ? 2 : 4); ++b) seen.push_back(machine::In(0x303));
        seen.push_back(bench.machine->Board()->ChannelVolts(0));
        seen.push_back(bench.machine->Board()->ChannelVolts(1));
      }
      seen.push_back(bench.Get(0x0B));
      return seen;
    };
    const auto ahead = run(true), due = run(false);
    SCOPED_TRACE(::testing::Message() << "event " << int(c.event) << (c.load ? ", load" : "")
                                      << (c.eightBit ? ", 8-bit" : ""));
    ASSERT_EQ(ahead.size(), due.size());
    for (size_t i = 0; i < ahead.size(); ++i) {
      // Bit for bit: a volt of -0 and one of +0 differ too.
      ASSERT_EQ(std::signbit(ahead[i]), std::signbit(due[i])) << i;
      ASSERT_EQ(ahead[i], due[i]) << i;
    }
  }
}

// A status poll waiting for the playback interrupt while the frames go unread jumps to the
// interrupt's sample period: it lands at the same moment, with the same I11, frames and noise
// after it, as polls that take one sample period each, in a load's transient too.
TEST(MeasurementBoard, APollWaitingForTheInterruptLandsWhereTickByTickPollsLand) {
  const struct { bool load, newBuffer; } cases[] = {{false, false}, {true, false}, {true, true}};
  constexpr int kRounds = 8, kFramesRead = 40;
  for (const auto& c : cases) {
    ResonantLoad load;
    auto run = [&](bool fast) {
      BoardBench bench{BoardSettings{}};  // a real board: noise, offsets
      bench.machine->Board()->SetFramesAhead(fast);
      bench.Init();
      bench.Range(false, 8, false);
      if (c.load) bench.machine->Board()->SetLoad(&load);
      bench.Play(BoardBench::Sine(512, 10, 16000));
      bench.WaitPeriod();
      std::vector<double> seen;
      for (int round = 0; round < kRounds; ++round) {
        if (c.newBuffer) {
          const auto sine = BoardBench::Sine(512, 3 + round % 5, 16000);
          for (size_t j = 0; j < sine.size(); ++j)
            machine::TheMemory().Write16(uint32_t(testing::kPlayPhysical + 2 * j),
                                         uint16_t(sine[j]));
        }
        machine::Out(uint16_t(bench.base + 2), 0);  // the interrupt acknowledged
        while (!(bench.Status() & 0x01)) {
        }
        seen.push_back(double(bench.Now()));
        seen.push_back(double(bench.machine->Board()->SampleTicks()));
        seen.push_back(bench.Get(0x0B));
        for (int f = 0; f < kFramesRead; ++f) {
          while (!(bench.Status() & 0x20)) {
          }
          for (int b = 0; b < 4; ++b) seen.push_back(machine::In(0x303));
          seen.push_back(bench.machine->Board()->ChannelVolts(0));
          seen.push_back(bench.machine->Board()->ChannelVolts(1));
        }
      }
      return seen;
    };
    const auto fast = run(true), stepwise = run(false);
    SCOPED_TRACE(::testing::Message()
                 << (c.load ? "load" : "open") << (c.newBuffer ? ", new buffers" : ""));
    ASSERT_EQ(fast.size(), stepwise.size());
    for (size_t i = 0; i < fast.size(); ++i) {
      ASSERT_EQ(std::signbit(fast[i]), std::signbit(stepwise[i])) << i;
      ASSERT_EQ(fast[i], stepwise[i]) << i;
    }
  }
}

}  // namespace
}  // namespace hardware
