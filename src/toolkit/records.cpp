/*
 * Prepares a window's control table for use: it turns proportional positions into pixel offsets
 * within the window, and walks the entries up to the terminator to count them or find the first
 * focus.
 */
#include "toolkit/records.h"

namespace toolkit {

namespace {

// -(10 n + d) means "at n / d of the extent"; buttons and lists are centred on that point.
int16_t Proportional(int16_t value, int16_t extent, int16_t halfSize) {
  // For -12, n is -1 and d is -2, so an extent of 200 gives 100; a button 20 high then starts at
  // 90.
  int n = value / 10;  // both taken toward zero, so n and d are negative
  int d = value % 10;
  if (d == 0) return 0;
  int16_t placed = static_cast<int16_t>(extent * n / d);
  return static_cast<int16_t>(placed - halfSize);
}

}  // namespace

void ResolvePlacement(const WindowRecord& window, ControlRecord& control) {
  int16_t halfHeight = 0;
  int16_t halfWidth = 0;
  if (control.kind == PushButton || control.kind == LatchButton) {
    const auto* button = static_cast<const ButtonData*>(control.data);
    halfHeight = static_cast<int16_t>(button->height / 2);
    halfWidth = static_cast<int16_t>(button->width / 2);
  } else if (control.kind == ListBox) {
    const auto* list = static_cast<const ListBoxData*>(control.data);
    halfHeight = static_cast<int16_t>(list->height / 2);
    halfWidth = static_cast<int16_t>(list->width / 2);
  }
  // The result is written back, so a position that is now zero or more is left alone on the next
  // draw.
  if (control.row < 0) control.row = Proportional(control.row, window.height, halfHeight);
  if (control.column < 0) control.column = Proportional(control.column, window.width, halfWidth);
}

int16_t CountControls(const WindowRecord& window) {
  if (window.controls == nullptr) return 0;
  int16_t count = 0;
  while (window.controls[count].kind != EndOfTable) ++count;
  return count;
}

int16_t InitialFocus(const WindowRecord& window) {
  if (window.controls == nullptr) return 0;
  int16_t index = 0;
  while (window.controls[index].kind != EndOfTable && !CanHoldFocus(window.controls[index])) {
    ++index;
  }
  // When nothing qualifies this is the terminator's index, equal to CountControls.
  return index;
}

}  // namespace toolkit
