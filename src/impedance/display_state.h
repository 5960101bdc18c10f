#pragma once
// The impedance graph's display state ("dumgraf.Imp" in the program directory): the ten curve
// slots, then the two limit slots, 25764 bytes with no header, each slot 536 (x, y) pairs, the
// last index and a spare byte, little-endian. A file of another size, or with a last index
// outside -1..535, is refused and the slots stay as they are.
#include <cstdint>

#include "modules/files/file_kit.h"

constexpr const char* kDisplayStateName = "dumgraf.Imp";
constexpr uint32_t kDisplayStateSize = 25764;
bool WriteDisplayState();
FileCheck ReadDisplayState();
