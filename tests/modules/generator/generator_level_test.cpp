// The generator panel's sine, as the bench sees it: the output wired back to both inputs, the
// board's capture read while the generator plays on its own.
#include "modules/generator/generator_level.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench.h"
#include "board/board_registers.h"
#include "board/board_startup.h"
#include "board/dma.h"
#include "board/level_calibration.h"
#include "board/sample_buffers.h"
#include "board/sample_transfer.h"
#include "dsp/numeric.h"
#include "machine/clock.h"
#include "machine/memory.h"
#include "modules/generator/generator_service.h"
#include "modules/generator/loopback_bench.h"
#include "platform/graphics.h"
#include "platform/key_words.h"
#include "platform/platform.h"
#include "toolkit/toolkit.h"

namespace {

using generator_testing::Analyse;
using generator_testing::Seen;

// An ideal board's ADC: 2 V peak reads full scale on range 0.
constexpr double kAdcVoltsPerCode = 2.0 / 32768.0;
// The sine table's peak, 32767 of the DAC's 32768 codes at 1 V.
constexpr double kTablePeakVolts = 32767.0 / 32768.0;
constexpr int32_t kCaptureFrames = 30000;

class GeneratorOnTheBench : public generator_testing::LoopbackBench {
 protected:
  void SetUp() override {
    LoopbackBench::SetUp();
    if (HasFatalFailure()) return;
    gfx::InitGraph();
    settings.SampleRate = 51200;
    OutputLevelDb = 0.0f;
    GeneratorFrequency = 1000.0f;
  }
  void TearDown() override { toolkit::SetIdleHook(nullptr); }

  // What channel A reads while the generator plays, after the output has settled.
  Seen Listen() {
    machine::TheClock().DelayMs(100);
    const uint16_t rate = GetSampleRate();
    ReadSamples(kCaptureFrames - 1, RecordPage, 0, 0, 0, kTransferChannelA);
    const uint8_t* record = machine::TheMemory().At(RecordBuffer);
    std::vector<double> volts(kCaptureFrames);
    for (int32_t i = 0; i < kCaptureFrames; ++i) {
      int16_t code;
      std::memcpy(&code, record + 2 * i, 2);
      volts[i] = code * kAdcVoltsPerCode;
    }
    return Analyse(volts, rate);
  }

  AcquisitionSettings settings{};
};

TEST_F(GeneratorOnTheBench, PlaysTheSetLevelAndFrequencyAtEveryRate) {
  const struct {
    uint16_t rate;
    float hz, db;
  } cases[] = {{51200, 1000.0f, 0.0f},  {51200, 123.4f, -12.0f}, {51200, 15000.0f, -6.0f},
               {12800, 440.0f, -20.0f}, {3200, 100.0f, -3.5f},   {3200, 1400.0f, 0.0f},
               {51200, 10.0f, -1.0f},   {51200, 1000.0f, -40.0f}};
  for (const auto& c : cases) {
    settings.SampleRate = c.rate;
    OutputLevelDb = c.db;
    GeneratorFrequency = c.hz;
    GeneratorLevelDialog(settings, 0);
    ASSERT_TRUE(GeneratorRunning) << c.hz;
    EXPECT_EQ(GetSampleRate(), c.rate);
    const Seen s = Listen();
    const double expected = kTablePeakVolts * std::pow(10.0, c.db / 20.0);
    EXPECT_NEAR(s.hz, c.hz, c.hz * 2e-4) << c.rate << " Hz rate, " << c.hz << " Hz";
    EXPECT_NEAR(s.hz, GeneratorPlayedHz, c.hz * 2e-4) << "the panel shows what plays";
    // Quantisation of the weakest signal is the largest error.
    EXPECT_NEAR(s.peakVolts, expected, expected * 2e-3 + 2e-5) << c.hz << " Hz at " << c.db;
  }
}

TEST_F(GeneratorOnTheBench, TheLoopIsWholePeriodsThatFitThePlayBuffer) {
  for (const uint16_t rate : {51200, 3200})
    for (const float hz : {10.0f, 33.3f, 1000.0f, 1234.5f, 1440.0f}) {
      const SineLoop loop = GeneratorLoop(rate, hz);
      EXPECT_LE(loop.samples, 32767);
      EXPECT_GE(loop.periods, 1);
      const double played = static_cast<double>(loop.periods) * rate / loop.samples;
      EXPECT_NEAR(played, hz, hz * 1e-4) << rate << " / " << hz;
    }
}

// Keys for a panel: each pass of its waiting loop hands over the next one once the ring is empty.
std::deque<uint16_t> Keys;
void TypeNextKey() {
  if (Keys.empty() || toolkit::KeyWaiting()) return;
  toolkit::PushKey(Keys.front());
  Keys.pop_front();
}
void Type(const char* text) {
  for (const char* c = text; *c; ++c) Keys.push_back(static_cast<uint8_t>(*c));
}

TEST_F(GeneratorOnTheBench, ThePanelStartsTheSineAndF7F8RescaleItWhileItPlays) {
  Keys.clear();
  Type("-6");
  Keys.push_back(platform::kKeyTab);
  Type("250");
  Keys.push_back(platform::kKeyEnter);  // Start
  Keys.push_back(0x4200);               // F8
  Keys.push_back(0x4200);               // F8
  Keys.push_back(0x5A00);               // Shift+F7
  Keys.push_back(platform::kKeyEsc);
  toolkit::SetIdleHook(TypeNextKey);
  GeneratorLevelDialog(settings, 1);
  EXPECT_TRUE(Keys.empty());
  ASSERT_TRUE(GeneratorRunning) << "the sine goes on after the panel";
  EXPECT_NEAR(OutputLevelDb, -4.1f, 1e-4f);
  EXPECT_FLOAT_EQ(GeneratorFrequency, 250.0f);
  const Seen s = Listen();
  EXPECT_NEAR(s.hz, 250.0, 0.05);
  const double expected = kTablePeakVolts * std::pow(10.0, -4.1 / 20.0);
  EXPECT_NEAR(s.peakVolts, expected, expected * 2e-3);
}

TEST_F(GeneratorOnTheBench, TheLevelStaysWithinItsRangeAndF1StopsTheSine) {
  OutputLevelDb = 11.5f;
  GeneratorLevelDialog(settings, 0);
  Keys.clear();
  for (int i = 0; i < 3; ++i) Keys.push_back(0x4200);  // F8 past the top
  Keys.push_back(platform::kKeyF1);
  Keys.push_back(platform::kKeyEsc);
  toolkit::SetIdleHook(TypeNextKey);
  GeneratorLevelDialog(settings, 1);
  EXPECT_FLOAT_EQ(OutputLevelDb, 12.0f);
  EXPECT_FALSE(GeneratorRunning);
  EXPECT_LT(Listen().acRmsVolts, 1e-4) << "the output is silent after F1";

  OutputLevelDb = -62.5f;
  Keys = {0x4100, 0x4100, platform::kKeyEsc};  // F7 past the bottom
  GeneratorLevelDialog(settings, 1);
  EXPECT_FLOAT_EQ(OutputLevelDb, -63.0f);
}

// The panel keeps the level keys' one rule: ten 0.1 dB steps make one of 1 dB, exactly, so the
// level set after them is the one the panel shows.
TEST_F(GeneratorOnTheBench, TenTenthsMakeOneDecibelExactly) {
  OutputLevelDb = 0.0f;
  Keys.clear();
  for (int i = 0; i < 10; ++i) Keys.push_back(platform::kKeyShiftF8);
  Keys.push_back(platform::kKeyF7);
  Keys.push_back(platform::kKeyEsc);
  toolkit::SetIdleHook(TypeNextKey);
  GeneratorLevelDialog(settings, 1);
  EXPECT_EQ(OutputLevelDb, 0.0f);
  EXPECT_EQ(SteppedLevelDb(-10.53f, 0.1f), -10.4f) << "an off-grid level lands on tenths";
}

// A refused entry starts nothing, keeps the values there were, and says the range it had to be in.
TEST_F(GeneratorOnTheBench, AWrongEntryStartsNothingKeepsTheValuesAndSaysTheRange) {
  const struct {
    const char* level;
    const char* frequency;
    const char* said;
  } cases[] = {{"20", "1000", "The level goes from -63.0 to +12.0 dB."},
               {"50", "1000", "The level goes from -63.0 to +12.0 dB."},
               {"-70", "1000", "The level goes from -63.0 to +12.0 dB."},
               {"abc", "1000", "The level goes from -63.0 to +12.0 dB."},
               {"0", "30000", "The frequency goes from 10 to 20000 Hz at this rate."},
               {"0", "5", "The frequency goes from 10 to 20000 Hz at this rate."},
               {"0", "x1", "The frequency goes from 10 to 20000 Hz at this rate."}};
  for (const auto& c : cases) {
    ModuleF1Service();
    OutputLevelDb = -10.0f;
    GeneratorFrequency = 500.0f;
    Keys.clear();
    Type(c.level);
    Keys.push_back(platform::kKeyTab);
    Type(c.frequency);
    Keys.push_back(platform::kKeyEnter);  // Start: refused with a notice
    Keys.push_back(platform::kKeyEnter);  // the notice's Ok
    Keys.push_back(platform::kKeyEsc);
    toolkit::SetIdleHook(TypeNextKey);
    GeneratorLevelDialog(settings, 1);
    EXPECT_TRUE(Keys.empty()) << c.level << " / " << c.frequency;
    EXPECT_FALSE(GeneratorRunning) << c.level << " / " << c.frequency;
    EXPECT_FLOAT_EQ(OutputLevelDb, -10.0f) << c.level;
    EXPECT_FLOAT_EQ(GeneratorFrequency, 500.0f) << c.frequency;
    EXPECT_STREQ(static_cast<const char*>(toolkit::MessageControls[1].data), c.said);
  }
  // 1400 Hz is within a 3200 Hz rate's band, 1500 Hz is not.
  settings.SampleRate = 3200;
  Keys.clear();
  for (const char* f : {"1500", "1400"}) {
    Type("0");
    Keys.push_back(platform::kKeyTab);
    Type(f);
    Keys.push_back(platform::kKeyEnter);
    if (std::string(f) == "1500") Keys.push_back(platform::kKeyEnter);
    Keys.push_back(platform::kKeyEsc);
    GeneratorLevelDialog(settings, 1);
    if (std::string(f) == "1500") {
      EXPECT_STREQ(static_cast<const char*>(toolkit::MessageControls[1].data),
                   "The frequency goes from 10 to 1440 Hz at this rate.");
    }
  }
  EXPECT_TRUE(GeneratorRunning);
  EXPECT_FLOAT_EQ(GeneratorFrequency, 1400.0f);
}

TEST_F(GeneratorOnTheBench, ARateButtonEditsTheRecordAndReplaysTheSineAtTheNewRate) {
  GeneratorFrequency = 700.0f;
  OutputLevelDb = -6.0f;
  GeneratorLevelDialog(settings, 0);
  ASSERT_TRUE(GeneratorRunning);
  // From the level field past the frequency field to the first rate button, whose group's
  // letters are then hot keys.
  Keys = {platform::kKeyTab, platform::kKeyTab, '1', platform::kKeyEsc};
  toolkit::SetIdleHook(TypeNextKey);
  GeneratorLevelDialog(settings, 1);
  EXPECT_EQ(settings.SampleRate, 12800);
  EXPECT_EQ(GetSampleRate(), 12800);
  ASSERT_TRUE(GeneratorRunning);
  const Seen s = Listen();
  EXPECT_NEAR(s.hz, 700.0, 0.2);
  const double expected = kTablePeakVolts * std::pow(10.0, -6.0 / 20.0);
  EXPECT_NEAR(s.peakVolts, expected, expected * 2e-3);
}

TEST(GeneratorWithoutBoard, ThePanelBeepsAndNothingPlays) {
  platform::ResetPlatform();
  gfx::InitGraph();
  NoBoard = true;
  GeneratorRunning = false;
  AcquisitionSettings settings{};
  settings.SampleRate = 51200;
  Keys = {'0', platform::kKeyEnter, platform::kKeyEsc};
  toolkit::SetIdleHook(TypeNextKey);
  GeneratorLevelDialog(settings, 1);
  toolkit::SetIdleHook(nullptr);
  EXPECT_TRUE(Keys.empty());
  EXPECT_FALSE(GeneratorRunning);
  EXPECT_EQ(StartGeneratorSine(51200, 1000.0f, SineFit::Closest), 0.0f);
  EXPECT_FALSE(GeneratorRunning);
}

}  // namespace
