/*
 * Wraps the mouse driver, the BIOS keyboard and tick counter, and the speaker for the rest of the
 * toolkit. MouseReset comes first: it sets MousePresent, without which the other mouse calls skip
 * the driver. HidePointer and ShowPointer share HideDepth and SavedViewPort and work as nested
 * pairs around drawing, which also switch to the full-screen viewport and back.
 */
#include "toolkit/mouse_keyboard.h"

#include "machine/clock.h"
#include "machine/memory.h"
#include "machine/pc.h"
#include "machine/ports.h"
#include "platform/interrupts.h"

namespace toolkit {

bool MousePresent = false;
int16_t HideDepth = 0;
gfx::ViewPort SavedViewPort{0, 0, gfx::kMaxX, gfx::kMaxY, true};

// Arrow and hourglass, hot spot at 1, 1.
const uint16_t kPointerShapes[2][32] = {
    {0x3FFF, 0x1FFF, 0x0FFF, 0x07FF, 0x03FF, 0x01FF, 0x00FF, 0x007F, 0x003F, 0x001F, 0x01FF,
     0x10FF, 0x30FF, 0xF87F, 0xF87F, 0xFC7F, 0x0000, 0x4000, 0x6000, 0x7000, 0x7800, 0x7C00,
     0x7E00, 0x7F00, 0x7F80, 0x7C00, 0x6C00, 0x4600, 0x0600, 0x0300, 0x0300, 0x0000},
    {0x0003, 0x0003, 0x8007, 0x8007, 0x8007, 0xC00F, 0xE01F, 0xF03F, 0xF03F, 0xE01F, 0xC00F,
     0x8007, 0x8007, 0x8007, 0x0003, 0x0003, 0x0000, 0x0000, 0x1FE0, 0x1FE0, 0x1FE0, 0x0840,
     0x0080, 0x0100, 0x0100, 0x0580, 0x0FC0, 0x1DE0, 0x18E0, 0x1060, 0x0000, 0x0000},
};

namespace {

void CallMouse(uint16_t function, uint16_t cx = 0, uint16_t dx = 0) {
  platform::MouseRegisters regs;
  regs.ax = function;
  regs.cx = cx;
  regs.dx = dx;
  platform::MouseInterrupt(regs);
}

}  // namespace

// The driver answers 0xFFFF in ax when a mouse exists, with the button count in bx. A reset leaves
// the pointer hidden, hence depth 1 before ShowPointer brings it to 0. Any hides still pending are
// forgotten.
int16_t MouseReset() {
  platform::MouseRegisters regs;
  regs.ax = 0;
  platform::MouseInterrupt(regs);
  if (regs.ax == 0xFFFF) {
    MousePresent = true;
    HideDepth = 1;
    ShowPointer();
    return static_cast<int16_t>(regs.bx);
  }
  MousePresent = false;
  return -1;
}

// Only the outermost call hides the pointer and saves the viewport; inner ones just count. The
// viewport part runs without a mouse too, as drawing code relies on it.
void HidePointer() {
  if (HideDepth == 0) {
    if (MousePresent) CallMouse(2);
    SavedViewPort = gfx::GetViewSettings();
    gfx::SetViewPort(0, 0, gfx::kMaxX, gfx::kMaxY, true);
  }
  ++HideDepth;
}

// Needs an earlier HidePointer: one call too many takes the depth to -1, and the next hide would
// only count back to 0.
void ShowPointer() {
  --HideDepth;
  if (HideDepth == 0) {
    if (MousePresent) CallMouse(1);
    gfx::SetViewPort(SavedViewPort.left, SavedViewPort.top, SavedViewPort.right,
                     SavedViewPort.bottom, SavedViewPort.clip);
  }
}

// Without a mouse, x and y are left untouched, so callers should initialise them.
int MouseState(int16_t& x, int16_t& y) {
  if (!MousePresent) return 0;
  platform::MouseRegisters regs;
  regs.ax = 3;
  platform::MouseInterrupt(regs);
  x = static_cast<int16_t>(regs.cx);
  y = static_cast<int16_t>(regs.dx);
  return regs.bx & 7;
}

void SetPointerShape(int shape) {
  if (!MousePresent || shape < 0 || shape > 1) return;
  platform::MouseRegisters regs;
  regs.ax = 9;
  regs.bx = 1;
  regs.cx = 1;
  regs.masks = kPointerShapes[shape];
  platform::MouseInterrupt(regs);
}

// Takes y before x, while the driver wants x in cx and y in dx.
void SetPointerPosition(int16_t y, int16_t x) {
  if (!MousePresent) return;
  CallMouse(4, static_cast<uint16_t>(x), static_cast<uint16_t>(y));
}

void SetPointerRange(int16_t top, int16_t left, int16_t bottom, int16_t right) {
  if (!MousePresent) return;
  CallMouse(7, static_cast<uint16_t>(left), static_cast<uint16_t>(right));
  CallMouse(8, static_cast<uint16_t>(top), static_cast<uint16_t>(bottom));
}

bool KeyWaiting() {
  uint16_t word = 0;
  return platform::BiosKeyAvailable(&word);
}

uint16_t ReadKey() {
  return platform::BiosReadKey();
}

void PushKey(uint16_t keyWord) {
  // Nothing runs between our read and write of the ring pointers, so no interrupt can
  // interleave; the real keyboard handler is the platform's, which works the same way.
  machine::Memory& memory = machine::TheMemory();
  uint16_t head = memory.Read16(machine::kBiosKeyHead);
  uint16_t tail = memory.Read16(machine::kBiosKeyTail);
  // Each entry is a two-byte word. Since next == head means full, one slot always stays unused;
  // otherwise a full ring would look like an empty one.
  uint16_t next = static_cast<uint16_t>(tail + 2);
  if (next >= machine::kBiosKeyRingEnd) next = machine::kBiosKeyRingFirst;
  if (next == head) return;  // full: the key is dropped
  // The word is stored before the tail moves, so the tail never passes an unwritten entry.
  memory.Write16(machine::kBiosData + tail, keyWord);
  memory.Write16(machine::kBiosKeyTail, next);
}

uint32_t Ticks() {
  return platform::BiosTicks();
}

// Unsigned subtraction carries the wait across a 32-bit wrap: from 0xFFFFFFFE to 1 counts as 3
// ticks.
void WaitTicks(uint32_t start, uint32_t ticks) {
  while (Ticks() - start < ticks) machine::TheClock().IdlePass();
}

// divisor sets the pitch of timer channel 2, about 1193182 / divisor hertz, so larger means lower.
// The second argument is ignored; each tone blocks for 50 ms.
void Tone(uint16_t divisor, uint16_t /*duration*/) {
  machine::Out(0x43, 0xB6);
  machine::Out(0x42, static_cast<uint8_t>(divisor & 0xFF));
  machine::Out(0x42, static_cast<uint8_t>(divisor >> 8));
  uint8_t gate = machine::In(0x61);
  machine::Out(0x61, static_cast<uint8_t>(gate | 3));
  machine::TheClock().DelayMs(50);
  // Puts back the speaker bits as found, so a speaker that was off falls silent.
  machine::Out(0x61, gate);
  machine::Out(0x43, 0xB6);
  machine::Out(0x42, 0x33);
  machine::Out(0x42, 0x05);
}

// The first arguments are divisors, not hertz: roughly 994, 1491 and 1193 Hz, blocking for about
// 150 ms in total.
void ErrorBeep() {
  Tone(1200, 50);
  Tone(800, 50);
  Tone(1000, 50);
}

}  // namespace toolkit
