#pragma once
// Numbers as the screens and text files show them: fixed-point, right-aligned in a field of at
// least `width` characters, `decimals` places, a minus sign for negative values and no
// thousands separators; a longer number widens the field.
#include <cstdio>
#include <string>

inline std::string FixedText(long double value, int width, int decimals) {
  char text[96];
  std::snprintf(text, sizeof text, "%*.*Lf", width, decimals, value);
  return text;
}
