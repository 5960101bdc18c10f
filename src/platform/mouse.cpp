// The mouse driver (interrupt 0x33) with the functions the program calls.
#include "platform/mouse.h"

#include <algorithm>
#include <cstring>

#include "platform/interrupts.h"

namespace platform {

// The first 16 words are the screen mask and the last 16 the cursor mask, row by row. In row 1,
// 0x1FFF clears columns 0 to 2 and 0x4000 then flips column 1, which gives one bright pixel with a
// dark edge on both sides. That pixel is also the default hot spot (1, 1).
const uint16_t kArrowMasks[32] = {0x3FFF, 0x1FFF, 0x0FFF, 0x07FF, 0x03FF, 0x01FF, 0x00FF, 0x007F,
                                  0x003F, 0x001F, 0x01FF, 0x10FF, 0x30FF, 0xF87F, 0xF87F, 0xFC7F,
                                  0x0000, 0x4000, 0x6000, 0x7000, 0x7800, 0x7C00, 0x7E00, 0x7F00,
                                  0x7F80, 0x7C00, 0x6C00, 0x4600, 0x0600, 0x0300, 0x0300, 0x0000};
const uint16_t kHourglassMasks[32] = {
    0x0003, 0x0003, 0x8007, 0x8007, 0x8007, 0xC00F, 0xE01F, 0xF03F, 0xF03F, 0xE01F, 0xC00F,
    0x8007, 0x8007, 0x8007, 0x0003, 0x0003, 0x0000, 0x0000, 0x1FE0, 0x1FE0, 0x1FE0, 0x0840,
    0x0080, 0x0100, 0x0100, 0x0580, 0x0FC0, 0x1DE0, 0x18E0, 0x1060, 0x0000, 0x0000};

namespace {

constexpr uint16_t kButtonCount = 3;

struct Driver {
  bool present = true;
  int showCounter = -1;  // visible at 0; reset leaves the pointer hidden
  int x = 320, y = 240;
  int minX = 0, maxX = 639, minY = 0, maxY = 479;
  uint8_t buttons = 0;
  bool changeUnseen = false;
  int hotX = 1, hotY = 1;
  uint16_t masks[32] = {};
  uint64_t serial = 1;

  // The assignment wipes the whole struct, so present and serial are carried across it. The serial
  // goes on from its old value instead of back to 1, since a display that remembers an earlier
  // number could otherwise miss the change. The masks start as zeros and need the arrow copied in.
  void DefaultState() {
    bool keepPresent = present;
    uint64_t keepSerial = serial;
    *this = Driver();
    present = keepPresent;
    serial = keepSerial + 1;
    std::memcpy(masks, kArrowMasks, sizeof masks);
  }
  // std::clamp needs its low limit not to be above its high one; SetRange keeps the limits in that
  // order.
  void Clamp() {
    x = std::clamp(x, minX, maxX);
    y = std::clamp(y, minY, maxY);
  }
};

Driver& TheDriver() {
  static Driver driver = [] {
    Driver d;
    d.DefaultState();
    return d;
  }();
  return driver;
}

// Limits of 639 and 0 are stored as 0 and 639. Callers pass sign-extended registers, so 0xFFFF
// arrives as -1 and becomes 0.
void SetRange(int a, int b, int& low, int& high) {
  // The driver accepts the limits in either order.
  low = std::clamp(std::min(a, b), 0, 0x7FFF);
  high = std::clamp(std::max(a, b), 0, 0x7FFF);
}

}  // namespace

void SetMousePresent(bool present) {
  TheDriver().present = present;
}

void ResetMouseDriver() {
  Driver& d = TheDriver();
  // DefaultState keeps present as it finds it, so a driver that was switched off has to be
  // switched on here.
  d.present = true;
  d.DefaultState();
}

void MouseDriverMove(int x, int y) {
  Driver& d = TheDriver();
  d.x = x;
  d.y = y;
  d.Clamp();
  ++d.serial;
}

void MouseDriverButtons(uint8_t buttons) {
  Driver& d = TheDriver();
  buttons &= 7;
  // Repeating the current state marks nothing as unread. The serial stays too, because buttons are
  // no part of the drawn pointer.
  if (buttons != d.buttons) d.changeUnseen = true;
  d.buttons = buttons;
}

uint8_t MouseDriverButtonState() {
  return TheDriver().buttons;
}
bool MouseChangeUnseen() {
  return TheDriver().changeUnseen;
}

int PointerShowCounter() {
  return TheDriver().showCounter;
}

PointerOverlay CurrentPointer() {
  const Driver& d = TheDriver();
  PointerOverlay p;
  p.visible = d.present && d.showCounter == 0;
  p.x = d.x;
  p.y = d.y;
  p.hotX = d.hotX;
  p.hotY = d.hotY;
  std::memcpy(p.screenMask, d.masks, sizeof p.screenMask);
  std::memcpy(p.cursorMask, d.masks + 16, sizeof p.cursorMask);
  return p;
}

uint64_t PointerSerial() {
  return TheDriver().serial;
}

// Rows of the picture are width bytes apart, and the parts of the shape beyond its edges are
// skipped. Where the screen bit is 1 and the cursor bit is 0 the pixel stays; where both are 1 its
// low four bits are inverted, so 0x02 becomes 0x0D.
void ComposePointer(const PointerOverlay& pointer, uint8_t* indices, int width, int height) {
  if (!pointer.visible) return;
  for (int row = 0; row < 16; ++row) {
    int y = pointer.y - pointer.hotY + row;
    if (y < 0 || y >= height) continue;
    for (int column = 0; column < 16; ++column) {
      int x = pointer.x - pointer.hotX + column;
      if (x < 0 || x >= width) continue;
      uint16_t bit = static_cast<uint16_t>(0x8000u >> column);
      uint8_t& pixel = indices[y * width + x];
      if (!(pointer.screenMask[row] & bit)) pixel = 0;
      if (pointer.cursorMask[row] & bit) pixel ^= 0x0F;
    }
  }
}

void MouseInterrupt(MouseRegisters& regs) {
  Driver& d = TheDriver();
  if (!d.present) {
    // No driver: the interrupt vector points at an IRET and the registers come back as they went.
    return;
  }
  switch (regs.ax) {
    case 0:
      d.DefaultState();
      regs.ax = 0xFFFF;
      regs.bx = kButtonCount;
      break;
    case 1:
      // Shows beyond 0 are not saved up, while hides are counted: after two hides from 0 the
      // counter is -2 and it takes two shows to bring the pointer back.
      if (d.showCounter < 0) ++d.showCounter;
      ++d.serial;
      break;
    case 2:
      --d.showCounter;
      ++d.serial;
      break;
    case 3:
      // Polling comes first so that the answer includes events still queued. With a press and a
      // release waiting, this call applies the press and the unread flag holds the release back;
      // clearing the flag below lets the next call deliver the release.
      PollInput();
      regs.bx = d.buttons;
      regs.cx = static_cast<uint16_t>(d.x);
      regs.dx = static_cast<uint16_t>(d.y);
      d.changeUnseen = false;
      break;
    case 4:
      d.x = static_cast<int16_t>(regs.cx);
      d.y = static_cast<int16_t>(regs.dx);
      d.Clamp();
      ++d.serial;
      break;
    case 7:
      SetRange(static_cast<int16_t>(regs.cx), static_cast<int16_t>(regs.dx), d.minX, d.maxX);
      d.Clamp();
      ++d.serial;
      break;
    case 8:
      SetRange(static_cast<int16_t>(regs.cx), static_cast<int16_t>(regs.dx), d.minY, d.maxY);
      d.Clamp();
      ++d.serial;
      break;
    case 9:
      d.hotX = static_cast<int16_t>(regs.bx);
      d.hotY = static_cast<int16_t>(regs.cx);
      // Without masks the old shape stays and just the hot spot moves.
      if (regs.masks) std::memcpy(d.masks, regs.masks, sizeof d.masks);
      ++d.serial;
      break;
    default:
      break;  // functions the program never calls
  }
}

}  // namespace platform
