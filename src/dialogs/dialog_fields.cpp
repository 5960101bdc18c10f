/*
 * Turns a number into blank-padded edit text, and the first word of such text back into a number,
 * by way of the toolkit's length-prefixed strings.
 */
#include "dialogs/dialog_fields.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "toolkit/toolkit.h"

namespace {
constexpr size_t kFieldChars = 8;
constexpr size_t kBufferChars = 15;  // the buffers are 16 bytes with the zero
}  // namespace

void WriteFieldValue(char* text, float value, int decimals) {
  char wide[32];
  std::snprintf(wide, sizeof wide, "%5.*f", decimals, static_cast<double>(value));
  std::string shown(wide);
  if (shown.size() < kFieldChars) shown.resize(kFieldChars, ' ');
  // Cutting to 15 leaves the last of the 16 bytes for the zero that the copy below includes.
  shown.resize(std::min(shown.size(), kBufferChars));
  std::memcpy(text, shown.c_str(), shown.size() + 1);
}

float EntryValue(const char* text) {
  uint8_t counted[256];
  // The length must fit the single count byte, so text past 255 characters is dropped.
  const int length = std::min(toolkit::TextLength(text), 255);
  counted[0] = static_cast<uint8_t>(length);
  std::memcpy(counted + 1, text, static_cast<size_t>(length));
  toolkit::CutAfterFirstWord(counted);
  char word[256];
  std::memcpy(word, counted + 1, counted[0]);
  word[counted[0]] = '\0';
  float value = 0.0f;
  int16_t error = 0;
  toolkit::ParseNumberField(word, value, error);
  return error == 0 ? value : 0.0f;
}
