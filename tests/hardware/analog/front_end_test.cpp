// The board's analogue front end: the figures the driver assumes (board/analog_contract.h)
// against the emulated board's own, since each side keeps its copy; the ranges and steps of an
// ideal board exactly as the driver's defaults; a real board's fixed tolerances.
#include "hardware/analog/front_end.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <numbers>
#include <vector>

#include "board/analog_contract.h"
#include "hardware/board_fixture.h"

namespace hardware {
namespace {

using testing::BoardBench;

TEST(AnalogContract, TheDriversFiguresAreTheBoardsFigures) {
  const struct {
    const char* name;
    double program, emulator;
  } figures[] = {
      {"DAC full scale", ::kDacFullScaleVolts, hardware::kDacFullScaleVolts},
      {"ADC full scale", ::kAdcFullScaleVolts, hardware::kAdcFullScaleVolts},
      {"codec latency", double(::kCodecLatencySamples), double(hardware::kCodecLatencySamples)},
      {"internal source resistance", ::kInternalSourceOhms, hardware::kInternalSourceOhms},
  };
  for (const auto& f : figures) EXPECT_EQ(f.program, f.emulator) << f.name;

  // The front end is built on them: a full-scale code at step 8, and full scale at range 0.
  const hardware::FrontEnd front(BoardBench::Ideal());
  EXPECT_DOUBLE_EQ(front.OutputVoltsPerCode(8) * 32768.0, ::kDacFullScaleVolts);
  for (int channel = 0; channel < 2; ++channel)
    EXPECT_DOUBLE_EQ(32768.0 / front.InputCodesPerVolt(channel, false, 0, false),
                     ::kAdcFullScaleVolts)
        << channel;

  // And so is what the driver sees. An impulse in an open loopback at step 8 and range 0 reads
  // its code times DAC over ADC full scale, as many frames late as the driver compensates for.
  // Synchronised on the period interrupt, stored frame j is taken as buffer sample j leaves.
  BoardBench bench;
  bench.Init();
  constexpr size_t kLength = 400, kAt = 123;
  constexpr int16_t kCode = 16000;
  std::vector<int16_t> impulse(kLength, 0);
  impulse[kAt] = kCode;
  bench.Play(impulse);
  bench.WaitPeriod();
  const auto frames = bench.Capture(kLength);
  const auto peak = std::max_element(frames.begin(), frames.end(),
                                     [](auto x, auto y) { return std::abs(x.a) < std::abs(y.a); });
  EXPECT_EQ(int(peak - frames.begin()) - int(kAt), ::kCodecLatencySamples);
  const double expected = kCode * ::kDacFullScaleVolts / ::kAdcFullScaleVolts;
  EXPECT_NEAR(peak->a, expected, 0.5);
  EXPECT_NEAR(peak->b, expected, 0.5);
}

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
