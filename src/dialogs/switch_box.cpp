/*
 * Turns a choice of input or impedance path into a byte on a parallel port's data lines and keeps
 * that byte in the setup. A choice starts from the stored byte, replaces only the bits its model
 * uses for the path, sends the result and waits for the box to settle. The dialog takes the same
 * route: it marks the radio item that matches the stored byte, then turns each command code into a
 * selection. InitPortTable has to run before anything is sent, because the port addresses are zero
 * until then.
 */
#include "dialogs/switch_box.h"

#include "board/board_registers.h"
#include "machine/clock.h"
#include "machine/memory.h"
#include "machine/pc.h"
#include "machine/ports.h"
#include "platform/key_words.h"
#include "state/setup_record.h"
#include "toolkit/toolkit.h"

using namespace toolkit;

uint16_t PortTable[kPortTableSize] = {};

namespace {

constexpr uint16_t kPortDefaults[kPortTableSize] = {0x3F8, 0x2F8, 0, 0, 0x378, 0x278, 0, 0};

// The box reads the data lines: bits 0 to 2 pick an input, bit 3 (models 2 and 3) or bits 1
// and 2 together (model 1) the impedance path. Bits 4 to 7 belong to the modules.
constexpr uint8_t kInputBits = 0x07;
constexpr uint8_t kLowNibble = 0x0F;
constexpr uint8_t kInputPath = 0x08;  // models 2 and 3
constexpr uint8_t kModel1Impedance = 0x06;

bool IsModel1() {
  return Setup.SwitchModel == kSwitchModel1;
}

// On models 2 and 3 the low nibble becomes 8 plus the input number less one, so a current byte of
// 0xA1 with n = 3 gives 0xAA. Model 1 clears bits 0 to 2 and tells its two inputs apart by bit 0
// alone, leaving bit 3 as it was.
uint8_t InputByte(uint8_t current, uint8_t n) {
  if (IsModel1() && n == 1) return static_cast<uint8_t>(current & ~kInputBits);
  if (IsModel1() && n == 2) return static_cast<uint8_t>((current & ~kInputBits) | 0x01);
  return static_cast<uint8_t>((current & ~kLowNibble) | (kInputPath + (n - 1)));
}

// On models 2 and 3 only bit 3 drops, so the number of the last input stays in bits 0 to 2: 0xAA
// becomes 0xA2. A reader of the byte must therefore test bit 3 before trusting those bits.
uint8_t ImpedanceByte(uint8_t current) {
  if (IsModel1()) return static_cast<uint8_t>(current | kModel1Impedance);
  return static_cast<uint8_t>(current & ~kInputPath);
}

// Every choice ends with the settling wait, also when no port is chosen.
void ApplyChoice(uint8_t value) {
  if (Setup.SwitchPort != 0) SetSwitchOutput(Setup.SwitchPort, value);
  machine::TheClock().DelayMs(kSwitchSettleMs);
}

// Any port other than 1 yields the LPT2 address, so callers check for 1 or 2 first.
uint16_t SwitchDataPort(uint8_t port) {
  return port == 1 ? PortTable[kLpt1Entry] : PortTable[kLpt2Entry];
}

constexpr int16_t kOkCommand = 100;
ButtonData OkButton{80, 15, "&Ok", kOkCommand, 0, 0};

}  // namespace

// MarkCurrentChoice addresses these by position, inputs at 0 and 1 and impedance at 2, and the
// codes must agree with kSwitchCodes.
RadioItem SwitchItems[4] = {
    {35, 50, 0, "Input &1 ", 0, 103, '1'},
    {55, 50, 0, "Input &2 ", 0, 104, '2'},
    {75, 50, 0, "&Impedance ", 0, 105, 'I'},
    {0, 0, kRadioEnd, nullptr, 0, 0, 0},
};

// The position of an input equals its value in bits 0 to 2, and impedance follows at 8; reordering
// the rows would mark the wrong item.
RadioItem SwitchItemsLarge[10] = {
    {35, 40, 0, "Input &1 ", 0, 103, '1'},    {55, 40, 0, "Input &2 ", 0, 104, '2'},
    {75, 40, 0, "Input &3 ", 0, 106, '3'},    {95, 40, 0, "Input &4 ", 0, 107, '4'},
    {35, 180, 0, "Input &5 ", 0, 108, '5'},   {55, 180, 0, "Input &6 ", 0, 109, '6'},
    {75, 180, 0, "Input &7 ", 0, 110, '7'},   {95, 180, 0, "Input &8 ", 0, 111, '8'},
    {115, 40, 0, "&Impedance ", 0, 105, 'I'}, {0, 0, kRadioEnd, nullptr, 0, 0, 0},
};

namespace {

ControlRecord SwitchControls[3] = {
    {PushButton, 105, 60, TabStop | Default | Enabled, &OkButton, 'O'},
    {RadioGroup, 0, 0, TabStop | Enabled, SwitchItems, 0},
    EndOfControls(),
};
ControlRecord SwitchControlsLarge[3] = {
    {PushButton, 138, 115, TabStop | Default | Enabled, &OkButton, 'O'},
    {RadioGroup, 0, 0, TabStop | Enabled, SwitchItemsLarge, 0},
    EndOfControls(),
};

}  // namespace

WindowRecord SwitchWindow{150, 220, 135, 200, "DORIDU CONTROLS", 0, SwitchControls, 0, 0, 0, 0, 0,
                          0,   0,   0,   0};
WindowRecord SwitchWindowLarge{
    160, 170, 165, 300, "DORIDU CONTROLS", 0, SwitchControlsLarge, 0, 0, 0, 0, 0, 0, 0, 0, 0};

void InitPortTable() {
  const machine::Memory& memory = machine::TheMemory();
  for (int i = 0; i < kPortTableSize; ++i) {
    // BIOS words lie two bytes apart, so entry 4, LPT1, is read at offset 8.
    const uint16_t word = memory.Read16(machine::kBiosData + 2 * i);
    PortTable[i] = word != 0 ? word : kPortDefaults[i];
  }
}

void SetSwitchOutput(uint8_t port, uint8_t value) {
  if (NoBoard) return;
  // Stored even when the port is neither 1 nor 2, since the next choice is built from this byte.
  Setup.SwitchOutput = value;
  if (port == 1 || port == 2) machine::Out(SwitchDataPort(port), value);
}

void SetSwitchBit(uint8_t port, uint8_t bit, uint8_t on) {
  if (NoBoard || (port != 1 && port != 2) || (on != 0 && on != 1)) return;
  const uint16_t address = SwitchDataPort(port);
  const uint8_t mask = static_cast<uint8_t>(1u << (bit & 7));
  // Starts from what the port reads back, not from the stored byte, and the whole result then
  // replaces the stored one.
  uint8_t value = machine::In(address);
  value = on == 1 ? static_cast<uint8_t>(value | mask) : static_cast<uint8_t>(value & ~mask);
  machine::Out(address, value);
  Setup.SwitchOutput = value;
}

void RestoreSwitchOutput() {
  if (Setup.SwitchPort != 0) SetSwitchOutput(Setup.SwitchPort, Setup.SwitchOutput);
  machine::TheClock().DelayMs(kSwitchSettleMs);
}

void SelectSwitchInput(uint8_t n) {
  // A number without an input does nothing, not even the wait.
  if (n < 1 || n > 8) return;
  ApplyChoice(InputByte(Setup.SwitchOutput, n));
}

void SelectSwitchImpedance() {
  ApplyChoice(ImpedanceByte(Setup.SwitchOutput));
}

namespace {

void MarkItems(RadioItem* items, int count) {
  for (int i = 0; i < count; ++i) items[i].selected = 0;
}

// Which item shows the byte now on the box. On "MODEL 1" a byte with only one of the two
// impedance bits is neither path, and all three items say so.
void MarkCurrentChoice() {
  const uint8_t b = Setup.SwitchOutput;
  if (Setup.SwitchModel == kSwitchModel3) {
    MarkItems(SwitchItemsLarge, 9);
    // With 0x0A bit 3 is set and the low bits hold 2, which marks "Input 3"; with 0x02 bit 3 is
    // clear and impedance is marked.
    SwitchItemsLarge[(b & kInputPath) == 0 ? 8 : (b & kInputBits)].selected = 1;
    return;
  }
  MarkItems(SwitchItems, 3);
  if (IsModel1()) {
    const uint8_t path = b & kModel1Impedance;
    if (path == 0)
      SwitchItems[(b & 0x01) == 0 ? 0 : 1].selected = 1;
    else if (path == kModel1Impedance)
      SwitchItems[2].selected = 1;
    else
      SwitchItems[0].selected = SwitchItems[1].selected = SwitchItems[2].selected = 1;
    return;
  }
  // Input bits above 1 have no item in the small window, so a byte such as 0x0A leaves all three
  // unmarked.
  if ((b & kInputPath) == 0)
    SwitchItems[2].selected = 1;
  else if ((b & kInputBits) <= 1)
    SwitchItems[b & kInputBits].selected = 1;
}

struct SwitchCode {
  uint8_t code;
  uint8_t input;  // 0: the impedance path
};
// Code 105 for impedance sits between those of inputs 2 and 3, so the input cannot be had by
// subtracting a base.
constexpr SwitchCode kSwitchCodes[] = {{103, 1}, {104, 2}, {106, 3}, {107, 4}, {108, 5},
                                       {109, 6}, {110, 7}, {111, 8}, {105, 0}};

// Answers whether the dialog closes.
bool ActOn(const WindowRecord& w) {
  if (w.resultKind == KeyPress && static_cast<uint16_t>(w.resultCode) == platform::kKeyEsc)
    return true;
  if (w.resultKind != Command) return false;
  if (w.resultCode == kOkCommand) return true;
  for (const SwitchCode& c : kSwitchCodes) {
    if (c.code != w.resultCode) continue;
    if (c.input == 0)
      SelectSwitchImpedance();
    else
      SelectSwitchInput(c.input);
  }
  return false;
}

}  // namespace

void RunSwitchDialog() {
  if (Setup.SwitchPort == 0) return;
  WindowRecord& w = Setup.SwitchModel == kSwitchModel3 ? SwitchWindowLarge : SwitchWindow;
  // Marking comes before ShowWindow so that the window opens on the stored choice.
  MarkCurrentChoice();
  SaveScreenArea(w.top, w.left, w.height, w.width);
  ShowWindow(w);
  bool done = false;
  while (!done) {
    EventStep(w);
    done = ActOn(w);
    FinishEventStep(w);
  }
  RestoreScreenArea(w.top, w.left, w.height, w.width);
}
