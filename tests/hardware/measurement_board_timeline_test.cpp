// The board's sample clock on the machine's timeline: calibration time, the rates, the playback
// period, a paced capture, and the frames through a switch of signal.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace hardware
