// The board's ports and the codec's registers as a driver sees them: what mode change guards,
// the frame's byte order, the latched overrange codes, the board's address and identification.
#include "hardware/measurement_board.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "board_fixture.h"

namespace hardware {
namespace {

using testing::BoardBench;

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
