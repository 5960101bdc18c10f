// The generator-and-capture service: every sound starts by the one sequence, the sine that plays
// is known until it stops, the loops of both fits, the MLS period, and a sine read back through
// the loopback at the level and frequency it was played at.
#include "modules/generator/generator_service.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "board/board_registers.h"
#include "board/fake_codec.h"
#include "board/generator_trace.h"
#include "board/instant_board.h"
#include "board/level_calibration.h"
#include "board/sample_buffers.h"
#include "board/sample_transfer.h"
#include "board/sine_engine.h"
#include "dsp/mls.h"
#include "dsp/mls_sequence.h"
#include "dsp/numeric.h"
#include "machine/memory.h"
#include "modules/calibration/sine_analysis.h"
#include "modules/generator/generator_level.h"
#include "modules/generator/loopback_bench.h"
#include "platform/platform.h"

namespace {

class GeneratorService : public InstantBoard {
 protected:
  void StartTrace() {
    machine::ThePorts().ClearTrace();
    machine::ThePorts().SetTrace(true);
  }
  std::vector<std::string> StopTrace() {
    machine::ThePorts().SetTrace(false);
    return TraceLines();
  }
};

std::vector<uint8_t> Sequence() {
  std::vector<uint8_t> bits(kMlsLength);
  EXPECT_TRUE(MlsSequence(bits.data()));
  return bits;
}

TEST_F(GeneratorService, EveryCallerStartsTheGeneratorByTheOneSequence) {
  codec->frameSource = [] { return std::pair<int16_t, int16_t>{1000, 1000}; };
  const std::vector<uint8_t> bits = Sequence();
  std::vector<int16_t> period;
  AcquisitionSettings panel{};
  panel.SampleRate = 51200;
  GeneratorFrequency = 1000.0f;
  const struct {
    const char* name;
    std::function<void()> start;
    int32_t samples;
    bool playsOn;  // a continuous sine plays on; a point or a period stops before it returns
  } callers[] = {
      {"stepped-sine point",
       [] {
         SweepFrequency = 1000.0f;
         MeasureSinePoint(0, 0, 0, kTransferChannelA);
       },
       512, false},
      {"generator panel", [&] { GeneratorLevelDialog(panel, 0); }, 256, true},
      {"capture sine", [] { StartGeneratorSine(51200, 1000.0f, SineFit::ShortPass); }, 512, true},
      {"MLS period", [&] { CaptureMlsPeriod(bits, 16000, kTransferChannelA, period); }, kMlsLength,
       false},
  };
  for (const auto& c : callers) {
    StartTrace();
    c.start();
    EXPECT_EQ(FirstGeneratorStart(StopTrace()), GeneratorStartLines(c.samples)) << c.name;
    EXPECT_EQ(GeneratorRunning, c.playsOn) << c.name;
    EXPECT_EQ(GeneratorSampleCount, c.samples) << c.name;
    ModuleF1Service();
  }
}

TEST_F(GeneratorService, TheSineThatPlaysIsKnownUntilItStops) {
  EXPECT_FALSE(GeneratorPlaysSine(51200, 1000.0f));
  StartGeneratorSine(51200, 1000.0f, SineFit::ShortPass);
  EXPECT_TRUE(GeneratorPlaysSine(51200, 1000.0f));
  EXPECT_FALSE(GeneratorPlaysSine(51200, 500.0f));
  EXPECT_FALSE(GeneratorPlaysSine(12800, 1000.0f));
  ModuleF1Service();
  EXPECT_FALSE(GeneratorPlaysSine(51200, 1000.0f)) << "F1 stopped it";

  StartGeneratorSine(51200, 1000.0f, SineFit::ShortPass);
  StartTrace();
  StopGeneratorSine();
  const std::vector<std::string> lines = StopTrace();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "W 00A 07");
  EXPECT_EQ(lines.back(), "W 00B 03");
  EXPECT_FALSE(GeneratorPlaysSine(51200, 1000.0f));
  const uint8_t* play = machine::TheMemory().At(PlayBuffer);
  for (int j = 0; j < 2 * 512; ++j) ASSERT_EQ(play[j], 0) << "silence at byte " << j;
  StartTrace();
  StopGeneratorSine();
  EXPECT_TRUE(StopTrace().empty()) << "nothing plays, nothing to stop";
}

// A start while a sine plays stops it at once first; with nothing playing the start goes
// straight to the channel's mode.
TEST_F(GeneratorService, AStartStopsWhatPlaysFirst) {
  StartTrace();
  StartGeneratorSine(51200, 440.0f, SineFit::Closest);
  std::vector<std::string> dmaWrites;
  for (const std::string& l : StopTrace())
    if (l[0] == 'W' && l.substr(2, 3) < "100") dmaWrites.push_back(l);
  ASSERT_FALSE(dmaWrites.empty());
  EXPECT_EQ(dmaWrites.front(), "W 00B 5B");

  StartTrace();
  StartGeneratorSine(51200, 1000.0f, SineFit::ShortPass);
  dmaWrites.clear();
  for (const std::string& l : StopTrace())
    if (l[0] == 'W' && l.substr(2, 3) < "100") dmaWrites.push_back(l);
  ASSERT_GE(dmaWrites.size(), 3u);
  EXPECT_EQ(dmaWrites[0], "W 00A 07");
  EXPECT_EQ(dmaWrites[1], "W 00B 03");
  EXPECT_EQ(dmaWrites[2], "W 00B 5B");
}

TEST_F(GeneratorService, EachFitLaysWholePeriodsIntoTheBuffer) {
  const struct {
    uint16_t rate;
    float hz;
    SineFit fit;
    int32_t samples, periods;
  } cases[] = {
      {51200, 1000.0f, SineFit::ShortPass, 512, 10}, {51200, 100.0f, SineFit::ShortPass, 512, 1},
      {51200, 102.4f, SineFit::ShortPass, 1000, 2},  {51200, 1000.0f, SineFit::Closest, 256, 5},
      {12800, 1000.0f, SineFit::Closest, 64, 5},     {3200, 1400.0f, SineFit::Closest, 16, 7},
  };
  for (const auto& c : cases) {
    const float played = StartGeneratorSine(c.rate, c.hz, c.fit);
    EXPECT_EQ(GeneratorSampleCount, c.samples) << c.rate << " " << c.hz;
    EXPECT_FLOAT_EQ(played, static_cast<float>(double(c.periods) * c.rate / c.samples))
        << c.rate << " " << c.hz;
    EXPECT_FLOAT_EQ(GeneratorPlayedHz, played);
    // The loop's last sample leads into its first: k whole periods, no seam. The table's phase
    // steps are 1/16384 cycle, worth up to 6.3 codes on the slope.
    const uint8_t* play = machine::TheMemory().At(PlayBuffer);
    int16_t first, last;
    std::memcpy(&first, play, 2);
    std::memcpy(&last, play + 2 * (c.samples - 1), 2);
    const double step = 2.0 * 3.14159265358979 * c.periods / c.samples;
    EXPECT_NEAR(last, -32767.0 * std::sin(step), 7.0) << c.rate << " " << c.hz;
    EXPECT_EQ(first, 0);
  }
}

// The sequence as + and - amplitude round and round, one period of consecutive frames kept after
// the converters' lead, and the generator stopped again.
TEST_F(GeneratorService, TheMlsPeriodIsTheSequenceAndOnePeriodOfFramesAfterTheLead) {
  int16_t frame = 0;
  codec->frameSource = [&frame] {
    ++frame;
    return std::pair<int16_t, int16_t>{frame, static_cast<int16_t>(-frame)};
  };
  const std::vector<uint8_t> bits = Sequence();
  std::vector<int16_t> period;
  CaptureMlsPeriod(bits, 12000, kTransferChannelA, period);
  ASSERT_EQ(period.size(), static_cast<size_t>(kMlsLength));
  EXPECT_GE(period[0], kSineLeadFrames) << "the lead frames are dropped";
  for (int i = 1; i < kMlsLength; ++i) ASSERT_EQ(period[i], period[i - 1] + 1) << i;
  const uint8_t* play = machine::TheMemory().At(PlayBuffer);
  for (int i = 0; i < kMlsLength; ++i) {
    int16_t s;
    std::memcpy(&s, play + 2 * i, 2);
    ASSERT_EQ(s, bits[i] ? -12000 : 12000) << i;
  }
  EXPECT_FALSE(GeneratorRunning);
}

// The output looped back to both inputs of an ideal board: what channel A reads while the
// capture sine plays is that sine, at the volts GeneratorPeakVolts says, through VoltsPerCode.
class GeneratorServiceOnTheBench : public generator_testing::LoopbackBench {};

TEST_F(GeneratorServiceOnTheBench, TheCaptureSineReadsBackAtItsLevelAndFrequency) {
  for (float levelDb : {0.0f, -12.0f}) {
    OutputLevelDb = levelDb;
    SetOutputLevel(levelDb);
    EXPECT_FLOAT_EQ(StartGeneratorSine(51200, 1000.0f, SineFit::ShortPass), 1000.0f);
    SettleGenerator();
    std::vector<int16_t> codes;
    CaptureChannel(5120, kTransferChannelA, true, codes);
    std::vector<double> volts(codes.size());
    for (size_t i = 0; i < codes.size(); ++i) volts[i] = codes[i] * VoltsPerCode();
    const generator_testing::Seen s = generator_testing::Analyse(volts, 51200.0);
    EXPECT_NEAR(s.peakVolts, GeneratorPeakVolts(), GeneratorPeakVolts() * 2e-3) << levelDb;
    EXPECT_NEAR(s.hz, 1000.0, 0.05) << levelDb;
    StopGeneratorSine();
    EXPECT_FALSE(GeneratorRunning);
  }
}

}  // namespace
