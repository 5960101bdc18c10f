// The notices of the board's part of start-up, in the order the operator meets them.
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "board/board_registers.h"
#include "board/sample_buffers.h"
#include "board/sine_engine.h"
#include "dialogs/notices.h"
#include "dialogs_fixture.h"
#include "hardware/machine.h"
#include "platform/key_words.h"
#include "shell/startup.h"

namespace dialogs_test {
namespace {

using namespace toolkit;

// Kept outside the test because the idle hook takes no arguments and has nowhere else to put what
// it sees. It must be emptied before each case.
std::vector<BoxTexts> Seen;

// Each box that waits is noted and answered with Enter.
void AnswerEachBox() {
  // A key still waiting means that the box on the screen has already been noted; without this
  // return it would be listed twice.
  if (KeyWaiting()) return;
  // Ends a start-up whose box never closes, which would otherwise loop here for good.
  if (Seen.size() > 4) throw std::runtime_error("a box keeps waiting");
  Seen.push_back(CurrentBox());
  PushKey(platform::kKeyEnter);
}

using StartupNoticeTest = DialogTest;

TEST_F(StartupNoticeTest, WithoutABoardDetectionsNoticeComesFirstThenTheDemoNotice) {
  const BoxTexts noHardware{"   WARNING     ", "Hardware is not present!", ""};
  const BoxTexts demo{"   WARNING     ", "Software is working in demo mode !", ""};
  const struct {
    const char* name;
    uint16_t base;
    uint8_t identity;
    std::vector<BoxTexts> notices;
  } cases[] = {
      {"no board", 0, 0x56, {noHardware, demo}},
      {"a board with another identity", 0x300, 0x12, {demo}},
      {"the board at its second address", 0x310, 0x56, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::ResetPlatform();
    gfx::InitGraph();
    // Each case starts at the primary address with NoBoard false, so a result of the case before
    // cannot pass for a detection.
    SetBoardBase(kPrimaryBoardBase);
    NoBoard = false;
    ControlLineOn = true;
    hardware::MachineConfig config;
    config.board.base = c.base;
    config.board.identity = c.identity;
    hardware::Machine pc(config);
    ASSERT_TRUE(AllocateSampleBuffers());
    // Both hooks are emptied so that the last two checks prove start-up installed them.
    WarnNoHardwareHook = nullptr;
    ShowOverloadHook = nullptr;
    Seen.clear();
    SetIdleHook(AnswerEachBox);
    StartBoardWithNotices();
    EXPECT_EQ(Seen, c.notices);
    EXPECT_EQ(NoBoard, !c.notices.empty());
    EXPECT_EQ(WarnNoHardwareHook, &WarnNoHardware);
    EXPECT_EQ(ShowOverloadHook, &ShowOverload);
  }
}

}  // namespace
}  // namespace dialogs_test
