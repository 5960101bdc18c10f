// The MLS and waterfall windows as the main menu enters them: Esc leaves, the waterfall's
// Measure asks for one more MLS run (and does not without a board).
#include <gtest/gtest.h>

#include "board/board_registers.h"
#include "measurements/measurement_entries.h"
#include "modules/mls/mls_session.h"
#include "platform/dos.h"
#include "platform/graphics.h"
#include "platform/key_words.h"
#include "platform/platform.h"
#include "scratch_dir.h"
#include "toolkit/toolkit.h"

namespace {

uint16_t KeyToPress = 0;
void AnswerOnce() {
  if (KeyToPress == 0) return;
  toolkit::PushKey(KeyToPress);
  KeyToPress = platform::kKeyEsc == KeyToPress ? 0 : platform::kKeyEsc;
}

struct Case {
  const char* name;
  uint16_t key;
  bool noBoard;
  bool again;
};

TEST(MlsWindows, TheWaterfallAsksForAnotherRunOnlyThroughMeasureWithABoard) {
  const Case cases[] = {
      {"Esc", platform::kKeyEsc, false, false},
      {"Measure", 0x326D, false, true},  // 'm'
      {"Measure without a board", 0x326D, true, false},
  };
  test_support::ScratchDir dir;  // for the scratch file the windows write when left
  for (const Case& c : cases) {
    platform::ResetPlatform();
    dos::SetProgramRoot(dir.Path().string());
    gfx::InitGraph();
    NoBoard = c.noBoard;
    KeyToPress = c.key;
    toolkit::SetIdleHook(AnswerOnce);
    bool again = !c.again;
    WaterfallModule(again);
    toolkit::SetIdleHook(nullptr);
    EXPECT_EQ(again, c.again) << c.name;
  }
}

TEST(MlsWindows, TheMlsWindowLeavesOnEscAndGoWithoutABoardOnlyBeeps) {
  test_support::ScratchDir dir;
  platform::ResetPlatform();
  dos::SetProgramRoot(dir.Path().string());
  gfx::InitGraph();
  NoBoard = true;
  KeyToPress = 0x2267;  // 'g': Go, then Esc
  toolkit::SetIdleHook(AnswerOnce);
  MlsModule();
  toolkit::SetIdleHook(nullptr);
  EXPECT_EQ(KeyToPress, 0);
  EXPECT_FALSE(LastMlsValid);
}

}  // namespace
