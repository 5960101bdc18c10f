#include "platform/mouse.h"

#include <gtest/gtest.h>

#include "platform/input.h"
#include "platform/interrupts.h"
#include "platform/platform.h"

namespace platform {
namespace {

MouseRegisters Call(uint16_t function, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0,
                    const uint16_t* masks = nullptr) {
  MouseRegisters regs;
  regs.ax = function;
  regs.bx = bx;
  regs.cx = cx;
  regs.dx = dx;
  regs.masks = masks;
  MouseInterrupt(regs);
  return regs;
}

TEST(MouseDriver, ResetAnswersPresenceAndButtonsAndCentresAHiddenPointer) {
  ResetPlatform();
  MouseRegisters reset = Call(0);
  EXPECT_EQ(reset.ax, 0xFFFF);
  EXPECT_EQ(reset.bx, 3);
  EXPECT_FALSE(CurrentPointer().visible);
  MouseRegisters state = Call(3);
  EXPECT_EQ(state.bx, 0);
  EXPECT_EQ(state.cx, 320);
  EXPECT_EQ(state.dx, 240);
}

TEST(MouseDriver, WithoutADriverRegistersComeBackUnchanged) {
  ResetPlatform();
  SetMousePresent(false);
  EXPECT_EQ(Call(0).ax, 0);
  MouseRegisters state = Call(3, 7, 8, 9);
  EXPECT_EQ(state.bx, 7);
  EXPECT_EQ(state.cx, 8);
  EXPECT_EQ(state.dx, 9);
  Call(1);
  EXPECT_FALSE(CurrentPointer().visible);
}

TEST(MouseDriver, ShowCounterNestsHidesAndNeverRisesAboveZero) {
  ResetPlatform();
  Call(0);
  Call(1);
  EXPECT_TRUE(CurrentPointer().visible);
  Call(1);  // an extra show does not bank a hide
  Call(2);
  EXPECT_FALSE(CurrentPointer().visible);
  Call(2);
  Call(1);
  EXPECT_FALSE(CurrentPointer().visible);  // two hides need two shows
  Call(1);
  EXPECT_TRUE(CurrentPointer().visible);
  Call(0);  // reset hides it again
  EXPECT_FALSE(CurrentPointer().visible);
}

TEST(MouseDriver, PositionAndRangesClampInScreenPixels) {
  ResetPlatform();
  Call(0);
  Call(4, 0, 100, 200);
  MouseRegisters state = Call(3);
  EXPECT_EQ(state.cx, 100);
  EXPECT_EQ(state.dx, 200);
  Call(7, 0, 300, 50);  // limits in either order
  Call(8, 0, 10, 100);
  state = Call(3);
  EXPECT_EQ(state.cx, 100);
  EXPECT_EQ(state.dx, 100);
  PostInputEvent({InputEvent::Kind::MouseMove, 0, 1000, -20});
  state = Call(3);
  EXPECT_EQ(state.cx, 300);
  EXPECT_EQ(state.dx, 10);
  Call(4, 0, 10, 479);
  state = Call(3);
  EXPECT_EQ(state.cx, 50);
  EXPECT_EQ(state.dx, 100);
}

TEST(MouseDriver, ButtonsReportBitsAsTheBackendSetsThem) {
  ResetPlatform();
  Call(0);
  InputEvent press;
  press.kind = InputEvent::Kind::MouseButtons;
  press.buttons = 1 | 4;
  PostInputEvent(press);
  EXPECT_EQ(Call(3).bx, 5);
  press.buttons = 2;
  PostInputEvent(press);
  EXPECT_EQ(Call(3).bx, 2);
}

TEST(MouseDriver, ShapeAndHotSpotDrawThePointerWithAndAndXor) {
  ResetPlatform();
  Call(0);
  Call(9, 1, 1, 0, kHourglassMasks);
  Call(4, 0, 20, 30);
  Call(1);
  PointerOverlay pointer = CurrentPointer();
  EXPECT_EQ(pointer.hotX, 1);
  EXPECT_EQ(pointer.hotY, 1);
  EXPECT_EQ(pointer.screenMask[2], 0x8007);
  EXPECT_EQ(pointer.cursorMask[2], 0x1FE0);

  constexpr int kW = 64, kH = 64;
  std::vector<uint8_t> picture(kW * kH, 9);
  ComposePointer(pointer, picture.data(), kW, kH);
  auto at = [&](int column, int row) { return picture[(30 - 1 + row) * kW + (20 - 1 + column)]; };
  EXPECT_EQ(at(0, 0), 0);    // screen mask 0, cursor 0: black
  EXPECT_EQ(at(15, 0), 9);   // screen mask 1: the picture shows through
  EXPECT_EQ(at(3, 2), 15);   // cursor mask 1 over a cleared pixel: white
  EXPECT_EQ(at(0, 2), 9);    // 0x8007: leftmost column keeps the picture
  EXPECT_EQ(picture[0], 9);  // outside the 16 x 16 block nothing changes
  EXPECT_EQ(picture[(30 - 1 + 16) * kW + 20], 9);

  // The arrow at the top-left corner is cut at the picture's edge, not wrapped.
  Call(9, 1, 1, 0, kArrowMasks);
  Call(4, 0, 0, 0);
  std::vector<uint8_t> corner(kW * kH, 9);
  ComposePointer(CurrentPointer(), corner.data(), kW, kH);
  // Hot spot 1, 1 at 0, 0: mask row r lands on y = r - 1, column c on x = c - 1.
  EXPECT_EQ(corner[0], 15);       // row 1, column 1: the arrow's first white pixel
  EXPECT_EQ(corner[kW + 1], 15);  // row 2, column 2: white
  EXPECT_EQ(corner[kW + 2], 0);   // row 2, column 3: the black outline
  EXPECT_EQ(corner[kW + 3], 9);   // row 2, column 4: the picture
  EXPECT_EQ(corner[kW - 1], 9);   // nothing wrapped to the right edge
}

}  // namespace
}  // namespace platform
