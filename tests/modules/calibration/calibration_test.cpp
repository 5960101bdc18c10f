// The calibration sequence on the emulated board: what it asks, what it measures against what
// the board really is, and what it leaves behind when the operator stops it or a step fails.
#include "modules/calibration/calibration.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/bench.h"
#include "bench/bench_config.h"
#include "bench_board_fixture.h"
#include "board/board_registers.h"
#include "board/board_startup.h"
#include "board/level_calibration.h"
#include "board/sample_buffers.h"
#include "board/sine_engine.h"
#include "dsp/numeric.h"
#include "hardware/analog/front_end.h"
#include "machine/clock.h"
#include "modules/calibration/calibration_files.h"
#include "modules/calibration/sine_analysis.h"
#include "modules/generator/sine_table.h"
#include "platform/dos.h"
#include "platform/graphics.h"
#include "platform/key_words.h"
#include "platform/platform.h"
#include "platform/script.h"
#include "scratch_dir.h"
#include "toolkit/toolkit.h"

namespace {

// The ten input settings in the order of the calibration files.
struct Setting {
  bool padIn;
  int gainCode;
  bool boost;
};
constexpr Setting kSettings[kInputSettingCount] = {
    {false, 15, true}, {false, 7, true}, {false, 0, true}, {false, 7, false}, {false, 0, false},
    {true, 0, true},   {true, 7, false}, {true, 0, false}, {true, 7, true},   {true, 15, true}};

double DbToGain(double db) {
  return std::pow(10.0, db / 20.0);
}

class CalibrationTest : public test_support::BenchBoardTest {
 protected:
  void Start(const std::string& words = "kind=resistor R=8", bool board = true) {
    StartBench(words, {.levels = true, .sine = true, .board = board});
    CalibrationUnattended = true;
  }

  void RunSequence() {
    bool abort = true;
    CalibrationPrepare(abort);
    ASSERT_FALSE(abort);
    CalibrationStep1();
    CalibrationStep2();
    CalibrationStep3();
    CalibrationStep4();
  }

  std::vector<uint8_t> Contents(const char* name) {
    std::vector<uint8_t> bytes;
    dos::ReadFile(name, bytes);
    return bytes;
  }

  void Seed(const char* name, const std::string& text) {
    ASSERT_TRUE(dos::WriteFile(name, text.data(), static_cast<uint32_t>(text.size())));
  }

  const hardware::FrontEnd& Front() { return bench_->Machine().Board()->Front(); }

  // What the sine analysis reads in its nominal scale through a loopback on a setting: the
  // setting's nominal gain with the board's errors of that setting and of the 0 dB step.
  double TrueLoopback(int channel, int setting) {
    const Setting& s = kSettings[setting];
    return hardware::FrontEnd::NominalInputGain(s.padIn, s.gainCode, s.boost) *
           DbToGain(Front().InputErrorDb(channel, s.padIn, s.gainCode, s.boost) +
                    Front().OutputErrorDb(8));
  }
};

// The operator is asked first; Esc there changes nothing, not even the wiring, and the screen
// comes back as it was. Ok has the operator connect the loopback.
TEST_F(CalibrationTest, ThePromptAsksForTheLoopbackAndEscCancels) {
  Start();
  CalibrationUnattended = false;
  gfx::InitGraph();
  gfx::SetFillStyle(gfx::SolidFill, 3);
  gfx::Bar(0, 0, gfx::kMaxX, gfx::kMaxY);
  const std::vector<uint8_t> before(gfx::Framebuffer(),
                                    gfx::Framebuffer() + gfx::kScreenWidth * 480);
  static const std::vector<uint8_t>* screen = nullptr;
  static bool shown = false;
  static uint16_t answer = 0;
  screen = &before;
  toolkit::SetIdleHook([] {
    if (answer == 0) return;
    shown = !std::equal(screen->begin(), screen->end(), gfx::Framebuffer());
    toolkit::PushKey(answer);
    answer = 0;
  });
  for (uint16_t key : {platform::kKeyEsc, platform::kKeyEnter}) {
    shown = false;
    answer = key;
    bool abort = key == platform::kKeyEnter;
    CalibrationPrepare(abort);
    EXPECT_EQ(answer, 0) << "the prompt never waited";
    EXPECT_TRUE(shown) << "nothing was drawn while it waited";
    EXPECT_TRUE(std::equal(before.begin(), before.end(), gfx::Framebuffer()));
    const bool cancelled = key == platform::kKeyEsc;
    EXPECT_EQ(abort, cancelled);
    EXPECT_EQ(LastCalibration().aborted, cancelled);
    EXPECT_EQ(bench_->Wiring(),
              cancelled ? bench::WiringMode::Internal : bench::WiringMode::Loopback);
  }
  toolkit::SetIdleHook(nullptr);
}

TEST_F(CalibrationTest, WithoutABoardNothingRuns) {
  Start("kind=resistor R=8 board.base=none", false);
  bool abort = false;
  CalibrationPrepare(abort);
  EXPECT_TRUE(abort);
  CalibrationStep1();
  EXPECT_FALSE(dos::FileExists("lev.cal"));
}

// The whole sequence on the default board, every file compared with the board's true errors.
TEST_F(CalibrationTest, TheFilesHoldTheBoardsOwnGainsAndResponse) {
  Start();
  OutputLevelDb = -3.0f;
  SetOutputLevel(OutputLevelDb);
  InputRange = -1;
  SetInputRange(InputRange);
  RunSequence();
  const CalibrationOutcome& outcome = LastCalibration();
  EXPECT_FALSE(outcome.aborted);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(outcome.written[i]) << kCalibrationFileNames[i];

  // lev.cal: range gains with the error of the range and of step 8 (the reference of the
  // steps), step gains relative to step 8, gain codes relative to code 0.
  const std::vector<uint8_t> lev = Contents("lev.cal");
  ASSERT_EQ(lev.size(), sizeof(LevelCalibrationFile));
  LevelCalibrationFile tables;
  std::memcpy(&tables, lev.data(), sizeof tables);
  double worstRange = 0, worstStep = 0, worstQuietStep = 0, worstCode = 0;
  for (int r = 0; r < kInputRangeCount; ++r)
    worstRange =
        std::max(worstRange, std::fabs(tables.inputRangeGains[r] / TrueLoopback(0, r) - 1));
  for (int p = 0; p < kOutputStepCount; ++p) {
    const double truth =
        DbToGain((8 - p) * 1.5 + Front().OutputErrorDb(p) - Front().OutputErrorDb(8));
    const double error = std::fabs(tables.outputStepGains[p] / truth - 1);
    (p <= 48 ? worstStep : worstQuietStep) = std::max(p <= 48 ? worstStep : worstQuietStep, error);
  }
  for (int c = 0; c < kGainStepCount; ++c) {
    // The board's own codes, of which code 7 is trimmed to the ladder's range -1.
    const double truth = hardware::FrontEnd::NominalInputGain(false, c, false) *
                         DbToGain(Front().InputErrorDb(0, false, c, false) -
                                  Front().InputErrorDb(0, false, 0, false));
    worstCode = std::max(worstCode, std::fabs(tables.gainSteps[c] / truth - 1));
  }
  EXPECT_LT(worstRange, 2e-4);
  EXPECT_LT(worstStep, 2e-4);
  EXPECT_LT(worstQuietStep, 5e-3) << "steps 49 to 63 sit far below full scale even on range -4";
  EXPECT_LT(worstCode, 2e-4);
  EXPECT_EQ(tables.outputStepGains[8], 1.0f);
  // The board runs on them now, read back as start-up reads the file.
  EXPECT_EQ(std::memcmp(InputRangeGains, tables.inputRangeGains, sizeof InputRangeGains), 0);
  EXPECT_EQ(std::memcmp(OutputStepGains, tables.outputStepGains, sizeof OutputStepGains), 0);
  EXPECT_EQ(std::memcmp(GainSteps, tables.gainSteps, sizeof GainSteps), 0);
  float step0;
  std::memcpy(&step0, lev.data() + 32, 4);
  EXPECT_EQ(step0, OutputStepGains[0]) << "the step gains start at byte 32";
  std::printf(
      "lev.cal: ranges within %.4f %%, steps 0-48 within %.4f %%, 49-63 within %.3f %%, "
      "codes within %.4f %%\n",
      worstRange * 100, worstStep * 100, worstQuietStep * 100, worstCode * 100);

  // sin.cal: every setting of both channels at every frequency of the grid.
  SineCalibration sine;
  ASSERT_EQ(DecodeSineCalibration(Contents("sin.cal"), sine), CalibrationFileStatus::Ok);
  EXPECT_EQ(sine.sampleRate, 51200);
  EXPECT_EQ(sine.levelTablesCrc, LevelTablesCrc());
  ASSERT_EQ(sine.records.size(), 133u);
  EXPECT_EQ(sine.records.front().frequency, 10.0f);
  EXPECT_NEAR(sine.records.back().frequency, 19952.6f, 0.1f);
  double worstMagnitude = 0, worstPhase = 0;
  for (const SineCalibrationPoint& p : sine.records)
    for (int s = 0; s < kInputSettingCount; ++s)
      for (int c = 0; c < kCalibrationChannels; ++c) {
        const ComplexValue z = p.response[s][c];
        worstMagnitude =
            std::max(worstMagnitude, std::fabs(ComplexAbs(z) / TrueLoopback(c, s) - 1));
        worstPhase = std::max(worstPhase, std::fabs(double(ComplexPhase(z))));
      }
  EXPECT_LT(worstMagnitude, 5e-4);
  EXPECT_LT(worstPhase, 0.02);
  std::printf("sin.cal: within %.4f %% and %.4f degrees of the board\n", worstMagnitude * 100,
              worstPhase);

  // mls1.cal: a loopback is a delay by the codec's latency, at the gain of each channel on range
  // 0 over the range gain (1 for channel A, whose gain lev.cal measured).
  MlsCalibration mls;
  ASSERT_EQ(DecodeMlsCalibration(Contents("mls1.cal"), mls), CalibrationFileStatus::Ok);
  ASSERT_EQ(mls.records.size(), 16383u);
  EXPECT_EQ(mls.inputRange, 0);
  for (int c = 0; c < kCalibrationChannels; ++c) {
    size_t peak = 0;
    float rest = 0;
    for (size_t t = 0; t < mls.records.size(); ++t)
      if (std::fabs(mls.records[t].response[c]) > std::fabs(mls.records[peak].response[c]))
        peak = t;
    for (size_t t = 0; t < mls.records.size(); ++t)
      if (t != peak) rest = std::max(rest, std::fabs(mls.records[t].response[c]));
    EXPECT_EQ(peak, 8u) << "channel " << c;
    EXPECT_NEAR(mls.records[peak].response[c], TrueLoopback(c, 4) / TrueLoopback(0, 4), 2e-3)
        << "channel " << c;
    EXPECT_LT(rest, 2e-3) << "channel " << c;
  }

  // rta.cal: the 31 bands, the loopback's level in each.
  RtaCalibration rta;
  ASSERT_EQ(DecodeRtaCalibration(Contents("rta.cal"), rta), CalibrationFileStatus::Ok);
  ASSERT_EQ(rta.records.size(), 31u);
  EXPECT_EQ(rta.records.front().nominalHz, 20.0f);
  EXPECT_NEAR(rta.records[17].centreHz, 1000.0f, 1e-3);
  EXPECT_EQ(rta.records.back().nominalHz, 20000.0f);
  const double channelB = 20 * std::log10(TrueLoopback(1, 4) / TrueLoopback(0, 4));
  for (const RtaCalibrationBand& b : rta.records) {
    EXPECT_NEAR(b.levelDb[0], 0.0, 0.003) << b.nominalHz;
    EXPECT_NEAR(b.levelDb[1], channelB, 0.003) << b.nominalHz;
  }

  // The operator took the loopback away; the board is as the operator had it, and the analysis
  // uses the new response.
  EXPECT_EQ(bench_->Wiring(), bench::WiringMode::Internal);
  EXPECT_TRUE(SineCalibrationInUse());
  EXPECT_EQ(OutputLevelDb, -3.0f);
  EXPECT_EQ(InputRange, -1);
  EXPECT_FALSE(GeneratorRunning);
}

// Esc between two readings: the file of that step is not written (the old one stays byte for
// byte), no later step runs, the loopback goes, and a response measured through the old level
// tables is not used with the new ones.
TEST_F(CalibrationTest, EscStopsTheSequenceAndLeavesEveryFileWhole) {
  Start();
  for (const char* name : {"lev.cal", "sin.cal", "mls1.cal", "rta.cal"}) Seed(name, "old contents");
  const std::vector<uint8_t> old = Contents("sin.cal");

  // Esc some twenty seconds into the level tables.
  ASSERT_TRUE(platform::LoadScriptText("wait 20000\nkey Esc\nwait 100000000\n"));
  const uint64_t start = machine::TheClock().NowUs();
  RunSequence();
  EXPECT_GT(machine::TheClock().NowUs() - start, 20'000'000u) << "stopped before any reading";
  EXPECT_TRUE(LastCalibration().aborted);
  for (const char* name : {"lev.cal", "sin.cal", "mls1.cal", "rta.cal"})
    EXPECT_EQ(Contents(name), old) << name;
  EXPECT_EQ(bench_->Wiring(), bench::WiringMode::Internal);

  // Esc after the level tables: lev.cal is new and whole, the rest as it was.
  platform::ClearScript();
  bool abort = true;
  CalibrationPrepare(abort);
  ASSERT_FALSE(abort);
  CalibrationStep1();
  EXPECT_EQ(Contents("lev.cal").size(), 352u);
  toolkit::PushKey(platform::kKeyEsc);
  CalibrationStep2();
  CalibrationStep3();
  CalibrationStep4();
  const CalibrationOutcome& outcome = LastCalibration();
  EXPECT_TRUE(outcome.aborted);
  EXPECT_TRUE(outcome.written[0]);
  EXPECT_FALSE(outcome.written[1] || outcome.written[2] || outcome.written[3]);
  for (const char* name : {"sin.cal", "mls1.cal", "rta.cal"})
    EXPECT_EQ(Contents(name), old) << name;
  EXPECT_EQ(bench_->Wiring(), bench::WiringMode::Internal);
  EXPECT_FALSE(SineCalibrationInUse());

  // A full run; then one stopped in its sine step: the old sin.cal belongs to the old level
  // tables, so the analysis falls back to the nominal scale rather than mixing the two.
  RunSequence();
  ASSERT_FALSE(LastCalibration().aborted);
  const std::vector<uint8_t> calibrated = Contents("sin.cal");
  ASSERT_TRUE(SineCalibrationInUse());
  CalibrationPrepare(abort);
  CalibrationStep1();
  toolkit::PushKey(platform::kKeyEsc);
  CalibrationStep2();
  EXPECT_EQ(Contents("sin.cal"), calibrated);
  EXPECT_EQ(LoadSineCalibration(), CalibrationFileStatus::OtherLevelTables);
  EXPECT_FALSE(SineCalibrationInUse());
}

// A fault inside a step reaches the program's fault path, and still the operator disconnects the
// loopback and no file is touched.
TEST_F(CalibrationTest, AFaultInAStepWritesNothingAndEndsTheSequence) {
  Start();
  Seed("lev.cal", "old contents");
  bool abort = true;
  CalibrationPrepare(abort);
  ASSERT_FALSE(abort);
  SineServices.tableIndex = nullptr;
  EXPECT_THROW(CalibrationStep1(), std::logic_error);
  InstallSineServices();
  CalibrationStep2();
  EXPECT_EQ(Contents("lev.cal"),
            std::vector<uint8_t>({'o', 'l', 'd', ' ', 'c', 'o', 'n', 't', 'e', 'n', 't', 's'}));
  EXPECT_FALSE(dos::FileExists("sin.cal")) << "a step ran after the fault";
  EXPECT_TRUE(LastCalibration().aborted);
  EXPECT_EQ(bench_->Wiring(), bench::WiringMode::Internal);
}

// The sound card fails in the sine step, 20 readings in: the operator is told why, the step
// writes nothing, and no later step runs on the silence the card now gives.
int CardQuestions = 0;
const char* CardGoneAfterTwentyReadings() {
  return ++CardQuestions > 20 ? "the audio server shut VARO's client down" : nullptr;
}

TEST_F(CalibrationTest, ASoundCardsFaultStopsTheSequenceWithANotice) {
  Start();
  gfx::InitGraph();
  Seed("sin.cal", "old contents");
  bool abort = true;
  CalibrationPrepare(abort);
  ASSERT_FALSE(abort);
  CalibrationStep1();
  ASSERT_TRUE(LastCalibration().written[0]);
  CalibrationUnattended = false;
  CardQuestions = 0;
  AnalogFaultHook = CardGoneAfterTwentyReadings;
  toolkit::SetIdleHook([] { toolkit::PushKey(platform::kKeyEnter); });
  CalibrationStep2();
  CalibrationStep3();
  CalibrationStep4();
  toolkit::SetIdleHook(nullptr);
  AnalogFaultHook = nullptr;
  const CalibrationOutcome& outcome = LastCalibration();
  EXPECT_TRUE(outcome.aborted);
  EXPECT_EQ(outcome.fault, "the audio server shut VARO's client down");
  EXPECT_FALSE(outcome.written[1] || outcome.written[2] || outcome.written[3]);
  EXPECT_EQ(CardQuestions, 21) << "a reading after the fault";
  EXPECT_EQ(Contents("sin.cal"),
            std::vector<uint8_t>({'o', 'l', 'd', ' ', 'c', 'o', 'n', 't', 'e', 'n', 't', 's'}));
  EXPECT_FALSE(dos::FileExists("mls1.cal"));
  EXPECT_STREQ(toolkit::MessageWindow.title, "CALIBRATION");
  EXPECT_STREQ(static_cast<const char*>(toolkit::MessageControls[0].data),
               "The calibration stopped; this step wrote nothing:");
  EXPECT_STREQ(static_cast<const char*>(toolkit::MessageControls[1].data),
               "the audio server shut VARO's client down");
  EXPECT_EQ(bench_->Wiring(), bench::WiringMode::Internal);
}

// At the screen each step shows its progress box and gives the screen back when it ends.
TEST_F(CalibrationTest, ProgressBoxesLeaveTheScreenAsTheyFoundIt) {
  Start();
  CalibrationUnattended = false;
  gfx::InitGraph();
  gfx::SetFillStyle(gfx::SolidFill, 3);
  gfx::Bar(0, 0, gfx::kMaxX, gfx::kMaxY);
  const std::vector<uint8_t> before(gfx::Framebuffer(),
                                    gfx::Framebuffer() + gfx::kScreenWidth * 480);
  const std::string shot = scratch_.File("progress.png");
  ASSERT_TRUE(
      platform::LoadScriptText("key Enter\nwait 5000\nscreenshot " + shot + "\nwait 100000000\n"));
  bool abort = true;
  CalibrationPrepare(abort);
  ASSERT_FALSE(abort);
  for (void (*step)() : {CalibrationStep1, CalibrationStep2, CalibrationStep3, CalibrationStep4}) {
    // The last step ends in its notice, answered here.
    if (step == CalibrationStep4)
      toolkit::SetIdleHook([] { toolkit::PushKey(platform::kKeyEnter); });
    step();
    EXPECT_TRUE(std::equal(before.begin(), before.end(), gfx::Framebuffer()));
  }
  toolkit::SetIdleHook(nullptr);
  EXPECT_FALSE(LastCalibration().aborted);
  EXPECT_TRUE(std::filesystem::exists(shot)) << "no poll for input while the box was up";
}

}  // namespace

// The end of the sequence is a notice that names the files written.
TEST_F(CalibrationTest, TheEndIsToldWithTheFilesWritten) {
  Start();
  CalibrationUnattended = false;
  gfx::InitGraph();
  toolkit::SetIdleHook([] { toolkit::PushKey(platform::kKeyEnter); });
  RunSequence();
  toolkit::SetIdleHook(nullptr);
  EXPECT_FALSE(LastCalibration().aborted);
  EXPECT_STREQ(toolkit::MessageWindow.title, "CALIBRATION");
  EXPECT_STREQ(static_cast<const char*>(toolkit::MessageControls[0].data),
               "The calibration is done.");
  EXPECT_STREQ(static_cast<const char*>(toolkit::MessageControls[1].data),
               "It wrote lev.cal, sin.cal, mls1.cal, rta.cal in the program directory.");
}

// A disk that fails while a step saves its file (a folder refusing new files, a write failing
// half way, a rename failing): the operator is told and answers, the sequence ends there, and
// the file keeps its old contents, whole.
TEST_F(CalibrationTest, ADiskFaultInASaveIsToldAndKeepsTheOldFile) {
  Start();
  CalibrationUnattended = false;
  gfx::InitGraph();
  static int waits = 0;
  toolkit::SetIdleHook([] {
    ++waits;
    toolkit::PushKey(platform::kKeyEnter);
  });
  auto run = [&](dos::Fault fault) {
    for (const char* name : {"lev.cal", "sin.cal", "mls1.cal", "rta.cal"})
      Seed(name, "old contents");
    waits = 0;
    dos::ClearFaults();
    // lev.cal is written first; the fault strikes sin.cal's save.
    dos::InjectFault(fault, 1);
    RunSequence();
    dos::ClearFaults();
    return waits;
  };
  const int clean = run(dos::Fault::None);
  ASSERT_FALSE(LastCalibration().aborted);
  const std::vector<uint8_t> old = {'o', 'l', 'd', ' ', 'c', 'o', 'n', 't', 'e', 'n', 't', 's'};
  for (dos::Fault fault : {dos::Fault::WriteOpen, dos::Fault::WriteHalfway, dos::Fault::Rename}) {
    SCOPED_TRACE(static_cast<int>(fault));
    // The fault's notice stands where the end's would.
    EXPECT_EQ(run(fault), clean) << "no notice waited for the operator";
    const CalibrationOutcome& outcome = LastCalibration();
    EXPECT_TRUE(outcome.aborted);
    EXPECT_TRUE(outcome.written[0]);
    EXPECT_FALSE(outcome.written[1] || outcome.written[2] || outcome.written[3]);
    for (const char* name : {"sin.cal", "mls1.cal", "rta.cal"}) EXPECT_EQ(Contents(name), old);
    EXPECT_EQ(Contents("lev.cal").size(), 352u);
    EXPECT_EQ(bench_->Wiring(), bench::WiringMode::Internal);
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(scratch_.Path()))
      if (e.path().filename().string()[0] == '.') names.push_back(e.path().filename().string());
    EXPECT_TRUE(names.empty()) << "a temporary was left: " << names.front();
  }
  toolkit::SetIdleHook(nullptr);
}
