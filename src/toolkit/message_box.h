#pragma once
// The two ready-made windows: the message box (a title, two lines and up to four standard
// buttons; in its prompt form the second line is an edit field) and the progress box.
#include <cstdint>

#include "toolkit/records.h"

namespace toolkit {

// Message-box flags: which buttons, which one is preselected, and the prompt form.
constexpr uint16_t kBoxOk = 0x01;
constexpr uint16_t kBoxYes = 0x02;
constexpr uint16_t kBoxNo = 0x04;
constexpr uint16_t kBoxCancel = 0x08;
constexpr uint16_t kBoxDefaultOk = 0x10;
constexpr uint16_t kBoxDefaultYes = 0x20;
constexpr uint16_t kBoxDefaultNo = 0x40;
constexpr uint16_t kBoxDefaultCancel = 0x80;
constexpr uint16_t kBoxPrompt = 0x8000;

// Button codes.
constexpr int16_t kOkCode = 100;
constexpr int16_t kYesCode = 101;
constexpr int16_t kNoCode = 102;
constexpr int16_t kCancelCode = 103;

// x, y of -1 centre the box. Esc chooses Cancel when the box has it, and Ok when Ok is its only
// button; otherwise the box stays until a button is chosen. In the prompt form text2 is the
// caller's blank-padded answer buffer, edited in place (it keeps what was typed also after Cancel).
int16_t MessageBox(uint16_t flags, const char* title, const char* text, const char* text2,
                   bool saveUnder, int16_t x, int16_t y);

enum ProgressMode : uint8_t { ProgressClose = 0, ProgressOpen = 1, ProgressUpdate = 2 };
// text is a counted string (length byte, then the characters).
void ProgressBox(const uint8_t* text, int16_t percent, uint8_t mode);

// The static records, for owners and tests that look at the last box.
extern WindowRecord MessageWindow;
extern ControlRecord MessageControls[7];
extern EditFieldData MessageField;
extern ButtonData StandardButtons[4];
extern WindowRecord ProgressWindow;

}  // namespace toolkit
