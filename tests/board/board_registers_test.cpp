/*
 * Drives the board's register operations against a fake codec and checks what reaches the ports,
 * what the codec's registers hold afterwards and how much emulated time passes. The operations
 * work on global state such as NoBoard, OutputStep, InputRange and the fine factors, so the
 * fixture puts these back to known values before each test. A test then creates its FakeCodec,
 * presets registers, starts the trace if the order of accesses matters, and calls the operation.
 * Register contents are compared where only the result counts, the trace where the sequence does.
 */
#include "board/board_registers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "board/level_calibration.h"
#include "board/sample_buffers.h"
#include "fake_codec.h"
#include "machine/clock.h"
#include "machine/memory.h"
#include "platform/platform.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

class BoardRegisters : public ::testing::Test {
 protected:
  // Two detection tests also call this directly to begin again in mid-test, so it has to restore
  // every global that an earlier round may have changed, the warning hook included.
  void SetUp() override {
    platform::ResetPlatform();
    SetBoardBase(kPrimaryBoardBase);
    NoBoard = false;
    OutputStep = 8;
    InputRange = 0;
    OutputLevelDb = 0.0f;
    OutputFineFactor = PreviousFineFactor = 1.0f;
    ControlLineOn = true;
    CaptureFormatSet = false;
    GeneratorRunning = false;
    GeneratorSampleCount = 0;
    WarnNoHardwareHook = nullptr;
    ResetLevelTables();
  }
  // Clearing first keeps earlier accesses out of the comparison. A trace line is direction, port
  // and value in hex: "W 300 08" selects register 8 through the index port, and "R 301 4B" reads
  // it through the data port.
  void StartTrace() {
    machine::ThePorts().ClearTrace();
    machine::ThePorts().SetTrace(true);
  }
  uint64_t Now() { return machine::TheClock().NowUs(); }
};

TEST_F(BoardRegisters, WithoutBoardNoOperationTouchesAPortOrTheState) {
  // A codec is present although NoBoard is set, so the silence on the ports must come from the
  // operations' own check of the flag.
  FakeCodec codec;
  NoBoard = true;
  // These values differ from the defaults, so an operation that resets levels in spite of NoBoard
  // shows up: ResetBoardLevels would leave range 0, step 8 and 0 dB.
  InputRange = 2;
  OutputStep = 5;
  OutputLevelDb = -6.0f;
  OutputFineFactor = 0.5f;
  // The operations run in sequence and the state is checked once after the last, so a failure does
  // not tell which of them caused it. InputRangeApplied is checked inside its entry: without a
  // board it reports any range as applied.
  const std::function<void()> operations[] = {
      [] { InitBoard(); },
      [] { CalibrateBoard(); },
      [] { StartConverters(); },
      [] { StopConverters(); },
      [] { SetSampleRate(25600); },
      [] { (void)GetSampleRate(); },
      [] { SetCaptureFormat(); },
      [] { SetExtendedMode(true); },
      [] { SetHighPassFilter(true); },
      [] { SetPlaybackCount(511); },
      [] { WaitPlaybackPeriod(); },
      [] { SetInputGain(7); },
      [] { SetInputBoost(true); },
      [] { SetInputPad(true); },
      [] { SetControlLine(false); },
      [] { SetOutputMute(true); },
      [] { SetOutputAttenuation(3); },
      [] { SetInputRange(-2); },
      [] { SetInputRangePadded(-2); },
      [] { (void)InputOverloaded(); },
      [] { EXPECT_TRUE(InputRangeApplied(0, true)); },
      [] { SetOutputLevel(-10.0f); },
      [] { ResetBoardLevels(); },
  };
  StartTrace();
  const uint64_t before = Now();
  for (const auto& operation : operations) operation();
  EXPECT_TRUE(machine::ThePorts().Trace().empty());
  EXPECT_EQ(Now(), before) << "no waits either";
  EXPECT_EQ(InputRange, 2);
  EXPECT_EQ(OutputStep, 5);
  EXPECT_FLOAT_EQ(OutputLevelDb, -6.0f);
  EXPECT_FLOAT_EQ(OutputFineFactor, 0.5f);
  EXPECT_TRUE(ControlLineOn);
  EXPECT_FALSE(CaptureFormatSet);
}

TEST_F(BoardRegisters, RateAlreadySetOnlyReadsTheClockRegister) {
  FakeCodec codec;
  codec.regs[8] = 0x4B;  // 51200
  StartTrace();
  SetSampleRate(51200);
  // Without a cached rate the check itself must look at I8; nothing is written or waited.
  EXPECT_THAT(TraceLines(), ElementsAre("W 300 08", "R 301 4B"));
}

// Stopping clears the low two bits of I9 (83 to 80) and restarting sets them again. The rate sits
// in the low nibble of I8, so 4B becomes 41 for 6400 and the format bits above it survive. Adding
// 40 to the index opens the mode change (MCE), and an index write without that bit closes it.
TEST_F(BoardRegisters, RateChangeStopsProgramsWaitsAndRestarts) {
  FakeCodec codec;
  codec.regs[8] = 0x4B;
  codec.regs[9] = 0x83;
  StartTrace();
  const uint64_t before = Now();
  SetSampleRate(6400);
  EXPECT_THAT(TraceLines(), ElementsAre("W 300 08", "R 301 4B",                // check
                                        "W 300 09", "R 301 83", "W 301 80",    // converters off
                                        "W 300 48", "R 301 4B", "W 301 41",    // new code, MCE
                                        "W 300 00",                            // MCE off
                                        "W 300 09", "R 301 80", "W 301 83"));  // converters on
  EXPECT_EQ(Now() - before, 200'000u);
  EXPECT_EQ(GetSampleRate(), 6400);
}

// With no code for 44100, the mode change is opened and closed without a data write, so I8 keeps
// 4B and the rate still reads as 51200.
TEST_F(BoardRegisters, RateOutsideTheTableRestartsTheConvertersOnly) {
  FakeCodec codec;
  codec.regs[8] = 0x4B;
  codec.regs[9] = 0x83;
  StartTrace();
  SetSampleRate(44100);
  EXPECT_THAT(TraceLines(),
              ElementsAre("W 300 08", "R 301 4B", "W 300 09", "R 301 83", "W 301 80", "W 300 48",
                          "W 300 00", "W 300 09", "R 301 80", "W 301 83"));
  EXPECT_EQ(GetSampleRate(), 51200);
}

// The codes don't rise with the rate (2 is 3200, 1 is 6400), so each is checked by itself. Codes
// outside the table read as rate 0. The 0x40 in the upper nibble must not disturb the lookup.
TEST_F(BoardRegisters, GetSampleRateMapsEveryCodeOfTheTable) {
  FakeCodec codec;
  const struct {
    uint8_t code;
    uint16_t rate;
  } cases[] = {{0x0, 1600},  {0x2, 3200},  {0x1, 6400}, {0x3, 12800},
               {0x7, 25600}, {0xB, 51200}, {0x5, 0},    {0xF, 0}};
  for (const auto& c : cases) {
    codec.regs[8] = 0x40 | c.code;
    EXPECT_EQ(GetSampleRate(), c.rate) << int(c.code);
  }
}

// The decision rests on ControlLineOn and not on a register read, which is why the first call and
// the repeated one leave no trace. The bit is inverted: switching the line off sets bit 6 (80 to
// C0), and switching it on clears it. Bit 7, the attenuator, must be preserved.
TEST_F(BoardRegisters, ControlLineIsWrittenOnlyWhenItChanges) {
  FakeCodec codec;
  codec.regs[10] = 0x80;
  StartTrace();
  SetControlLine(true);  // already on after power-up
  SetControlLine(false);
  SetControlLine(false);
  EXPECT_THAT(TraceLines(), ElementsAre("W 300 0A", "R 301 80", "W 301 C0"));
  SetControlLine(true);
  EXPECT_EQ(codec.regs[10], 0x80);
  EXPECT_TRUE(ControlLineOn);
}

TEST_F(BoardRegisters, InputRangeLaddersSetPadGainAndBoostOnBothChannels) {
  FakeCodec codec;
  struct Case {
    int16_t range;
    bool padIn;
    uint8_t gain;
    bool boost;
    bool padIn2;
    uint8_t gain2;
    bool boost2;
  };
  // Each row gives pad, gain and boost on the normal ladder, then on the padded one. Range -3, for
  // example, is pad out, gain 7 and boost on normally, but pad in, gain 15 and boost on when
  // padded. The padded ladder keeps the pad in throughout and has no more gain to give below range
  // -1.
  const Case cases[] = {
      {3, true, 0, false, true, 0, false},   {2, true, 7, false, true, 7, false},
      {1, true, 0, true, true, 0, true},     {0, false, 0, false, true, 7, true},
      {-1, false, 7, false, true, 15, true}, {-2, false, 0, true, true, 15, true},
      {-3, false, 7, true, true, 15, true},  {-4, false, 15, true, true, 15, true}};
  auto check = [&](bool padIn, uint8_t gain, bool boost, const char* ladder, int16_t range) {
    for (int ch : {0, 1}) {
      EXPECT_EQ(codec.regs[ch] & 0x0F, gain) << ladder << " range " << range << " channel " << ch;
      // Boost on sets bits 5 and 7 over whatever was there; off clears the whole high nibble.
      EXPECT_EQ(codec.regs[ch] & (boost ? 0xA0 : 0xF0), boost ? 0xA0 : 0x00)
          << ladder << " range " << range;
    }
    // The attenuator bit works the other way round: bit 7 of I10 clear means the pad is in.
    EXPECT_EQ((codec.regs[10] & 0x80) == 0, padIn) << ladder << " range " << range;
  };
  for (const Case& c : cases) {
    // The junk value 5A has a wrong gain nibble and stray high bits, so a ladder that merely ORs
    // its settings in would fail. It is written again before the padded ladder so that nothing is
    // left over from the normal one.
    std::memset(codec.regs, 0x5A, 2);
    SetInputRange(c.range);
    check(c.padIn, c.gain, c.boost, "normal", c.range);
    // The registers tell which ladder the range stands on; ranges 1 to 3 are on both.
    EXPECT_TRUE(InputRangeApplied(c.range, false)) << c.range;
    // Below range 1 the normal ladder takes the pad out and the padded one keeps it in, so the
    // registers can match just one of them.
    EXPECT_EQ(InputRangeApplied(c.range, true), c.range >= 1) << c.range;
    std::memset(codec.regs, 0x5A, 2);
    SetInputRangePadded(c.range);
    check(c.padIn2, c.gain2, c.boost2, "padded", c.range);
    EXPECT_TRUE(InputRangeApplied(c.range, true)) << c.range;
    EXPECT_EQ(InputRangeApplied(c.range, false), c.range >= 1) << c.range;
  }
  EXPECT_FALSE(InputRangeApplied(4, false)) << "no ladder has a range 4";
}

TEST_F(BoardRegisters, InputRangeOrderAndWaitAndOutOfRangeValues) {
  FakeCodec codec;
  StartTrace();
  const uint64_t before = Now();
  // The attenuator goes first, then the gain of both channels, then the boost of both. Each is a
  // read followed by a write, so the boost step reads back the 07 that the gain step has just
  // written.
  SetInputRange(-1);
  EXPECT_THAT(TraceLines(),
              ElementsAre("W 300 0A", "R 301 00", "W 301 80",                          // pad out
                          "W 300 00", "R 301 00", "W 301 07", "W 300 01", "R 301 00",  // gain 7
                          "W 301 07", "W 300 00", "R 301 07", "W 301 07", "W 300 01",  // boost
                          "R 301 07", "W 301 07"));                                    // off
  EXPECT_EQ(Now() - before, 600'000u) << "the pad wait, even for an unchanged attenuator";
  machine::ThePorts().ClearTrace();
  // The ladders run from -4 to 3; a range beyond either end is ignored without a port access or a
  // wait.
  SetInputRange(4);
  SetInputRange(-5);
  SetInputRangePadded(4);
  EXPECT_TRUE(machine::ThePorts().Trace().empty());
}

TEST_F(BoardRegisters, OutputLevelPicksTheStepAboveAndAFineFactor) {
  FakeCodec codec;
  codec.regs[6] = 0x80;  // a muted left channel stays muted
  // Steps are 1.5 dB apart with step 8 at 0 dB. A level takes the step above it and the fine
  // factor makes up the rest: -0.75 dB uses step 8 and 10^(-0.75/20) = 0.9172. A level exactly on
  // a step still takes the next one up, so 0 dB becomes step 7 with 0.8414. Step 0, at +12 dB, is
  // the limit, and 20 dB ends there with factor 1.
  const struct {
    float levelDb;
    uint8_t step;
    float fine;
  } cases[] = {{0.0f, 7, 0.8414f},  {20.0f, 0, 1.0f},     {12.0f, 0, 1.0f},
               {-1.5f, 8, 0.8414f}, {-0.75f, 8, 0.9172f}, {-63.0f, 49, 0.8414f}};
  for (const auto& c : cases) {
    SetOutputLevel(c.levelDb);
    EXPECT_EQ(codec.regs[7], c.step) << c.levelDb;
    EXPECT_EQ(codec.regs[6], 0x80 | c.step) << c.levelDb;
    EXPECT_NEAR(OutputFineFactor, c.fine, 5e-4) << c.levelDb;
    EXPECT_LE(OutputFineFactor, 1.0f);
    EXPECT_FLOAT_EQ(PreviousFineFactor, OutputFineFactor);
  }
  EXPECT_EQ(OutputStep, 8) << "the caller keeps the step and level";
}

TEST_F(BoardRegisters, OutputLevelBelowTheFloorChangesNothing) {
  FakeCodec codec;
  // This moves the fine factor away from the fixture's 1, so a refused level that resets the
  // factor would be noticed.
  SetOutputLevel(-6.0f);
  const float fine = OutputFineFactor;
  StartTrace();
  SetOutputLevel(-70.0f);
  EXPECT_TRUE(machine::ThePorts().Trace().empty());
  EXPECT_FLOAT_EQ(OutputFineFactor, fine);
}

TEST_F(BoardRegisters, OutputLevelRescalesARunningGenerator) {
  FakeCodec codec;
  ASSERT_TRUE(AllocateSampleBuffers());
  const int16_t samples[] = {10000, -10000, 32767, -32768, 1, 0};
  std::memcpy(machine::TheMemory().At(PlayBuffer), samples, sizeof samples);
  // With the generator running, a level change scales the play buffer in place by the new fine
  // factor over the previous one. Here that is 0.8414 / 1, so 10000 becomes about 8414.
  GeneratorRunning = true;
  GeneratorSampleCount = 5;  // the sixth word is not part of the signal
  // A marker word right behind the five samples, at byte offset 10, shows whether the scaling runs
  // past GeneratorSampleCount.
  std::memcpy(machine::TheMemory().At(PlayBuffer) + 10, "\x34\x12", 2);
  SetOutputLevel(0.0f);  // factor 1 -> 0.8414
  int16_t after[6];
  std::memcpy(after, machine::TheMemory().At(PlayBuffer), sizeof after);
  const float ratio = OutputFineFactor;
  EXPECT_EQ(after[0], std::lrint(10000 * ratio));
  EXPECT_EQ(after[1], std::lrint(-10000 * ratio));
  EXPECT_EQ(after[2], std::lrint(32767 * ratio));
  EXPECT_EQ(after[3], std::lrint(-32768 * ratio));
  EXPECT_EQ(after[4], 1);
  EXPECT_EQ(after[5], 0x1234);
  SetOutputLevel(12.0f);  // back to factor 1: the ratio undoes the scaling
  std::memcpy(after, machine::TheMemory().At(PlayBuffer), sizeof after);
  // The samples were rounded to integers when scaled down, so scaling them back up may miss by
  // one.
  EXPECT_NEAR(after[0], 10000, 1);
  EXPECT_NEAR(after[2], 32767, 1);
}

TEST_F(BoardRegisters, DetectionAcceptsABusyBitClearingWithinOneHundredReads) {
  struct Case {
    int busyReadsPrimary;    // -1: the board at 0x300 never finishes
    int busyReadsSecondary;  // -1: nothing at 0x310
    bool noBoard;
    uint16_t base;
  };
  // The busy count includes the read that finds the bit clear, so 100 is just accepted and 101 is
  // one too many, after which the secondary address is tried. If both fail, the base stays at
  // 0x310 and the warning hook runs once.
  const Case cases[] = {{1, -1, false, 0x300}, {100, -1, false, 0x300}, {101, 3, false, 0x310},
                        {-1, 1, false, 0x310}, {101, -1, true, 0x310},  {-1, -1, true, 0x310}};
  for (const Case& c : cases) {
    // Each row needs the primary base, NoBoard and the hook restored, since the row before may
    // have moved to 0x310 or found no board.
    SetUp();
    std::unique_ptr<FakeCodec> primary, secondary;
    primary = std::make_unique<FakeCodec>(0x300);
    primary->busyReads = c.busyReadsPrimary;
    if (c.busyReadsSecondary > 0) {
      secondary = std::make_unique<FakeCodec>(0x310);
      secondary->busyReads = c.busyReadsSecondary;
    }
    int warnings = 0;
    // The hook is a lambda without captures, so it reaches this row's count through a static
    // pointer, which has to be aimed at the new `warnings` in each round.
    static int* counter;
    counter = &warnings;
    WarnNoHardwareHook = [] { ++*counter; };
    DetectBoard();
    EXPECT_EQ(NoBoard, c.noBoard) << c.busyReadsPrimary << "/" << c.busyReadsSecondary;
    EXPECT_EQ(BoardBase(), c.base);
    EXPECT_EQ(warnings, c.noBoard ? 1 : 0);
    if (c.busyReadsPrimary > 0) {
      // Polling ends with the read that finds the bit clear, or after 101 reads when it comes too
      // late.
      EXPECT_EQ(primary->errorStatusReads, std::min(c.busyReadsPrimary, 101));
      EXPECT_EQ(primary->regs[9] & 0x08, 0x08) << "calibration requested";
    }
  }
}

TEST_F(BoardRegisters, DetectionProbeSequenceAndTheCostOfAFailedProbe) {
  FakeCodec codec;
  codec.busyReads = 2;
  StartTrace();
  DetectBoard();
  // Index 49 is register 9 with the mode change open, and bit 3 of its data requests the
  // calibration. Selecting 0B closes the mode change and lets the busy bit, 20, be polled.
  EXPECT_THAT(TraceLines(),
              ElementsAre("W 300 49", "R 301 00", "W 301 08", "W 300 0B", "R 301 20", "R 301 00"));
  // Nothing at either address: 2 x 101 polls of 10 ms.
  SetUp();
  // The codec object is still in scope, so the ports are reset to leave nothing answering at
  // either address.
  machine::ThePorts().Reset();
  const uint64_t before = Now();
  DetectBoard();
  EXPECT_TRUE(NoBoard);
  EXPECT_EQ(Now() - before, 2 * 101 * 10'000u);
}

TEST_F(BoardRegisters, InitBoardProgramsTheCodecInItsFixedOrder) {
  FakeCodec codec;
  codec.regs[8] = 0x4B;
  InitialSampleRate = 25600;
  OutputStep = 8;
  InputRange = 0;
  StartTrace();
  InitBoard();
  // Register writes in order, as index/value pairs; reads are left out for readability.
  std::vector<std::string> writes;
  uint8_t index = 0;
  char text[16];
  // A write to 0x300 is remembered as the index and the next data write is paired with it. The
  // index keeps its mode change bit, so "48=4B" is register 8 written with the change open, while
  // index writes with no data after them drop out of the list.
  for (const machine::PortAccess& a : machine::ThePorts().Trace()) {
    if (!a.write) continue;
    if (a.port == 0x300) {
      index = a.value;
      continue;
    }
    snprintf(text, sizeof text, "%02X=%02X", index, a.value);
    writes.emplace_back(text);
  }
  EXPECT_THAT(writes, ElementsAreArray<std::string>({
                          "0C=40",                                     // extended mode
                          "48=4B",                                     // playback format and 51200
                          "5C=50",                                     // capture format
                          "10=01",                                     // alternate features
                          "49=83",                                     // interface configuration
                          "06=00", "07=00",                            // outputs
                          "0A=40",                                     // control line off
                          "00=00", "01=00",                            // boost off
                          "0A=C0",                                     // attenuator out
                          "09=80", "48=47", "09=83",                   // rate 25600
                          "09=80", "49=88", "09=8B",                   // calibration
                          "06=08", "07=08",                            // step 8
                          "0A=C0", "00=00", "01=00", "00=00", "01=00"  // range 0
                      }));
  EXPECT_TRUE(CaptureFormatSet);
  EXPECT_FALSE(ControlLineOn);
  EXPECT_EQ(codec.regs[9] & 0x03, 0x03) << "converters left running";
}

TEST_F(BoardRegisters, CalibrationWaitsAndLeavesTheConvertersRunning) {
  FakeCodec codec;
  codec.regs[9] = 0x83;
  codec.busyReads = 3;
  StartTrace();
  const uint64_t before = Now();
  CalibrateBoard();
  EXPECT_THAT(TraceLines(), ElementsAre("W 300 09", "R 301 83", "W 301 80", "W 300 49", "R 301 80",
                                        "W 301 88", "W 300 0B", "R 301 20", "R 301 20", "R 301 00",
                                        "W 300 09", "R 301 88", "W 301 8B"));
  // Three polls take 10 ms each; the other 30 ms are waits outside the polling.
  EXPECT_EQ(Now() - before, (3 + 3) * 10'000u);
  // A calibration that never ends is given up after 101 polls and not reported.
  codec.busyReads = -1;
  // The count is cleared so that the 101 below belongs to the second calibration alone.
  codec.errorStatusReads = 0;
  CalibrateBoard();
  EXPECT_EQ(codec.errorStatusReads, 101);
  // The converters must be restarted even when the calibration has timed out, or the board would
  // stay stopped.
  EXPECT_EQ(codec.regs[9] & 0x03, 0x03);
}

TEST_F(BoardRegisters, PlaybackCountWaitAndOverloadFlags) {
  FakeCodec codec;
  StartTrace();
  SetPlaybackCount(0x01FF);
  // The count is split into a high byte in I14 and a low byte in I15, and the pair is written
  // twice.
  EXPECT_THAT(TraceLines(), ElementsAre("W 300 0E", "W 301 01", "W 300 0F", "W 301 FF", "W 300 0E",
                                        "W 301 01", "W 300 0F", "W 301 FF"));
  machine::ThePorts().ClearTrace();
  codec.periodAfterPolls = 3;
  WaitPlaybackPeriod();
  // The write to 302 comes before the polling, to clear an interrupt left from an earlier period
  // that would otherwise end the wait at once. I24 is then read until bit 4 is set.
  EXPECT_THAT(TraceLines(), ElementsAre("W 302 00", "W 300 18", "R 301 00", "W 300 18", "R 301 00",
                                        "W 300 18", "R 301 10"));
  // The low nibble holds two fields of two bits, and a field counts as overloaded from value 2 up.
  // So 05, with 1 in both, is no overload, while 08 is. The upper nibble, which includes the busy
  // bit, is ignored.
  const struct {
    uint8_t i11;
    bool overloaded;
  } cases[] = {{0x00, false}, {0x01, false}, {0x02, true},  {0x03, true}, {0x04, false},
               {0x08, true},  {0x0C, true},  {0x05, false}, {0xF0, false}};
  for (const auto& c : cases) {
    codec.regs[0x0B] = c.i11;
    codec.busyReads = 0;
    EXPECT_EQ(InputOverloaded(), c.overloaded) << int(c.i11);
  }
}

TEST_F(BoardRegisters, PlaybackWaitGivesUpOnABoardThatNeverInterrupts) {
  FakeCodec codec;
  codec.periodAfterPolls = -1;
  WaitPlaybackPeriod();  // returning at all is the point
  // More than one read shows that the wait really polled before it gave up.
  EXPECT_GT(codec.featureStatusReads, 1);
}

TEST_F(BoardRegisters, ResetBoardLevelsReturnsToZeroDbAndRangeZero) {
  FakeCodec codec;
  OutputLevelDb = -12.0f;
  OutputFineFactor = 0.3f;
  OutputStep = 20;
  InputRange = -3;
  ResetBoardLevels();
  EXPECT_FLOAT_EQ(OutputLevelDb, 0.0f);
  EXPECT_FLOAT_EQ(OutputFineFactor, 1.0f);
  // The reset gives 0 dB as step 8 with factor 1, whereas SetOutputLevel(0) reaches the same level
  // as step 7 with 0.8414.
  EXPECT_EQ(OutputStep, 8);
  EXPECT_EQ(InputRange, 0);
  EXPECT_EQ(codec.regs[6], 8);
  EXPECT_EQ(codec.regs[7], 8);
  EXPECT_EQ(codec.regs[10] & 0x80, 0x80);
}

}  // namespace
