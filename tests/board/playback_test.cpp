// The generator's one start and its stops, port by port.
#include "board/playback.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "board/board_registers.h"
#include "board/sample_buffers.h"
#include "fake_codec.h"
#include "generator_trace.h"
#include "machine/memory.h"
#include "platform/platform.h"

namespace {

// The fixture is rebuilt for each test, so the fakes' poll counters and the generator's globals
// start afresh every time.
class Playback : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ResetPlatform();
    SetBoardBase(kPrimaryBoardBase);
    NoBoard = false;
    GeneratorRunning = false;
    GeneratorSampleCount = 0;
    ASSERT_TRUE(AllocateSampleBuffers());
    codec = std::make_unique<FakeCodec>();
    dma = std::make_unique<FakeDmaCount>();
  }
  // Takes a plain function pointer, so only operations without arguments or captures fit;
  // StartPlayback needs its sample count and is traced inline instead.
  std::vector<std::string> Traced(void (*operation)()) {
    machine::ThePorts().ClearTrace();
    machine::ThePorts().SetTrace(true);
    operation();
    machine::ThePorts().SetTrace(false);
    return TraceLines();
  }
  std::unique_ptr<FakeCodec> codec;
  std::unique_ptr<FakeDmaCount> dma;
};

TEST_F(Playback, TheStartProgramsChannelThreeAndTheCodecThenUnmasks) {
  // For 512 samples the count is 1023, sent as FF then 03, and the period is 511, sent as 01 then
  // FF. At 32767 the count is 65533, still within the 16-bit register. No stop comes between
  // rounds, so a start over a running generator must give the same trace.
  for (int32_t samples : {2, 512, 5120, 16383, 32767}) {
    machine::ThePorts().ClearTrace();
    machine::ThePorts().SetTrace(true);
    StartPlayback(samples);
    machine::ThePorts().SetTrace(false);
    EXPECT_EQ(TraceLines(), GeneratorStartLines(samples)) << samples;
    EXPECT_TRUE(GeneratorRunning) << samples;
    EXPECT_EQ(GeneratorSampleCount, samples);
  }
}

TEST_F(Playback, StoppingAtOnceMasksAndResetsTheChannel) {
  StartPlayback(512);
  // Comparing the whole trace also proves that this stop never polls the count. 07 is the mask bit
  // plus channel 3; 03 selects channel 3 with all mode bits clear, auto-initialise included.
  EXPECT_EQ(Traced(StopPlayback), (std::vector<std::string>{"W 00A 07", "W 00B 03"}));
  EXPECT_FALSE(GeneratorRunning);
}

// The stop after the pass polls the count into the buffer's last quarter, lays silence over the
// first half and polls again until the controller has wrapped into it; only then the mask.
TEST_F(Playback, StoppingAfterThePassEndsOnSilence) {
  uint8_t* play = machine::TheMemory().At(PlayBuffer);
  const int16_t sample = 1000;
  // A non-zero fill over the whole pass lets silence written by the stop be told from untouched
  // samples.
  for (int j = 0; j < 512; ++j) std::memcpy(play + 2 * j, &sample, 2);
  StartPlayback(512);
  const std::vector<std::string> lines = Traced(StopPlaybackAfterPass);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "W 00A 07");
  EXPECT_EQ(lines.back(), "W 00B 03");
  // The fake count answers 00 00, then FF FF, switching after every second byte, so each poll has
  // to read both bytes to stay in step.
  int countReads = 0;
  for (const std::string& l : lines)
    if (l.rfind("R 007", 0) == 0) ++countReads;
  EXPECT_GE(countReads, 4) << "two polls of the two count bytes at least";
  for (int j = 0; j < 256; ++j) {
    int16_t s;
    std::memcpy(&s, play + 2 * j, 2);
    ASSERT_EQ(s, 0) << j;
  }
  int16_t kept;
  // Sample 256, at byte 512, is the first one beyond the silenced half.
  std::memcpy(&kept, play + 2 * 256, 2);
  EXPECT_EQ(kept, 1000) << "the second half is played to its end";
  EXPECT_FALSE(GeneratorRunning);
}

}  // namespace
