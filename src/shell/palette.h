#pragma once
// The seven colour palettes the setup chooses from, as 6-bit EGA codes per palette register.
#include <cstdint>

constexpr int kPaletteCount = 7;
extern const uint8_t PaletteTable[kPaletteCount][16];

// Loads palette `number` (1..7) into the 16 palette registers. A number outside the table
// (only a damaged setup file holds one) is clamped to it.
void ApplyPalette(int number);
