#include "hardware/measurement_board.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <numbers>
#include <utility>

#include "board_fixture.h"
#include "partial_fraction_load.h"

namespace hardware {
namespace {

using testing::BoardBench;

TEST(MeasurementBoard, CalibrationBusyLastsAboutAFullCalibrationOfSamplePeriods) {
  BoardBench bench;
  // At power-on the codec runs at 1600 Hz: 384 periods are 240 ms, 25 polls 10 ms apart.
  int reads = bench.Calibrate();
  EXPECT_GE(reads, 24);
  EXPECT_LE(reads, 26);
  bench.Init(0x0B);
  // At 51200 Hz the same calibration takes 7.5 ms: busy on the first poll, clear on the next.
  EXPECT_EQ(bench.Calibrate(), 2);
}

TEST(MeasurementBoard, ModeChangeGuardsTheClockAndFormatRegisters) {
  BoardBench bench;
  bench.Set(0x08, 0x4B);  // MCE clear: ignored
  EXPECT_EQ(bench.Get(0x08), 0x00);
  bench.Set(0x48, 0x4B);
  EXPECT_EQ(bench.Get(0x48), 0x4B);
  EXPECT_EQ(machine::In(0x300) & 0x40, 0x40);
  // I9 outside mode change only takes its two enable bits.
  bench.Set(0x49, 0x80);
  bench.Index(0x00);
  bench.WaitMs(20);
  bench.Set(0x09, 0xFF);
  EXPECT_EQ(bench.Get(0x09), 0x83);
  EXPECT_EQ(bench.machine->Board()->SampleRate(), 51200u);
}

TEST(MeasurementBoard, RateCodesGiveTheBoardsSixRates) {
  const std::pair<uint8_t, uint32_t> table[] = {{0x0, 1600},  {0x2, 3200},  {0x1, 6400},
                                                {0x3, 12800}, {0x7, 25600}, {0xB, 51200}};
  for (auto [code, rate] : table) {
    BoardBench bench;
    bench.Init(code);
    EXPECT_EQ(bench.machine->Board()->SampleRate(), rate);
    // A thousand ready polls span a thousand sample periods of that rate.
    uint64_t start = bench.Now();
    bench.Capture(1000, false);
    double expected = 1000.0 * 1e6 / rate;
    EXPECT_NEAR(double(bench.Now() - start), expected, expected * 0.002 + 2) << rate;
  }
}

TEST(MeasurementBoard, PlaybackPeriodInterruptComesOncePerBufferAndAStatusWriteClearsIt) {
  BoardBench bench;
  bench.Init();
  bench.Play(BoardBench::Sine(512, 10, 16000));
  bench.WaitPeriod();
  EXPECT_EQ(bench.Status() & 0x01, 0x01);
  uint64_t first = bench.Now();
  bench.WaitPeriod();
  // 512 samples at 51200 Hz are 10 ms.
  EXPECT_NEAR(double(bench.Now() - first), 10000.0, 1.0);
  // The DMA has just delivered the last sample of the buffer.
  machine::Out(0x0C, 0);
  uint16_t count = machine::In(0x07);
  count = uint16_t(count | machine::In(0x07) << 8);
  EXPECT_GE(count, 1021) << "count read is a poll and may move on by a sample";
  machine::Out(0x302, 0);
  EXPECT_EQ(bench.Status() & 0x01, 0x00);
  bench.Index(0x18);
  EXPECT_EQ(machine::In(0x301) & 0x10, 0x10) << "polling I24 waits for the next period";
}

TEST(MeasurementBoard, CaptureFramesAreALowAHighBLowBHighAndLagThePlayBufferByEightSamples) {
  BoardBench bench;
  bench.Init();
  std::vector<int16_t> ramp(600);
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = int16_t(40 * int(i) - 12000);
  bench.Play(ramp);
  bench.WaitPeriod();
  bench.WaitPeriod();
  auto frames = bench.Capture(1200);
  // Open loopback on an ideal board at step 8 and range 0: both inputs read half the play code.
  // The interrupt came with the last sample of the buffer, and the drop read took the frame of
  // that instant; so stored frame j is sampled one period later and sees buffer sample j - 8.
  for (size_t j = 0; j < frames.size(); ++j) {
    size_t k = (j + ramp.size() - 8) % ramp.size();
    // A ramp's jump at the wrap rings through the band-limited reconstruction only between
    // samples; on the sample instants the values are the samples.
    EXPECT_NEAR(frames[j].a, ramp[k] / 2.0, 0.51) << j;
    EXPECT_NEAR(frames[j].b, ramp[k] / 2.0, 0.51) << j;
  }
}

TEST(MeasurementBoard, OverrangeCodesLatchUntilI11IsRead) {
  BoardBench bench;
  bench.Init();
  bench.Range(false, 7, true);  // 33.5 x: a 0.5 V sine is far beyond full scale
  bench.Play(BoardBench::Sine(512, 10, 16384));
  bench.WaitPeriod();
  auto frames = bench.Capture(64);
  int16_t peak = 0;
  for (auto f : frames) peak = std::max<int16_t>(peak, f.a);
  EXPECT_EQ(peak, 32767);
  uint8_t i11 = bench.Get(0x0B);
  EXPECT_EQ(i11 & 0x03, 0x03);
  EXPECT_EQ((i11 >> 2) & 0x03, 0x03);
  bench.StopPlay();
  bench.Capture(64, false);
  bench.Get(0x0B);
  bench.Capture(64, false);
  EXPECT_EQ(bench.Get(0x0B) & 0x0F, 0x00) << "silence reads code 0 once the latch was read";
}

TEST(MeasurementBoard, BoardAtTheSecondAddressOrAbsent) {
  BoardSettings at310 = BoardBench::Ideal();
  at310.base = 0x310;
  at310.identity = 0x5A;
  {
    BoardBench bench(at310);
    EXPECT_EQ(machine::In(0x304), 0xFF) << "nothing answers at 0x300";
    EXPECT_EQ(machine::In(0x314), 0x5A);
    EXPECT_GT(bench.Calibrate(), 0);
  }
  BoardSettings none = BoardBench::Ideal();
  none.base = 0;
  BoardBench bench(none);
  EXPECT_EQ(bench.machine->Board(), nullptr);
  for (uint16_t base : {0x300, 0x310}) {
    bench.base = base;
    EXPECT_EQ(bench.Calibrate(), 0) << "the busy bit of an empty slot never clears";
  }
}

}  // namespace
}  // namespace hardware

namespace hardware {
namespace {

// Amplitude in codes of channel A for a 1 kHz sine of 16000 at the given step and setting.
double LoopbackAmplitude(testing::BoardBench& bench, int step, bool padIn, uint8_t code,
                         bool boost) {
  bench.Init();
  bench.Set(0x06, uint8_t(step));
  bench.Range(padIn, code, boost);
  bench.Play(testing::BoardBench::Sine(512, 10, 16000));
  bench.WaitPeriod();
  auto frames = bench.Capture(2048);
  bench.StopPlay();
  std::complex<double> sum = 0;
  for (size_t j = 0; j < frames.size(); ++j)
    sum += double(frames[j].a) * std::polar(1.0, -2 * std::numbers::pi * 10 * double(j) / 512.0);
  return 2 * std::abs(sum) / double(frames.size());
}

TEST(MeasurementBoard, IdealBoardGivesTheDefaultRangeAndStepGainsExactly) {
  struct Range {
    bool padIn;
    uint8_t code;
    bool boost;
    double gain;  // the driver's default InputRangeGains
    int step;     // a level that keeps the input inside full scale
  };
  const Range ranges[] = {{false, 15, true, 133.352, 30}, {false, 7, true, 33.4965, 22},
                          {false, 0, true, 10.0, 16},     {false, 7, false, 3.496, 8},
                          {false, 0, false, 1.0, 0},      {true, 0, true, 0.316, 0},
                          {true, 7, false, 0.1059, 0},    {true, 0, false, 0.0316, 0}};
  for (const Range& r : ranges) {
    testing::BoardBench bench;
    double stepGain = std::pow(10.0, (8 - r.step) * 1.5 / 20);
    // 16000 codes are 16000 / 32768 V at step 8; the ADC reads 16384 codes per volt at gain 1.
    double expected = 16000.0 / 32768.0 * stepGain * r.gain * 16384.0;
    EXPECT_NEAR(LoopbackAmplitude(bench, r.step, r.padIn, r.code, r.boost) / expected, 1.0, 1e-4)
        << r.gain;  // exact up to the quantisation of a 1000-code sine
  }
}

TEST(MeasurementBoard, RealBoardCarriesFixedTolerancesOfAFewTenthsOfADb) {
  BoardSettings real;  // the default board
  testing::BoardBench bench(real);
  const FrontEnd& front = bench.machine->Board()->Front();
  double worst = 0, sum = 0;
  for (int step = 0; step < 64; ++step) {
    worst = std::max(worst, std::fabs(front.OutputErrorDb(step)));
    sum += std::fabs(front.OutputErrorDb(step));
  }
  EXPECT_LE(worst, 0.3);
  EXPECT_GT(sum / 64, 0.05) << "the tolerances are really there";
  EXPECT_NE(front.DcOffsetCodes(0), 0.0);
  // What the capture shows is the nominal gain times the board's own error.
  double measured = LoopbackAmplitude(bench, 8, false, 0, false);
  double errorDb = front.OutputErrorDb(8) + front.InputErrorDb(0, false, 0, false);
  EXPECT_NEAR(measured / (16000.0 / 2 * std::pow(10.0, errorDb / 20)), 1.0, 2e-4);
  // A second board of another seed has other errors; the same seed gives the same board.
  BoardSettings other = real;
  other.seed = 2;
  EXPECT_NE(FrontEnd(other).OutputErrorDb(8), front.OutputErrorDb(8));
  EXPECT_EQ(FrontEnd(real).OutputErrorDb(8), front.OutputErrorDb(8));
}

}  // namespace
}  // namespace hardware

namespace hardware {
namespace {

TEST(MeasurementBoard, PacedCaptureDeliversConsecutiveFramesDespiteSleepOvershoot) {
  platform::PlatformConfig paced;
  paced.hardwareMode = machine::ClockMode::Paced;
  testing::BoardBench bench(testing::BoardBench::Ideal(), paced);
  bench.Init();
  std::vector<int16_t> ramp(640);
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = int16_t(20 * int(i) - 6400);
  bench.Play(ramp);
  bench.WaitPeriod();
  uint64_t wallBefore = machine::TheClock().WallUs();
  auto frames = bench.Capture(2560);  // 50 ms of samples
  uint64_t wallUs = machine::TheClock().WallUs() - wallBefore;
  EXPECT_GE(wallUs, 45000u) << "paced hardware keeps wall time";
  for (size_t j = 0; j < frames.size(); ++j) {
    size_t k = (j + ramp.size() - 8) % ramp.size();
    ASSERT_NEAR(frames[j].a, ramp[k] / 2.0, 0.51) << "frame " << j << " lost or repeated";
  }
}

// A resonance on channel A (a pair of poles at 400 Hz, Q about 5) and a first-order low-pass on
// B, so that every change of signal leaves a transient behind.
class ResonantLoad : public PartialFractionLoad {
 public:
  ResonantLoad() {
    const std::complex<double> pole(-250.0, 2 * std::numbers::pi * 400.0);
    a_.direct = 0.5;
    a_.poles = {pole, std::conj(pole)};
    a_.residues = {std::complex<double>(120.0, -40.0), std::complex<double>(120.0, 40.0)};
    b_.direct = 0.0;
    b_.poles = {std::complex<double>(-3000.0, 0.0)};
    b_.residues = {std::complex<double>(3000.0, 0.0)};
  }
};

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

// The analogue model's vector loops (transform, modes' steady state) give the portable loops'
// frames bit for bit, through a switch with a transient.
TEST(MeasurementBoard, TheVectorUnitChangesNoFrame) {
  ResonantLoad load;
  auto capture = [&](bool vector) {
    BoardBench bench{BoardSettings{}};
    bench.machine->Board()->SetVectorUnit(vector);
    bench.Init();
    bench.Range(false, 8, false);
    bench.machine->Board()->SetLoad(&load);
    bench.Play(BoardBench::Sine(1347, 9, 20000));
    bench.WaitPeriod();
    auto frames = bench.Capture(500);
    bench.Play(BoardBench::Sine(1000, 4, 20000));
    auto more = bench.Capture(2000, false);
    frames.insert(frames.end(), more.begin(), more.end());
    return frames;
  };
  const auto vector = capture(true), portable = capture(false);
  ASSERT_EQ(vector.size(), portable.size());
  for (size_t i = 0; i < vector.size(); ++i) {
    ASSERT_EQ(vector[i].a, portable[i].a) << i;
    ASSERT_EQ(vector[i].b, portable[i].b) << i;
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

}  // namespace
}  // namespace hardware
