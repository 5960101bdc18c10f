#pragma once
// Window and control records: every screen is a WindowRecord whose controls are a table of
// ControlRecord entries ended by an entry of kind 0 (flags 5). The layouts are a data format
// shared by hand-written tables and tables built at run time, so every field keeps its width
// and order. Texts are NUL-terminated code page 437; a null pointer means "none".
//
// Our pointers are native (8 bytes on a 64-bit host) where the original records held 4-byte
// far pointers, so a record with pointers is larger by 4 bytes per pointer; the size checks
// below state exactly that, which still pins every field's width and order.
#include <cstddef>
#include <cstdint>

namespace toolkit {

constexpr std::size_t kPointerGrowth = sizeof(void*) - 4;

enum ControlKind : uint8_t {
  EndOfTable = 0,
  PushButton = 1,
  Label = 2,
  BoxedLabel = 3,
  ListBox = 4,
  EditField = 5,
  MenuTitle = 6,
  LatchButton = 7,
  Panel = 8,
  RepeatButton = 9,
  CheckBox = 10,
  RadioGroup = 11,
};
constexpr int kControlKindCount = 12;

// Control flags.
constexpr uint16_t TabStop = 1;
constexpr uint16_t Default = 2;
constexpr uint16_t Enabled = 4;
constexpr uint16_t Hidden = 8;
constexpr uint16_t KeepArea = 16;
// Every terminator carries these; the focus searches rely on it.
constexpr uint16_t kTerminatorFlags = TabStop | Enabled;

// Messages to a handler.
enum ControlMessage : int {
  Draw = 0,
  Focus = 1,
  Leave = 2,
  Mouse = 3,
  Key = 4,
  HitTest = 5,
  Redraw = 6,
  ShowDefault = 7,
};

// Answers to Mouse and Key.
constexpr int16_t Done = 0;
constexpr int16_t Consumed = 1;
constexpr int16_t Ignored = 2;
constexpr int16_t DoneRetarget = 3;
constexpr int16_t NotApplicable = -1;

// Event-loop phases.
constexpr int16_t PhaseNone = 0;
constexpr int16_t PhaseStart = 1;
constexpr int16_t PhaseRefocus = 2;
constexpr int16_t PhaseWait = 3;
constexpr int16_t PhaseDeliver = 4;

#pragma pack(push, 1)

struct ControlRecord {
  uint8_t kind;    // ControlKind; 0 ends the table
  int16_t row;     // relative to the window top; negative: proportional placement
  int16_t column;  // relative to the window left; negative: proportional placement
  uint16_t flags;
  void* data;      // the kind's data record; for a Label its text
  int16_t hotKey;  // upper-case character, or minus a scan code; 0 none
};
static_assert(sizeof(ControlRecord) == 13 + kPointerGrowth);
static_assert(offsetof(ControlRecord, data) == 7);

struct WindowRecord {
  int16_t top;
  int16_t left;
  int16_t height;
  int16_t width;
  const char* title;
  int16_t noFrame;
  ControlRecord* controls;
  int16_t resultKind;
  int16_t resultCode;
  int16_t resultExtra;
  int16_t phase;
  int16_t reserved1;
  int16_t reserved2;
  int16_t focus;
  int16_t newFocus;
  int16_t lastIndex;
};
static_assert(sizeof(WindowRecord) == 36 + 2 * kPointerGrowth);
static_assert(offsetof(WindowRecord, noFrame) == 12 + kPointerGrowth);
static_assert(offsetof(WindowRecord, resultKind) == 18 + 2 * kPointerGrowth);
static_assert(offsetof(WindowRecord, lastIndex) == 34 + 2 * kPointerGrowth);

// Kinds 1, 7 and 9.
struct ButtonData {
  int16_t width;
  int16_t height;
  const char* label;
  uint8_t code;
  int8_t state;   // 1 while drawn pressed; a latching button's latched state
  uint8_t group;  // latching only: 0 momentary, 1 toggle, 2+ exclusive, >128 releasable
};
static_assert(sizeof(ButtonData) == 11 + kPointerGrowth);

struct CheckBoxData {
  const char* label;
  uint8_t code;
  int8_t checked;
  int8_t autoToggle;
  uint8_t unused;
};
static_assert(sizeof(CheckBoxData) == 8 + kPointerGrowth);

constexpr uint8_t kRadioDisabled = 1;
constexpr uint8_t kRadioEnd = 255;

struct RadioItem {
  int16_t row;
  int16_t column;
  uint8_t itemFlags;  // 0 normal, 1 disabled, 255 ends the array
  const char* text;   // null also ends the array
  int16_t selected;
  uint8_t code;
  int16_t hotKey;
};
static_assert(sizeof(RadioItem) == 14 + kPointerGrowth);

constexpr uint8_t kMenuItemDisabled = 1;
constexpr uint8_t kMenuItemChecked = 2;
constexpr uint8_t kMenuItemEnd = 128;
constexpr uint8_t kCheckMark = 251;

struct MenuItem {
  uint8_t itemFlags;
  char* text;  // writable: checking an item writes its second character
  uint8_t code;
  int16_t hotKey;
};
static_assert(sizeof(MenuItem) == 8 + kPointerGrowth);

constexpr uint8_t kMenuDirectCommand = 1;
constexpr uint8_t kNoHighlight = 255;

struct MenuData {
  const char* title;
  MenuItem* items;  // null for a direct-command title
  uint8_t menuFlags;
  uint8_t directCode;
  int16_t dropHeight;
  int16_t dropWidth;
  uint8_t highlighted;  // 255 for none
  int8_t lastItem;
};
static_assert(sizeof(MenuData) == 16 + 2 * kPointerGrowth);

struct ListBoxData {
  int16_t height;
  int16_t width;
  const char* caption;
  const char* items;  // NUL-terminated texts at a fixed stride
  int16_t stride;
  int16_t visibleRows;
  uint8_t code;
  int16_t top;
  int16_t cursorRow;
  int16_t count;
  int8_t rowTextHeight;
  int8_t rowPitch;
};
static_assert(sizeof(ListBoxData) == 25 + 2 * kPointerGrowth);

constexpr uint8_t kEditFramed = 1;
constexpr uint8_t kEditUnderlined = 2;

struct EditFieldData {
  char* buffer;  // blank-padded; its length is the field's length
  uint8_t style;
  uint8_t code;
  int16_t length;
  int16_t caret;
};
static_assert(sizeof(EditFieldData) == 10 + kPointerGrowth);

struct BoxedLabelData {
  const char* text;
  int16_t textColour;
  int16_t fillColour;
  int16_t font;
  int16_t charSize;
  int16_t margin;
};
static_assert(sizeof(BoxedLabelData) == 14 + kPointerGrowth);

struct PanelData {
  int16_t width;
  int16_t height;
};
static_assert(sizeof(PanelData) == 4);

#pragma pack(pop)

// A Label's data is its text; the toolkit only reads it.
inline void* LabelText(const char* text) {
  return const_cast<char*>(text);
}

// The entry that ends every table.
constexpr ControlRecord EndOfControls() {
  return ControlRecord{EndOfTable, 0, 0, kTerminatorFlags, nullptr, 0};
}

// Resolves a negative row or column of the control against the window and writes it back.
// A negative value whose last digit is 0 has no divisor; it is placed at 0.
void ResolvePlacement(const WindowRecord& window, ControlRecord& control);
// Index of the first entry, terminator included, with TabStop and Enabled.
int16_t InitialFocus(const WindowRecord& window);
// Number of entries before the terminator; 0 for a window without a table.
int16_t CountControls(const WindowRecord& window);

inline bool CanHoldFocus(const ControlRecord& control) {
  return (control.flags & (TabStop | Enabled)) == (TabStop | Enabled);
}

}  // namespace toolkit
