#include "board/sine_engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "board/board_registers.h"
#include "board/level_calibration.h"
#include "board/sample_buffers.h"
#include "dsp/numeric.h"
#include "fake_codec.h"
#include "instant_board.h"
#include "machine/memory.h"
#include "modules/calibration/sine_analysis.h"
#include "modules/generator/generator_service.h"
#include "modules/generator/sine_table.h"
#include "platform/bios.h"
#include "platform/graphics.h"
#include "platform/key_words.h"
#include "platform/platform.h"

namespace {

TEST(SinePeriodLayout, WholePeriodsMakeAPassLongerThanFiveHundredSamples) {
  const struct {
    uint16_t rate;
    float frequency;
    int32_t samples;
    int16_t periods;
  } cases[] = {
      {51200, 1000.0f, 512, 10}, {51200, 100.0f, 512, 1},     {51200, 102.4f, 1000, 2},
      {51200, 10.0f, 5120, 1},   {51200, 20000.0f, 502, 196}, {1600, 10.0f, 640, 4},
      {51200, 3000.0f, 512, 30}, {51200, 101.0f, 507, 1},
  };
  for (const auto& c : cases) {
    PeriodLayout layout = SinePeriodLayout(c.rate, c.frequency);
    EXPECT_EQ(layout.samples, c.samples) << c.rate << " Hz rate, " << c.frequency << " Hz";
    EXPECT_EQ(layout.periods, c.periods) << c.rate << " Hz rate, " << c.frequency << " Hz";
  }
  // Every grid frequency at every rate fits both buffers and holds more than 500 samples.
  for (uint16_t rate : {1600, 3200, 6400, 12800, 25600, 51200}) {
    for (float f = 10.0f; f <= 20000.0f; f *= 1.0145f) {
      PeriodLayout layout = SinePeriodLayout(rate, f);
      ASSERT_GE(layout.samples, 500);
      ASSERT_LE(layout.samples, kMaxSineSampleCount);
    }
  }
  for (float f : {0.5f, 0.0f, -3.0f, NAN}) {
    EXPECT_EQ(SinePeriodLayout(51200, f).samples, kMaxSineSampleCount) << f;
    EXPECT_EQ(SinePeriodLayout(51200, f).periods, 1) << f;
  }
}

TEST(SweepRangeGain, PaddedLadderCarriesThePadLossBelowRangeOne) {
  ResetLevelTables();
  EXPECT_FLOAT_EQ(SweepRangeGain(-2, false), 10.0f);
  EXPECT_FLOAT_EQ(SweepRangeGain(3, true), 0.0316f);
  EXPECT_FLOAT_EQ(SweepRangeGain(1, true), 0.316f);
  EXPECT_FLOAT_EQ(SweepRangeGain(0, true), 33.4965f * 0.0316f);
  for (int16_t r = -4; r <= -1; ++r) EXPECT_FLOAT_EQ(SweepRangeGain(r, true), 133.352f * 0.0316f);
}

class SineEngine : public InstantBoard {};

TEST_F(SineEngine, GridStartsAtTheGridPointBelowStartAndEndsOneStepPastStop) {
  codec->frameSource = [] { return std::pair<int16_t, int16_t>{10000, 10000}; };
  static ImpedanceCurve curve;
  const struct {
    float start, stop, ratio;
    std::vector<float> expected;
  } cases[] = {
      {20.0f, 100.0f, 2.0f, {20.0f, 40.0f, 80.0f, 160.0f}},
      {5.0f, 30.0f, 2.0f, {10.0f, 20.0f, 40.0f}},
      {150.0f, 200.0f, 2.0f, {80.0f, 160.0f, 320.0f}},
      {5000.0f, 100000.0f, 2.0f, {2560.0f, 5120.0f, 10240.0f}},  // nothing above 20 kHz
  };
  for (const auto& c : cases) {
    for (CurvePoint& p : curve) p = {1.0f, 1.0f, 1.0f};
    SweepSine(c.start, c.stop, c.ratio, curve, 0, 0, 0, 0);
    size_t i = 0;
    for (; i < c.expected.size(); ++i)
      EXPECT_FLOAT_EQ(curve[i].Frequency, c.expected[i]) << c.start;
    for (; i < kCurvePoints; ++i) {
      ASSERT_EQ(curve[i].Frequency, 0.0f) << c.start << " point " << i;
      ASSERT_EQ(curve[i].Re, 0.0f);
    }
  }
}

TEST_F(SineEngine, FullRangeSweepsEndAtTheLastGridPointBelowTwentyKilohertz) {
  codec->frameSource = [] { return std::pair<int16_t, int16_t>{10000, 10000}; };
  static ImpedanceCurve curve;
  const struct {
    float exponent;
    int points;
    float last;
  } cases[] = {{0.1f, 34, 19952.6f}, {0.00625f, 529, 19953.1f}};
  for (const auto& c : cases) {
    SweepSine(10.0f, 20000.0f, Power(10.0f, c.exponent), curve, 0, 0, 0, 0);
    int count = 0;
    while (count < kCurvePoints && curve[count].Frequency != 0.0f) ++count;
    EXPECT_EQ(count, c.points);
    // The point holds the frequency played for the last grid point, within 0.1 % of it.
    EXPECT_NEAR(curve[count - 1].Frequency, PlayedFrequency(SineSampleRate, c.last), 0.5f);
    EXPECT_NEAR(curve[count - 1].Frequency / c.last, 1.0f, 1e-3f);
    EXPECT_FLOAT_EQ(curve[0].Frequency, 10.0f);
  }
}

TEST_F(SineEngine, ASweepLongerThanTheCurveStopsWithATerminatorInPlace) {
  codec->frameSource = [] { return std::pair<int16_t, int16_t>{10000, 10000}; };
  // One canary curve past the end catches a write beyond the 536 points.
  static CurvePoint curves[kCurvePoints + 4];
  for (CurvePoint& p : curves) p = {7.0f, 7.0f, 7.0f};
  SweepSine(10.0f, 20000.0f, 1.005f, curves, 0, 0, 0, 0);
  EXPECT_GT(curves[kCurvePoints - 2].Frequency, 0.0f);
  EXPECT_EQ(curves[kCurvePoints - 1].Frequency, 0.0f);
  for (int i = kCurvePoints; i < kCurvePoints + 4; ++i) EXPECT_EQ(curves[i].Frequency, 7.0f);
}

TEST_F(SineEngine, EscapeEndsTheSweepAfterThePointInProgress) {
  codec->frameSource = [] { return std::pair<int16_t, int16_t>{10000, 10000}; };
  static ImpedanceCurve curve;
  platform::BiosPushKey(platform::kKeyEsc);
  SweepSine(10.0f, 20000.0f, 2.0f, curve, 0, 0, 0, 0);
  EXPECT_EQ(curve[0].Frequency, 10.0f);
  EXPECT_EQ(curve[1].Frequency, 0.0f);
}

// The engine reaches the module file only through its hooks: stand-ins record the calls of a
// sweep, and their table and result are what the engine plays and stores.
namespace fake_services {
std::string Calls;
int16_t Table[4] = {7, 7, 7, 7};
int16_t Capture[kMaxSineSampleCount];
void SweepPrepare() {
  Calls += 'P';
  SineWaveTable = Table;
  SinePeriodBuffer = Capture;
}
void StepPrepare() {
  Calls += 's';
}
int32_t TableIndex(int32_t phase) {
  return phase & 3;
}
void Analyse() {
  Calls += 'a';
  SineResult = {0.5f, -0.25f};
}
void F1() {
  Calls += 'F';
}
}  // namespace fake_services

TEST_F(SineEngine, ASweepCallsTheModuleServicesThroughItsHooks) {
  codec->frameSource = [] { return std::pair<int16_t, int16_t>{1000, 1000}; };
  SineServices = {fake_services::SweepPrepare, fake_services::StepPrepare,
                  fake_services::TableIndex, fake_services::Analyse, fake_services::F1};
  fake_services::Calls.clear();
  static ImpedanceCurve curve;
  SweepSine(20.0f, 100.0f, 2.0f, curve, 0, 0, 0, 0);  // 20, 40, 80, 160 Hz
  EXPECT_EQ(fake_services::Calls, "FPsasasasa");
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(curve[i].Re, 0.5f / SweepRangeGain(InputRange, false)) << i;
    EXPECT_FLOAT_EQ(curve[i].Im, -0.25f / SweepRangeGain(InputRange, false)) << i;
  }
  EXPECT_EQ(SinePeriodBuffer, fake_services::Capture);
  EXPECT_EQ(SinePeriodBuffer[0], 1000);
  // The second half of the last pass is still in the play buffer, built from the stand-in table.
  const uint8_t* play = machine::TheMemory().At(PlayBuffer);
  for (int j = SineSampleCount / 2 + 1; j < SineSampleCount; ++j) {
    int16_t sample;
    std::memcpy(&sample, play + 2 * j, 2);
    ASSERT_EQ(sample, 7) << j;
  }
}

TEST_F(SineEngine, WithoutTheModuleServicesAMeasurementIsAFault) {
  static ImpedanceCurve curve;
  for (int missing = 0; missing < 5; ++missing) {
    InstallSineServices();
    void (**hooks[])() = {&SineServices.sweepPrepare, &SineServices.stepPrepare,
                          &SineServices.stepAnalyse, &SineServices.f1Service};
    if (missing < 4)
      *hooks[missing] = nullptr;
    else
      SineServices.tableIndex = nullptr;
    EXPECT_THROW(SweepSine(20.0f, 100.0f, 2.0f, curve, 0, 0, 0, 0), std::logic_error) << missing;
    EXPECT_THROW(MeasureSinePoint(0, 0, 0, 0), std::logic_error) << missing;
  }
}

TEST_F(SineEngine, ASilentInputRangesToTheMostSensitiveRangeAndStops) {
  codec->frameSource = [] { return std::pair<int16_t, int16_t>{0, 0}; };
  SweepFrequency = 1000.0f;
  InputRange = 0;
  MeasureSinePoint(1, 0, 0, 0);
  EXPECT_EQ(InputRange, -4);
  SineStepAnalyse();
  EXPECT_TRUE(std::isfinite(SineResult.re));
  EXPECT_EQ(SineResult.re, 0.0f);
}

TEST_F(SineEngine, AutoRangingStepsByWholeTenDecibelsOfHeadroom) {
  struct Case {
    float codesAtRangeZero;  // the input level, in codes it would read on range 0
    int16_t from;
    std::vector<int16_t> visited;
    bool overload;
  };
  const Case cases[] = {
      {1000.0f, 0, {0, -3, -2}, false},  // 3 steps of headroom; -3 then clips, one back
      {7999.0f, 0, {0, -1}, false},      // 1.22 steps: at least one
      {8000.0f, 0, {0}, false},
      {32760.0f, 0, {0}, false},  // exactly the limit is not overload
      {32761.0f, 0, {0, 1}, false},
      {100.0f, -2, {-2, -4}, false},  // the step count is cut at the ladder end
      {10.0f, -4, {-4}, false},       // too low but nowhere to go
      {2.0e6f, 3, {3}, true},         // clipping that no range cures
  };
  static int overloads;
  ShowOverloadHook = [] { ++overloads; };
  for (const Case& c : cases) {
    // An input amplifier that follows the driver's range, clipping like the ADC.
    std::vector<int16_t> visited;
    codec->frameSource = [&] {
      if (visited.empty() || visited.back() != InputRange) visited.push_back(InputRange);
      float v = c.codesAtRangeZero * InputRangeGains[InputRange + 4];
      int16_t code = static_cast<int16_t>(v > 32767.0f ? 32767.0f : v);
      return std::pair<int16_t, int16_t>{code, code};
    };
    overloads = 0;
    SweepFrequency = 1000.0f;
    InputRange = c.from;
    MeasureSinePoint(1, 0, 0, 0);
    EXPECT_EQ(visited, c.visited) << c.codesAtRangeZero;
    EXPECT_EQ(overloads, c.overload ? 1 : 0) << c.codesAtRangeZero;
  }
  ShowOverloadHook = nullptr;
}

// The generator's life in one point: the DMA channel programmed for N samples, the codec's
// period set, 2 x settle + 1 + 3 period waits, one synchronised capture, the clean stop.
TEST_F(SineEngine, APointProgramsPlaysWaitsCapturesAndStopsTheGenerator) {
  codec->frameSource = [] { return std::pair<int16_t, int16_t>{1000, 1000}; };
  for (uint8_t settle : {0, 2}) {
    SweepPrepare();
    SweepFrequency = 1000.0f;  // N 512, k 10
    OutputFineFactor = 0.5f;
    codec->statusWrites.clear();
    machine::ThePorts().ClearTrace();
    machine::ThePorts().SetTrace(true);
    MeasureSinePoint(0, 0, settle, 0);
    machine::ThePorts().SetTrace(false);
    EXPECT_EQ(SineSampleCount, 512);
    EXPECT_EQ(SinePeriodCount, 10);

    std::vector<std::string> lines = TraceLines();
    std::vector<std::string> dma;
    for (const std::string& l : lines)
      if (l[0] == 'W' && (l.substr(2, 3) < "100")) dma.push_back(l);
    // Mode, page, address 0, count 1023; later the stop: mask and mode 0.
    ASSERT_GE(dma.size(), 11u);
    EXPECT_EQ(dma[0], "W 00B 5B");
    char pageLine[16];
    snprintf(pageLine, sizeof pageLine, "W 082 %02X", PlayPage);
    EXPECT_EQ(dma[1], pageLine);
    EXPECT_EQ(dma[2], "W 00C 00");
    EXPECT_EQ(dma[3], "W 006 00");
    EXPECT_EQ(dma[4], "W 006 00");
    EXPECT_EQ(dma[5], "W 00C 00");
    EXPECT_EQ(dma[6], "W 007 FF");
    EXPECT_EQ(dma[7], "W 007 03");
    EXPECT_EQ(dma[8], "W 00A 03") << "unmasked last";
    EXPECT_EQ(dma[dma.size() - 2], "W 00A 07");
    EXPECT_EQ(dma.back(), "W 00B 03");
    EXPECT_EQ(codec->regs[0x0E], 0x01);
    EXPECT_EQ(codec->regs[0x0F], 0xFF);
    // Every period wait and the capture's sync clear the pending interrupt: 0 for a wait, the
    // sync byte 1 for the capture.
    std::vector<uint8_t> expected(2 * settle + 1 + 3, 0);
    expected.push_back(1);
    EXPECT_EQ(codec->statusWrites, expected) << int(settle);

    // The play buffer keeps the second half of the sine at half level; the first N bytes are
    // the silence the stop left behind.
    const uint8_t* play = machine::TheMemory().At(PlayBuffer);
    for (int j = 0; j < 512 / 2; ++j) ASSERT_EQ(play[2 * j] | play[2 * j + 1], 0) << j;
    for (int j = 256; j < 512; ++j) {
      int16_t s;
      std::memcpy(&s, play + 2 * j, 2);
      const int32_t r = static_cast<int32_t>(std::lrint(j * (16384.0f * 10 / 512)));
      ASSERT_EQ(s, static_cast<int16_t>(std::lrint(SineWaveTable[SineTableIndex(r)] * 0.5f))) << j;
    }
    EXPECT_FALSE(GeneratorRunning);
    EXPECT_EQ(SinePeriodBuffer[0], 1000);
  }
}

TEST_F(SineEngine, F1ServiceMasksAndResetsTheGeneratorChannel) {
  GeneratorRunning = true;
  machine::ThePorts().SetTrace(true);
  ModuleF1Service();
  EXPECT_EQ(TraceLines(), (std::vector<std::string>{"W 00A 07", "W 00B 03"}));
  EXPECT_FALSE(GeneratorRunning);
}

}  // namespace
