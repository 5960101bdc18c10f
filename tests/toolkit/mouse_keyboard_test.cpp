/*
 * Checks the toolkit's pointer and keyboard calls by reading their effects back from the pointer
 * driver, the view settings, the BIOS key ring in memory and the speaker's record. The fixture
 * gives each test a fresh platform, a reset mouse and a hide depth of 0. A test must pair its
 * hides and shows, because the fixture checks that depth again at the end.
 */
#include "toolkit/mouse_keyboard.h"

#include <gtest/gtest.h>

#include "hardware/speaker.h"
#include "machine/memory.h"
#include "machine/pc.h"
#include "platform/interrupts.h"
#include "platform/mouse.h"
#include "toolkit_fixture.h"

namespace toolkit_test {
namespace {

using namespace toolkit;

using ToolkitPointer = ToolkitTest;

TEST_F(ToolkitPointer, NestedHideShowHidesOnceAndRestoresTheOuterViewport) {
  ASSERT_TRUE(MousePresent);
  gfx::SetViewPort(100, 50, 300, 200, false);
  ASSERT_TRUE(platform::CurrentPointer().visible);

  HidePointer();
  EXPECT_FALSE(platform::CurrentPointer().visible);
  gfx::ViewPort full = gfx::GetViewSettings();
  EXPECT_EQ(full.left, 0);
  EXPECT_EQ(full.right, gfx::kMaxX);
  EXPECT_TRUE(full.clip);
  HidePointer();
  gfx::SetViewPort(10, 10, 20, 20, true);  // replaced by the outer pair's saved viewport
  ShowPointer();
  EXPECT_FALSE(platform::CurrentPointer().visible);
  ShowPointer();
  EXPECT_TRUE(platform::CurrentPointer().visible);
  EXPECT_EQ(HideDepth, 0);

  gfx::ViewPort v = gfx::GetViewSettings();
  EXPECT_EQ(v.left, 100);
  EXPECT_EQ(v.top, 50);
  EXPECT_EQ(v.right, 300);
  EXPECT_EQ(v.bottom, 200);
  EXPECT_FALSE(v.clip);
}

TEST_F(ToolkitPointer, WithoutADriverThePairStillKeepsTheViewportAndStateReportsNoButtons) {
  platform::SetMousePresent(false);
  // Switching the driver off does not by itself show that the toolkit noticed; the fixture's own
  // reset ran while a driver was there, so the reset is repeated before MousePresent is checked.
  EXPECT_EQ(MouseReset(), -1);
  EXPECT_FALSE(MousePresent);
  gfx::SetViewPort(5, 6, 70, 80, true);
  HidePointer();
  EXPECT_EQ(gfx::GetViewSettings().left, 0);
  ShowPointer();
  EXPECT_EQ(gfx::GetViewSettings().left, 5);
  // Without a driver the two coordinates are left as they were, so the odd starting values must
  // come back unchanged.
  int16_t x = 123, y = 45;
  EXPECT_EQ(MouseState(x, y), 0);
  EXPECT_EQ(x, 123);
  EXPECT_EQ(y, 45);
}

TEST_F(ToolkitPointer, ShapesReachTheDriverWithHotSpotOneOne) {
  SetPointerShape(HourglassPointer);
  platform::PointerOverlay p = platform::CurrentPointer();
  EXPECT_EQ(p.hotX, 1);
  EXPECT_EQ(p.hotY, 1);
  EXPECT_EQ(p.screenMask[2], 0x8007);
  EXPECT_EQ(p.cursorMask[11], 0x1DE0);
  SetPointerShape(ArrowPointer);
  p = platform::CurrentPointer();
  EXPECT_EQ(p.screenMask[0], 0x3FFF);
  EXPECT_EQ(p.cursorMask[8], 0x7F80);
  SetPointerShape(7);  // not a shape: nothing changes
  EXPECT_EQ(platform::CurrentPointer().screenMask[0], 0x3FFF);
}

TEST_F(ToolkitPointer, PositionAndStateGoThroughTheDriver) {
  SetPointerPosition(200, 300);
  int16_t x = 0, y = 0;
  EXPECT_EQ(MouseState(x, y), 0);
  EXPECT_EQ(x, 300);
  EXPECT_EQ(y, 200);
  // The toolkit takes row before column: top 10, left 20, bottom 100, right 120. A request for
  // 400, 400 is therefore held at x 120 and y 100.
  SetPointerRange(10, 20, 100, 120);
  SetPointerPosition(400, 400);
  MouseState(x, y);
  EXPECT_EQ(x, 120);
  EXPECT_EQ(y, 100);
}

using ToolkitKeyboard = ToolkitTest;

TEST_F(ToolkitKeyboard, PushKeyWrapsTheRingAtItsEnd) {
  machine::Memory& memory = machine::TheMemory();
  // Key slots are two bytes wide, at offsets 0x1E to 0x3C from the BIOS data area. The tail starts
  // on the last one, so the push must store there and then wrap to 0x1E.
  memory.Write16(machine::kBiosKeyHead, 0x3A);
  memory.Write16(machine::kBiosKeyTail, 0x3C);
  PushKey(0x1E61);
  EXPECT_EQ(memory.Read16(machine::kBiosData + 0x3C), 0x1E61);
  EXPECT_EQ(memory.Read16(machine::kBiosKeyTail), 0x1E);
  EXPECT_TRUE(KeyWaiting());
}

TEST_F(ToolkitKeyboard, TheRingHoldsFifteenKeysAndDropsTheSixteenth) {
  // Of the 16 slots one stays free, since equal head and tail mean an empty ring.
  for (uint16_t k = 1; k <= 16; ++k) PushKey(static_cast<uint16_t>(0x1000 + k));
  for (uint16_t k = 1; k <= 15; ++k) {
    ASSERT_TRUE(KeyWaiting());
    EXPECT_EQ(ReadKey(), 0x1000 + k);
  }
  EXPECT_FALSE(KeyWaiting());
}

TEST_F(ToolkitKeyboard, ToneProgramsChannelTwoAndLastsFiftyMillisecondsOfClockTime) {
  hardware::Speaker speaker;
  uint64_t before = machine::TheClock().NowUs();
  ErrorBeep();
  uint64_t elapsed = machine::TheClock().NowUs() - before;
  // Three tones of 50 ms make 150000 microseconds; the upper bound leaves less than 10 ms for
  // everything else.
  EXPECT_GE(elapsed, 150000u);
  EXPECT_LT(elapsed, 160000u);

  std::vector<uint16_t> sounded;
  for (const hardware::ToneEvent& e : speaker.Record()) {
    if (e.on) sounded.push_back(e.divisor);
  }
  EXPECT_EQ(sounded, (std::vector<uint16_t>{1200, 800, 1000}));
  EXPECT_FALSE(speaker.Sounding());
  EXPECT_EQ(speaker.Divisor(), 0x0533);  // left programmed with the resting divisor
}

}  // namespace
}  // namespace toolkit_test
