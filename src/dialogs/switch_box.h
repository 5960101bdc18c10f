#pragma once
// The amplifier and switch box on a parallel port: the port addresses the BIOS found, the byte
// the box reads from the port's data lines, the input and impedance choices for the three box
// models, and the "DORIDU CONTROLS" dialog. Port, model and the last byte live in the setup
// (SwitchPort, SwitchModel, SwitchOutput).
#include <cstdint>

#include "toolkit/records.h"

// COM1..COM4, LPT1..LPT3 and one more word, as at 0040:0000..0040:000E; a zero BIOS word keeps
// the entry's default.
constexpr int kPortTableSize = 8;
constexpr int kLpt1Entry = 4;
constexpr int kLpt2Entry = 5;
extern uint16_t PortTable[kPortTableSize];
void InitPortTable();

// Box models as SwitchModel holds them.
constexpr uint8_t kSwitchModel1 = 0;
constexpr uint8_t kSwitchModel2 = 1;
constexpr uint8_t kSwitchModel3 = 2;

// The time the box's relays are given after every choice.
constexpr uint32_t kSwitchSettleMs = 200;

// port 1 = LPT1, 2 = LPT2. Without a board nothing happens at all; any other port only stores
// the byte.
void SetSwitchOutput(uint8_t port, uint8_t value);
// One data line of port 1 or 2, read back from the port: on 1 sets it, 0 clears it.
void SetSwitchBit(uint8_t port, uint8_t bit, uint8_t on);
// The byte of the last run back on the box, at start-up.
void RestoreSwitchOutput();
// n = 1..8; inputs 3 to 8 exist only on "MODEL 3".
void SelectSwitchInput(uint8_t n);
void SelectSwitchImpedance();
// Nothing opens while no port is chosen. The choices act at once; there is no cancel.
void RunSwitchDialog();

// The two windows ("MODEL 3" has the larger one) and their radio items, for tests.
extern toolkit::WindowRecord SwitchWindow;
extern toolkit::WindowRecord SwitchWindowLarge;
extern toolkit::RadioItem SwitchItems[4];
extern toolkit::RadioItem SwitchItemsLarge[10];
